#pragma once

#include <QString>
#include <QStringList>

/// The one rule for a path that outside text names (a model's reply, a setting, a file in a
/// stranger's repository): it is judged by its real location (every link on the way followed),
/// which must lie inside its root and never in or under a git directory; otherwise it is
/// refused, with a reason the user is shown. Looks at the file system: run it off the UI thread.
namespace PathRule {

/// `path` with every link in it followed (the system's realpath); empty when some part of it
/// does not exist or cannot be examined, with errno saying why.
QString realLocation(const QString &path);

/// True when `path` is `folder` or lies under it; both spelled as real locations.
bool isInside(const QString &folder, const QString &path);

/// True for a path component git treats as its own folder: ".git" in any letter case.
bool isGitName(const QString &component);

/// The git directories of the working tree whose real top folder is `realRoot`: the ".git"
/// folder or what a worktree's or submodule's ".git" file names, and the common directory a
/// worktree shares with its main repository. Real locations; empty when there is none.
QStringList gitDirectoriesOf(const QString &realRoot);

/// Why the real location `real` lies out of bounds of `realRoot` (outside it, in or under a
/// ".git" component, in or under one of `gitDirs`), or "" when it lies within them.
QString outOfBounds(const QString &realRoot, const QStringList &gitDirs, const QString &real);

/// True when `path` (which need not exist yet: it is judged by its nearest existing parent),
/// every link in it followed, lies inside `root` (also followed). A link that leads nowhere
/// cannot be shown to stay inside. Knows nothing of git directories.
bool staysInside(const QString &root, const QString &path);

/// What resolveInside() may accept as the last component.
enum class Target {
    file,   ///< a file to write: not a folder, not a link, and some name must be given
    folder, ///< a folder (the root itself included)
    any,    ///< anything
};

/// Whether a link on the way is followed (and judged by where it leads) or refused outright.
enum class Links { follow, refuse };

/// Where a path landed, or why it was refused.
struct Resolution {
    QString absolutePath; ///< the real location (no link left in it); empty when refused
    QString refusal;      ///< why the path was refused ("" when accepted)

    bool accepted() const { return refusal.isEmpty(); }
};

/// `relativePath` under `root`, walked one component at a time so each existing step is judged
/// by where it really is. Refused: an empty name (for a file), a control character, a leading
/// "/" or "~", a "..", a ".git" component, a step that is not a folder, a link that leads
/// nowhere or out of bounds (see outOfBounds()), and with Links::refuse any link at all. The
/// missing tail of the path is allowed and appended as spelled.
Resolution resolveInside(const QString &root, const QString &relativePath, Target target, Links links = Links::follow);

/// Checks again that `absolutePath` (a real location resolveInside() gave) still is its own
/// real location under `root`: no part of it, itself included, has become a link since.
Resolution recheckInside(const QString &root, const QString &absolutePath);

} // namespace PathRule
