#pragma once

#include "DiffLine.h"

#include <QString>
#include <QStringList>
#include <optional>

/// Turns the unified diff text of one file (as `git diff` prints it) into a ProcessedDiff.
/// Pure and thread-safe: run it off the UI thread for large diffs.
class DiffParser {
public:
    DiffParser() = delete;

    struct HunkStart {
        qint64 oldStart = 0;
        qint64 newStart = 0;
        qint64 oldCount = 1; ///< line counts; 1 when the header leaves them out
        qint64 newCount = 1;
        bool operator==(const HunkStart &other) const = default;
    };

    /// Parses `diff` against the file's current text `currentContent`.
    /// - An empty diff, or one without any hunk line (a rename with the content unchanged, a
    ///   mode change), gives the whole current text as unchanged lines numbered from 1, the
    ///   same list three times (see wholeText()).
    /// - "@@" lines start a hunk (a header that does not parse keeps the line counters) and add
    ///   one separator to each list; "-", "+" and " " lines are removed, added and context lines.
    /// - "---" and "+++" lines are file headers only outside a hunk; inside one (per its line
    ///   counts, or until the next "diff " line when the header gives none) they are content,
    ///   such as a removed "-- comment" or an added "++i".
    /// - Everything else (file headers, "\ No newline at end of file", binary notes) is skipped.
    static ProcessedDiff processGitDiff(const QString &diff, const QString &currentContent);

    /// The starts and counts of a hunk header "@@ -a[,b] +c[,d] @@ ...", found anywhere in
    /// `line`; empty when there is none or a number does not fit 64 bits.
    static std::optional<HunkStart> parseHunkHeader(const QString &line);

    /// Splits at line feeds only, dropping one carriage return before each; form feeds,
    /// vertical tabs and Unicode separators stay inside their line. A text ending in a line
    /// feed gives a last, empty piece; an empty text gives one empty piece. Line numbers thus
    /// agree with Git's.
    static QStringList splitLines(const QString &text);

    /// The file's lines as unchanged lines numbered from 1, in all three lists: a final line
    /// feed ends the last line (no empty row after it), and an empty file has no lines.
    static ProcessedDiff wholeText(const QString &currentContent);
};
