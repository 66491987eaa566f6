#pragma once

#include <QString>

#include <optional>

/// Where the git directories of a working tree lie, found without running git (whose
/// configuration a stranger's repository may have written): the ".git" folder, or what a
/// worktree's or submodule's ".git" file names, and the common directory a worktree shares with
/// its main repository (configuration, submodules' git folders). Real locations.
struct GitDirectories {
    QString own;    ///< empty when `root` holds no usable ".git"
    QString common; ///< what "commondir" names; `own` when it names nothing
    QString workTree; ///< the folder whose ".git" this is (real path); empty when none was found

    bool found() const { return !own.isEmpty(); }

    /// A folder by what it is rather than its name: a folder moved away and another (or a link to
    /// one) put in its place has another.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &) const = default;
    };
    /// What the three folders are, so that a later look can tell whether their names still lead
    /// to the same folders, whatever was written in the meantime.
    struct Pin {
        Identity own;
        Identity common;
        Identity workTree;
        bool operator==(const Pin &) const = default;
    };
    /// The folders `own` and `common` are (each a real folder at that very name, not a link; an
    /// empty `common` counts as none) and the one `workTreeAsNamed` leads to (the working tree as
    /// the program names it to git); nullopt when any of them is no such folder.
    std::optional<Pin> pin(const QString &workTreeAsNamed) const;

    /// For the working tree whose top folder is `root` (".git" directly inside it).
    static GitDirectories at(const QString &root);
    /// For the working tree `folder` lies in: the nearest folder above it that holds a ".git".
    static GitDirectories around(const QString &folder);
    /// For the git folder `gitDirectory` whose working tree is `workTree`, wherever each lies
    /// (a working tree the repository's core.worktree places away from its ".git").
    static GitDirectories of(const QString &gitDirectory, const QString &workTree);
    /// As of(), with the common folder given rather than read from the git folder's "commondir"
    /// (which anyone who can write there may have rewritten since the folders were found).
    static GitDirectories of(const QString &gitDirectory, const QString &workTree, const QString &commonDirectory);
};
