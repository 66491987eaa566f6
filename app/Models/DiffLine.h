#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// One display line of a parsed diff.
struct DiffLine {
    enum class ChangeType { added, removed, unchanged, contextSeparator };

    /// 1-based line number in the old file (old-side and removed lines) or the new file
    /// (new-side, added and unified unchanged lines); absent for separators.
    std::optional<qint64> lineNumber;
    /// The line without its diff marker and without line terminator. A separator holds "..."
    /// in the old and new lists and the whole hunk header line in the unified list.
    QString content;
    ChangeType changeType = ChangeType::unchanged;

    bool operator==(const DiffLine &other) const = default;
};

/// A parsed diff as three lists: the old side, the new side and the unified sequence.
/// Each hunk puts one separator into each list before its lines. The old and new lists are
/// not aligned row by row. Without any hunk, all three hold the current text as unchanged lines.
struct ProcessedDiff {
    QList<DiffLine> oldLines;  ///< separators, removed and context lines
    QList<DiffLine> newLines;  ///< separators, added and context lines
    QList<DiffLine> unifiedLines;

    bool operator==(const ProcessedDiff &other) const = default;
};

/// One file's uncommitted changes as git reports them, before parsing.
struct FileDiff {
    FileDiff() = default;
    /// Implicit from a text, so a plain diff text (what simple callers and tests have) is a diff.
    FileDiff(QString diffText, bool binary = false, QStringList notes = {})
        : text(std::move(diffText)), isBinary(binary), notices(std::move(notes))
    {
    }

    QString text;           ///< unified diff text; lines that were not UTF-8 were read as Latin-1
    bool isBinary = false;  ///< git saw binary content: there are no lines to show
    QStringList notices;    ///< sentences the diff view shows above the lines (conflict, encoding, unreadable file)
    bool isCut = false;     ///< the read cap cut it: its lines are the first part of the change, not all of it

    bool operator==(const FileDiff &other) const = default;
};
