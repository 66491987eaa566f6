#pragma once

#include <QByteArray>
#include <QString>

/// What the files naming a working tree's branches and staged state look like on disk now,
/// without reading them or running git: the git folders, HEAD, the index, packed-refs and every
/// folder under refs/, each by its inode, size and change times. Git writes each of these by
/// renaming a lock file into place, which changes the folder holding it too, so two stamps differ
/// whenever a branch, a tag, a remote branch, HEAD or the index was written between them.
/// For a reader that must tell whether such a write came while nobody watched.
namespace GitRefStamp {
/// The stamp of the working tree whose top folder is `root`; empty when it has no git folder.
/// Reads folders only (at most a few thousand under refs/), never a file's content.
QByteArray of(const QString &root);
} // namespace GitRefStamp
