#pragma once

#include <QString>
#include <QStringList>

/// Where a path named by outside text (a model's reply, a setting, a file in a repository)
/// lands inside a repository, or why it may not be written there: the face of PathRule that
/// execution and the services write through. Looks at the file system, so run it off the UI
/// thread.
///
/// The rule (see PathRule::resolveInside), applied to the real location (every link on the way
/// followed):
/// - inside the repository folder;
/// - not in or under a folder named ".git" (any letter case), nor in or under the git
///   directory that the repository's own ".git" names (a worktree's or a submodule's ".git"
///   file, a ".git" link);
/// - the spelling holds no "..", no control character, no leading "/" or "~".
struct ConfinedPath {
    QString absolutePath; ///< the real location (no link left in it); empty when refused
    QString refusal;      ///< why the path was refused ("" when accepted)

    bool accepted() const { return refusal.isEmpty(); }

    /// A file to write at `relativePath` under `root`. Links on the way are followed when they
    /// stay confined; the file itself must not be a link or a folder. Missing folders are
    /// allowed (makeFolders() creates them).
    static ConfinedPath resolve(const QString &root, const QString &relativePath);

    /// Creates the missing folders of `relativeFolder` under `root`, after the whole path was
    /// checked as resolve() checks it, each one at the real location (never through a link).
    /// `created` receives the folders made, parents first, also when a later one fails.
    static ConfinedPath makeFolders(const QString &root, const QString &relativeFolder, QStringList *created = nullptr);

    /// Checks again, before `absolutePath` (a real location an earlier call gave) is written or
    /// removed, that it still is its own real location under `root`: no part of it, itself
    /// included, has become a symbolic link since. A missing tail is fine.
    static ConfinedPath recheck(const QString &root, const QString &absolutePath);
};
