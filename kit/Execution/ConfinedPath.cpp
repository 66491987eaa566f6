#include "ConfinedPath.h"

#include <QDir>
#include <QFileInfo>

namespace {

ConfinedPath refused(const QString &why)
{
    return ConfinedPath{QString(), why};
}

bool isInside(const QString &canonicalRoot, const QString &canonicalPath)
{
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

ConfinedPath ConfinedPath::resolve(const QString &root, const QString &relativePath)
{
    if (relativePath.isEmpty())
        return refused(QStringLiteral("the path is empty"));
    for (const QChar c : relativePath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return refused(QStringLiteral("the path holds a control character"));
    }
    if (relativePath.startsWith(QLatin1Char('/')) || relativePath.startsWith(QLatin1Char('~')))
        return refused(QStringLiteral("the path is absolute"));

    QStringList parts;
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refused(QStringLiteral("the path leads out of the repository"));
        if (part.compare(QLatin1String(".git"), Qt::CaseInsensitive) == 0)
            return refused(QStringLiteral("the path names the repository's .git folder"));
        parts.append(part);
    }
    if (parts.isEmpty())
        return refused(QStringLiteral("the path names no file"));

    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return refused(QStringLiteral("the repository folder does not exist"));

    // Walk down from the root: every existing step must be a real folder inside the root, or a
    // link whose end stays inside it. The first missing step ends the walk: whatever follows
    // is created fresh by us, as plain folders.
    QString current = canonicalRoot;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const QFileInfo step(current);
        const bool last = i == parts.size() - 1;
        if (step.isSymLink()) {
            if (last)
                return refused(QStringLiteral("the file is a symbolic link"));
            const QString end = step.canonicalFilePath();
            if (end.isEmpty() || !isInside(canonicalRoot, end))
                return refused(QStringLiteral("a symbolic link on the way leads out of the repository"));
            if (!QFileInfo(end).isDir())
                return refused(QStringLiteral("a part of the path is not a folder"));
            continue;
        }
        if (!step.exists())
            break;
        if (last && step.isDir())
            return refused(QStringLiteral("the path names a folder"));
        if (!last && !step.isDir())
            return refused(QStringLiteral("a part of the path is not a folder"));
    }
    return ConfinedPath{canonicalRoot + QLatin1Char('/') + parts.join(QLatin1Char('/')), QString()};
}
