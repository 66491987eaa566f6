#pragma once

#include <QString>
#include <QStringList>

/// What a user action is, for the question about the repository's programs and settings: it
/// names only what the action at hand can use. A commit reaches no remote; a push and a fetch
/// touch no file of the working tree, so no filter runs; each runs only its own hooks.
enum class GitAction {
    commit,   ///< staging what is committed, then the commit
    stage,    ///< add, remove, rename, revert files: content between the tree and the index
    checkout, ///< switching or creating a branch
    push,
    fetch,
    pull,     ///< a fetch, then a merge or rebase
    join,     ///< a step of a merge, rebase, cherry-pick, revert or am already here: local, no remote
    other,    ///< anything else: everything counts but a remote, which it never reaches
};

namespace GitActions {

/// The action of a git command line, by its command ("commit", "push", "checkout -- <path>", …).
GitAction of(const QStringList &args);

/// The parts of git's work (KnownSafeSettings::Use) `action` can use: kRemote exactly when
/// reachesRemote(action), so a question names a remote's settings only where git may use them.
unsigned uses(GitAction action);

/// Whether `action` is one the user asked to reach a remote with (push, fetch, pull): only those
/// may use a transport. Anything else that would reach one (a partial clone's lazy fetch on a
/// switch) fails instead.
bool reachesRemote(GitAction action);

/// Every name git runs a hook by (githooks(5) of the git this program runs), sorted. A file in a
/// hooks folder called anything else is never run, whatever its mode.
const QStringList &hookNames();

/// Whether git may run the hook called `name` for `action`: every hook of hookNames() for
/// `other`, only the action's own for the rest. A name git does not know runs for no action.
bool runsHook(GitAction action, const QString &name);

} // namespace GitActions
