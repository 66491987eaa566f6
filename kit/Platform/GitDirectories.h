#pragma once

#include <QString>

/// Where the git directories of a working tree lie, found without running git (whose
/// configuration a stranger's repository may have written): the ".git" folder, or what a
/// worktree's or submodule's ".git" file names, and the common directory a worktree shares with
/// its main repository (configuration, submodules' git folders). Real locations.
struct GitDirectories {
    QString own;    ///< empty when `root` holds no usable ".git"
    QString common; ///< what "commondir" names; `own` when it names nothing
    QString workTree; ///< the folder whose ".git" this is (real path); empty when none was found

    bool found() const { return !own.isEmpty(); }

    /// For the working tree whose top folder is `root` (".git" directly inside it).
    static GitDirectories at(const QString &root);
    /// For the working tree `folder` lies in: the nearest folder above it that holds a ".git".
    static GitDirectories around(const QString &folder);
    /// For the git folder `gitDirectory` whose working tree is `workTree`, wherever each lies
    /// (a working tree the repository's core.worktree places away from its ".git").
    static GitDirectories of(const QString &gitDirectory, const QString &workTree);
};
