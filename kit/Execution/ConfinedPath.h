#pragma once

#include <QString>

/// Where a path named by an AI reply lands inside a repository, or why it may not be written.
/// Replies come from a model that reads a stranger's repository, so a path is treated as
/// hostile: it must stay inside the repository folder, away from its ".git", and must not
/// reach outside through a symbolic link. Looks at the file system: run it off the UI thread.
struct ConfinedPath {
    QString absolutePath; ///< the file to write; empty when refused
    QString refusal;      ///< why the path was refused ("" when accepted)

    bool accepted() const { return refusal.isEmpty(); }

    /// Resolves `relativePath` under `root`. Refused: an empty path, a control character, a
    /// leading "/" or "~", a ".." or ".git" component (any letter case), a link on the way that
    /// leads out of `root`, a target that is itself a link, or a target that is a folder.
    static ConfinedPath resolve(const QString &root, const QString &relativePath);
};
