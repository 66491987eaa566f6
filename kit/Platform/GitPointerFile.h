#pragma once

#include <QString>
#include <optional>

/// The one reader of the files in which git names another folder of its own: a ".git" file (a
/// linked worktree's or a submodule's, "gitdir: <path>") and a git folder's "commondir" (the bare
/// path of the folder a worktree shares with its main repository). Each is read exactly as git
/// reads it, since a folder read differently from git is a folder whose hooks and configuration
/// were never looked at: the whole file, not its first line; a ".git" file only when it starts
/// with "gitdir: " (that case, one space); only the line ends ("\n" and "\r") at its end stripped,
/// so "gitdir: g " names the folder "g " and never "g"; the path taken up to a NUL byte, relative
/// to the folder holding the file unless absolute. Read only as a regular file (a link followed,
/// as git follows it), within a size cap. (A worktree's back-pointing "gitdir" and the object
/// store's "alternates" name nothing this program reads.)
namespace GitPointerFile {

/// The git folder the ".git" file `dotGitFile` names, as git would use it (real location, a git
/// folder: its HEAD present); nullopt where git refuses the file or its target.
std::optional<QString> gitDirOf(const QString &dotGitFile);

/// The common folder the git folder `gitDirectory` shares (real location): what its "commondir"
/// names, `gitDirectory` itself when it has none; nullopt when it names a folder that is not
/// there (git then finds no repository).
std::optional<QString> commonDirOf(const QString &gitDirectory);

/// The path the file's bytes name, as git takes them (decoded, not resolved): after
/// `prefix` ("gitdir: " or nothing), the line ends at the end stripped, up to a NUL;
/// nullopt when the bytes do not start with `prefix` or name nothing.
std::optional<QString> namedPath(const QByteArray &bytes, const char *prefix);

} // namespace GitPointerFile
