#pragma once

#include "Git/Repository.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// What a refresh after some files changed must read again, so that reading only that gives
/// what reading everything would: the same status, path for path.
///
/// `git status -- <path>` is not a slice of `git status`: a new folder is one "?? dir/" line
/// when asked for as a whole and one line per file when asked for by a file inside it, a
/// folder removed with its files is not seen by asking for a file in it, and a staged rename
/// is paired only when both of its paths are asked for. scope() widens the changed paths until
/// each of these reads the same either way; join() puts the answer into the previous status.
namespace StatusScope {

/// More changed paths than this are read as a whole: the pathspecs go on git's command line,
/// and past a few hundred paths the whole status costs about what they would.
constexpr qsizetype kMaxPaths = 256;

/// What the tree shown before the change held and what is on disk now, by relative path.
struct Lookups {
    std::function<bool(const QString &rel)> wasFile;      ///< the shown tree has a file there that the index holds
    std::function<bool(const QString &rel)> holdsTracked; ///< the index holds a file at or below the folder
    std::function<bool(const QString &rel)> existsNow; ///< the path exists on disk now
};

/// The relative paths to read again for the changed absolute `paths` under the working tree
/// `root`, none inside another; nullopt when only a whole refresh will do: the root itself
/// changed (the watcher lost events), an ignore, attributes or submodule list changed (what
/// every path's status depends on), or there are more than kMaxPaths.
std::optional<QStringList> scope(const QStringList &paths, const QString &root, const StatusMap &previous,
                                 const Lookups &lookups);

/// `previous` with every entry at or below a path of `scope` replaced by what `scoped`, the
/// status of just those paths, says.
StatusMap join(const StatusMap &previous, const QStringList &scope, const StatusMap &scoped);

/// The status of a file after a change to the file alone, the index as it was: from its
/// entry before (`before`: none for a clean or ignored file; `staged`: the staged half of its
/// code, ' ' for none) and git's letter for it against the index now (`changed`, ' ' for
/// none). `unmodified` when git lists it no more; nullopt when only a status can tell
/// (untracked, conflicted, a letter that is no plain change).
std::optional<FileStatus> afterFileChange(std::optional<FileStatus> before, char staged, char changed);

} // namespace StatusScope
