#pragma once

#include <QString>
#include <optional>

/// The local ZeltoDrive folder as the user typed it: "~" expansion, what is at the path, and
/// creating it. The checks touch the file system and may block on a slow or network mount,
/// so callers run inspect() and create() on a worker.
namespace ZeltoDriveFolder {

struct Check {
    enum class State {
        empty,            ///< no path given
        notAbsolute,      ///< not a full path after "~" expansion
        ready,            ///< an existing, writable folder
        creatable,        ///< missing; its nearest existing parent is a writable folder
        notAFolder,       ///< something other than a folder (or a dangling link) is at the path
        notWritable,      ///< an existing folder the user cannot write to
        blockedByFile,    ///< missing, and a parent on the way is not a folder
        parentNotWritable ///< missing, and the nearest existing parent is not writable
    };
    State state = State::empty;
    QString path;    ///< the cleaned, expanded path
    QString blocker; ///< the parent that stops creation, for blockedByFile and parentNotWritable

    bool usable() const { return state == State::ready || state == State::creatable; }
};

/// `home` + "/ZeltoDrive", the folder offered when none is set.
QString defaultPath(const QString &home);

/// "~" and a leading "~/" become `home`; anything else is returned unchanged (so "~user"
/// stays as typed and is refused as not a full path).
QString expand(const QString &path, const QString &home);

/// What is at `expandedPath` (expand() first).
Check inspect(const QString &expandedPath);

/// Creates the folder with any missing parents unless a folder is already there. nullopt on
/// success; otherwise the sentence of why not.
std::optional<QString> create(const QString &expandedPath);

/// One sentence about `check`, for the status row and for a refused save.
QString describe(const Check &check);

} // namespace ZeltoDriveFolder
