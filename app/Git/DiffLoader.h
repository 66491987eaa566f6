#pragma once

#include "Git/GitOutcome.h"
#include "Models/DiffLine.h"

#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

/// What the diff view shows for one file after a load.
struct DiffLoadResult {
    std::optional<ProcessedDiff> processedDiff; ///< empty: nothing to draw (no repository, no file, an error)
    QString gitDiffContent;                     ///< the raw diff text last obtained (sent to the AI summary)
    QString newContent;                         ///< the file's current text
    std::optional<QString> errorMessage;        ///< git's failure, shown instead of the file as unchanged
    /// Sentences shown above the diff: a binary file, a merge conflict, a rename, text read as
    /// Latin-1. Empty when there is nothing to add.
    QString notice;
    bool isBinary = false; ///< git found binary content; the processed diff has no lines
};

/// Loads a file's current text and its diff and parses them. Blocking (reads the file and runs
/// git through `getDiff`): call it off the UI thread and apply the result on the main thread.
class DiffLoader {
public:
    DiffLoader() = delete;

    /// The uncommitted changes of the file at the given absolute path (Repository::getDiff),
    /// or the failure whose text is shown, and the working tree the file belongs to: its
    /// current text is read only inside it, and a link by where it points.
    /// A source that takes a stop ends git once it says so (the load was superseded).
    struct GetDiff {
        std::function<GitOutcome<FileDiff>(const QString &path, std::stop_token stop)> diff;
        QString root; ///< empty: the file's own folder

        GetDiff() = default;
        template<typename F, typename = std::enable_if_t<std::is_invocable_v<const F &, const QString &, std::stop_token>
                                                         || std::is_invocable_v<const F &, const QString &>>>
        GetDiff(F f, QString workingTree = {}) : root(std::move(workingTree))
        {
            if constexpr (std::is_invocable_v<const F &, const QString &, std::stop_token>)
                diff = std::move(f);
            else
                diff = [f = std::move(f)](const QString &path, std::stop_token) { return f(path); };
        }
        explicit operator bool() const { return bool(diff); }
        GitOutcome<FileDiff> operator()(const QString &path, std::stop_token stop = {}) const
        {
            return diff(path, std::move(stop));
        }
    };

    /// Without `getDiff` (no open repository) the result has no processed diff. The current
    /// text is read only from a regular file inside the working tree (a link gives where it
    /// points, as git shows it), within FileAccess's cap (a file that is not
    /// valid UTF-8 is read as ISO Latin 1); a FIFO, socket or device (also behind a link) is
    /// not read and gives an errorMessage saying what it is. A missing file (deleted) or a
    /// folder (a submodule) has no text but still gets its diff. A diff that git could not
    /// express in lines (binary; an untracked file too large or not a regular file) gives
    /// a notice and no lines, or an errorMessage when there is no diff text at all. When
    /// `getDiff` fails, the result carries its text and no processed diff, and keeps
    /// `previous`'s diff text. `stop` is handed to `getDiff`.
    static DiffLoadResult load(const QString &path, const GetDiff &getDiff, const DiffLoadResult &previous = {},
                               std::stop_token stop = {});

    /// `bytes` as UTF-8, or as ISO Latin 1 when they are not valid UTF-8.
    static QString decodeText(const QByteArray &bytes);
};
