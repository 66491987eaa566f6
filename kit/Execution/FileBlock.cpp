#include "FileBlock.h"

#include <QRegularExpression>

QList<FileBlock> FileBlock::parseAll(const QString &reply)
{
    // The system prompt shows the model exactly this fence; matching it literally (no trimming)
    // keeps what the model wrote and what lands on disk the same bytes.
    static const QRegularExpression pattern(QStringLiteral("```file:([^\\n]+)\\n([^`]+)```"));
    QList<FileBlock> blocks;
    auto it = pattern.globalMatch(reply);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString path = match.captured(1);
        // A reply written with CRLF line ends would otherwise name every file with a CR at
        // its end, which the confinement refuses as a control character.
        if (path.endsWith(QLatin1Char('\r')))
            path.chop(1);
        blocks.append({path, match.captured(2)});
    }
    return blocks;
}
