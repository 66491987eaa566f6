#pragma once

#include <QString>
#include <optional>

/// The one reader of the files in which git names another folder of its own: a ".git" file (a
/// linked worktree's or a submodule's, "gitdir: <path>") and a git folder's "commondir" (the bare
/// path of the folder a worktree shares with its main repository). Each is read exactly as git
/// reads it, byte for byte, since a folder read differently from git is a folder whose hooks and
/// configuration were never looked at: the whole file, not its first line; a ".git" file only
/// when it starts with exactly "gitdir: " and is no bigger than git's own cap; the line ends
/// ("\n" and "\r") at the end of the whole file stripped first, and only then the path cut at a
/// NUL byte, so line ends before a NUL are part of the name ("g \n" and "g\r\n\0\n" name "g " and
/// "g\r\n", never "g"); relative to the folder holding the file unless it starts with "/"; and
/// the folder taken only when it passes git's own test of a git folder (isGitDirectory). Paths go
/// to the system as bytes. (A worktree's back-pointing "gitdir" and the object store's
/// "alternates" name nothing this program reads.)
namespace GitPointerFile {

/// Git's cap on a ".git" file: it refuses a bigger one.
constexpr qint64 kMaxDotGitBytes = 1 << 20;

/// The git folder the ".git" file `dotGitFile` names, as git would use it (real location, a git
/// folder by isGitDirectory()); nullopt where git refuses the file or its target.
std::optional<QString> gitDirOf(const QString &dotGitFile);

/// The common folder the git folder `gitDirectory` shares (real location): what its "commondir"
/// names, `gitDirectory` itself when it has none; nullopt when git takes `gitDirectory` for no
/// git folder (isGitDirectory()), its "commondir" included.
std::optional<QString> commonDirOf(const QString &gitDirectory);

/// Git's own test of a git folder: a HEAD that is a link into "refs/" or a file holding
/// "ref: refs/…" or an object name, and beside the common folder its "commondir" names (itself
/// without one) "objects" and "refs" that may be entered.
bool isGitDirectory(const QString &folder);

/// The path the file's bytes name, as git takes them (decoded, not resolved): after `prefix`
/// ("gitdir: " or nothing), the line ends at the end stripped, then up to a NUL (which may leave
/// nothing: the folder holding the file); nullopt when the bytes do not start with `prefix`, or
/// when nothing follows a non-empty `prefix` once the line ends are stripped.
std::optional<QString> namedPath(const QByteArray &bytes, const char *prefix);

} // namespace GitPointerFile
