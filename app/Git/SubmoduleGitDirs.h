#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct GitDirectories;

/// The git folders of a working tree's submodules, found as git finds them and without running
/// git: every folder below the common git folder's "modules", and every gitlink of the index
/// whose "<path>/.git" is a real folder or a "gitdir:" file, then the same inside each such
/// submodule (nested). Only regular files are read (an index, a ".git" file), each one only
/// where its real location lies inside its repository's real folder; a submodule whose path
/// leads through a link is not entered, as git does not enter it. Bounded in depth and count.
/// Real paths, each once. Blocking: call it off the UI thread.
namespace SubmoduleGitDirs {

/// Every submodule git folder of the working tree `dirs` describes.
QStringList find(const GitDirectories &dirs);

/// The paths of the gitlinks (mode 160000) of an index file's bytes, each once, in index order;
/// nullopt when the bytes are not an index git writes (versions 2 to 4, SHA-1 or SHA-256).
std::optional<QStringList> gitlinks(const QByteArray &index);

} // namespace SubmoduleGitDirs
