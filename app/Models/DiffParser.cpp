#include "DiffParser.h"

#include <limits>

#include <QRegularExpression>

QStringList DiffParser::splitLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

ProcessedDiff DiffParser::wholeText(const QString &currentContent)
{
    ProcessedDiff result;
    QStringList lines = splitLines(currentContent);
    // A final line feed ends the last line; it starts no other. An empty file has no lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    result.oldLines.reserve(lines.size());
    qint64 number = 0;
    for (const QString &line : lines)
        result.oldLines.append(DiffLine{++number, line, DiffLine::ChangeType::unchanged});
    result.newLines = result.oldLines;
    result.unifiedLines = result.oldLines;
    return result;
}

std::optional<DiffParser::HunkStart> DiffParser::parseHunkHeader(const QString &line)
{
    static const QRegularExpression header(QStringLiteral("@@ -(\\d+)(?:,(\\d+))? \\+(\\d+)(?:,(\\d+))? @@"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    HunkStart start;
    start.oldStart = match.capturedView(1).toLongLong(&ok1);
    start.newStart = match.capturedView(3).toLongLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    // The counts only tell where the hunk ends; one that does not parse leaves the hunk open.
    auto count = [&](int group) -> qint64 {
        if (!match.hasCaptured(group))
            return 1;
        bool ok = false;
        const qint64 value = match.capturedView(group).toLongLong(&ok);
        return ok ? value : -1;
    };
    start.oldCount = count(2);
    start.newCount = count(4);
    return start;
}

ProcessedDiff DiffParser::processGitDiff(const QString &diff, const QString &currentContent)
{
    if (diff.isEmpty())
        return wholeText(currentContent);

    using Type = DiffLine::ChangeType;
    ProcessedDiff result;
    qint64 oldCounter = 1;
    qint64 newCounter = 1;

    // Where the current hunk ends: lines still expected on each side, or open-ended (-1)
    // when the header gave no usable counts. Outside a hunk, "---"/"+++" are file headers.
    bool inHunk = false;
    qint64 oldLeft = 0;
    qint64 newLeft = 0;
    auto consume = [&](bool oldSide, bool newSide) {
        if (oldSide && oldLeft > 0)
            --oldLeft;
        if (newSide && newLeft > 0)
            --newLeft;
        if (oldLeft == 0 && newLeft == 0)
            inHunk = false;
    };

    const QStringList lines = splitLines(diff);
    result.oldLines.reserve(lines.size());
    result.newLines.reserve(lines.size());
    result.unifiedLines.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("@@"))) {
            const auto header = parseHunkHeader(line);
            // A line number is only ever counted up once per diff line, so a start this close
            // to the top of the range could overflow: such a header is no real git's, and is
            // read as one that does not parse.
            const qint64 room = std::numeric_limits<qint64>::max() - lines.size();
            if (header && header->oldStart <= room && header->newStart <= room) {
                oldCounter = header->oldStart;
                newCounter = header->newStart;
                oldLeft = header->oldCount;
                newLeft = header->newCount;
            } else {
                oldLeft = newLeft = -1;
            }
            inHunk = oldLeft != 0 || newLeft != 0;
            const DiffLine separator{std::nullopt, QStringLiteral("..."), Type::contextSeparator};
            result.oldLines.append(separator);
            result.newLines.append(separator);
            result.unifiedLines.append(DiffLine{std::nullopt, line, Type::contextSeparator});
        } else if (line.startsWith(QLatin1String("diff "))) {
            inHunk = false;
        } else if (line.startsWith(u'-') && (inHunk || !line.startsWith(QLatin1String("---")))) {
            const DiffLine removed{oldCounter++, line.mid(1), Type::removed};
            result.oldLines.append(removed);
            result.unifiedLines.append(removed);
            if (inHunk)
                consume(true, false);
        } else if (line.startsWith(u'+') && (inHunk || !line.startsWith(QLatin1String("+++")))) {
            const DiffLine added{newCounter++, line.mid(1), Type::added};
            result.newLines.append(added);
            result.unifiedLines.append(added);
            if (inHunk)
                consume(false, true);
        } else if (line.startsWith(u' ')) {
            const QString text = line.mid(1);
            result.oldLines.append(DiffLine{oldCounter++, text, Type::unchanged});
            const DiffLine context{newCounter++, text, Type::unchanged};
            result.newLines.append(context);
            result.unifiedLines.append(context);
            if (inHunk)
                consume(true, true);
        }
        // Anything else (headers, "\ No newline at end of file", binary notes, empty lines) is skipped.
    }

    if (result.oldLines.isEmpty() && result.newLines.isEmpty())
        return wholeText(currentContent);
    return result;
}
