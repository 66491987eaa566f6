#pragma once

#include <QList>
#include <QString>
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
