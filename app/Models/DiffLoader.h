#pragma once

#include "DiffLine.h"

#include <QString>
#include <functional>
#include <optional>

/// What the diff view shows for one file after a load.
struct DiffLoadResult {
    std::optional<ProcessedDiff> processedDiff; ///< empty: nothing to draw (no repository, no file, an error)
    QString gitDiffContent;                     ///< the raw diff text last obtained (sent to the AI summary)
    QString newContent;                         ///< the file's current text
    std::optional<QString> errorMessage;        ///< git's failure, shown instead of the file as unchanged
};

/// Loads a file's current text and its diff and parses them. Blocking (reads the file and runs
/// git through `getDiff`): call it off the UI thread and apply the result on the main thread.
class DiffLoader {
public:
    DiffLoader() = delete;

    /// Returns the unified diff text of the file at the given absolute path; throws a
    /// std::exception (RepositoryError) whose what() is the text to show when git fails.
    using GetDiff = std::function<QString(const QString &path)>;

    /// Without `getDiff` (no open repository) or without a readable file, the result has no
    /// processed diff. A file that is not valid UTF-8 is read as ISO Latin 1. When `getDiff`
    /// throws, the result carries its message and no processed diff, and keeps `previous`'s
    /// diff text.
    static DiffLoadResult load(const QString &path, const GetDiff &getDiff, const DiffLoadResult &previous = {});

    /// `bytes` as UTF-8, or as ISO Latin 1 when they are not valid UTF-8.
    static QString decodeText(const QByteArray &bytes);
};
