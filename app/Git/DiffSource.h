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
    bool isCut = false;    ///< the lines are the first part of the change, cut at the read cap
};

/// The uncommitted changes of the file at the given absolute path (Repository::getDiff),
/// or the failure whose text is shown, and the working tree the file belongs to: its
/// current text is read only inside it, and a link by where it points.
/// A source that takes a stop ends git once it says so (the load was superseded).
struct DiffSource {
    std::function<GitOutcome<FileDiff>(const QString &path, std::stop_token stop)> diff;
    QString root; ///< empty: the file's own folder

    DiffSource() = default;
    template<typename F, typename = std::enable_if_t<std::is_invocable_v<const F &, const QString &, std::stop_token>
                                                     || std::is_invocable_v<const F &, const QString &>>>
    DiffSource(F f, QString workingTree = {}) : root(std::move(workingTree))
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
