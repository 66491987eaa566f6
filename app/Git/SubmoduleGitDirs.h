#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct GitDirectories;
class GitRunner;

/// The git folders of a working tree's submodules: every folder below the common git folder's
/// "modules" (not through a link, and no deeper than the bound: git goes there only when it
/// recurses into submodules, which no run of the program's lets it do), and, found as git finds
/// them, every gitlink of the index whose "<path>/.git" is a real folder, a "gitdir:" file or a
/// link to either wherever it leads, then the same inside each such submodule (nested). The index is read by IndexFile, as every other read of it; one whose
/// bytes do not hold every entry (a split or sparse index) is listed by git instead, a read that
/// runs nothing of the repository's. Either answer is kept while the index is unchanged. A
/// ".git" file is read as a regular file only, inside its repository's real folder unless a link
/// leads elsewhere; a submodule whose path leads through a link is not entered, as git does not
/// enter it. Bounded in depth and count. Real paths, each once. Blocking: call it off the UI
/// thread.
namespace SubmoduleGitDirs {

/// Every submodule git folder of the working tree `dirs` describes; `runner` lists an index
/// only git can read.
QStringList find(const GitDirectories &dirs, const GitRunner &runner);

/// The paths of the gitlinks (mode 160000) of the index file at `indexPath`, each once, in
/// index order, read by IndexFile; nullopt when it is no index that reader reads (not a regular
/// file, not versions 2 to 4, not holding together) or one that does not hold every entry (a
/// split index, a sparse one): only git can tell then.
std::optional<QStringList> gitlinks(const QString &indexPath);

} // namespace SubmoduleGitDirs
