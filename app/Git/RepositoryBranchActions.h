#pragma once

#include "Git/RepositoryContext.h"

#include <functional>

/// Moving the working tree to another branch (switch, create, track a remote one, finish a
/// switch a kill cut short) through one guard, and the runs that reach the branch's remote
/// (push, fetch).
class RepositoryBranchActions : private RepositoryContext {
public:
    /// Made from a repository's context (RepositoryActions joins the parts, Repository::actions()
    /// makes one); runs git the way the repository does, synchronously, off the UI thread. Each
    /// answer about the repository's programs holds for this object's runs and for the parts it
    /// makes from its context: one action asks once (RepositoryContext::answerOncePerAction).
    explicit RepositoryBranchActions(RepositoryContext context) : RepositoryContext(std::move(context))
    {
        answerOncePerAction();
    }

    /// A local branch made to follow a remote one, and the changes that came along.
    struct TrackedBranch {
        QString branch;      ///< the new local branch's name
        QStringList carried; ///< as switchToBranch() returns them
    };

    // Every way of moving the working tree to another branch goes through one guard: the
    // changed paths of the tree (uncommitted, staged or not, untracked) are compared with what
    // the branch holds, and a change the branch has another version of refuses the move before
    // git runs (blockedSwitchText()). Git would otherwise overwrite the change, or take it in
    // silently so that switching back undoes it (a deletion of a file the branch has otherwise
    // comes back with the branch's content). Changes to paths both sides have alike come along.
    // While git is in the middle of an operation (operationInProgress(), a pick or revert
    // sequence included) every move is refused with the reason (switchDuringOperationText()).

    /// Called once the guard let a move through, just before git starts writing the tree: where
    /// a note of the move goes, so that nothing git writes is left unnamed however it ends.
    using BeforeGit = std::function<void()>;

    /// Creates the local branch tracking `remoteBranch` ("origin/topic") and switches to it.
    /// Never detaches HEAD. Fails with git's reason, or the guard's.
    GitOutcome<TrackedBranch> trackRemoteBranch(const QString &remoteBranch, const BeforeGit &beforeGit = {});
    /// Checks out the local branch `name`, carrying the working tree's changes along, and
    /// returns the changed paths it carried (relative, sorted; empty when the tree was clean).
    /// Fails with git's reason, or the guard's.
    GitOutcome<QStringList> switchToBranch(const QString &name, const BeforeGit &beforeGit = {});
    /// Creates the branch `name` at HEAD and switches to it (the tree stays as it is, so the
    /// guard refuses only while an operation is in progress).
    GitOutcome<> createBranch(const QString &name);
    /// The commit `revision` names (full hash); fails when it names none.
    GitOutcome<QString> commitOf(const QString &revision) const;
    /// What a switch from the commit `from` to the commit `to` that never finished (the program
    /// was killed while git wrote the tree) left half-written: the paths where the two differ
    /// whose working-tree file differs from HEAD while HEAD is still `from` (`to`'s version, a
    /// file git removed, or part of one it was writing), or is gone where `to` has none. Relative, sorted; empty once HEAD is elsewhere (the switch finished, or
    /// something else moved it). A change of the user's own is never among them: the guard let
    /// the switch start only with changes to paths both sides have alike.
    GitOutcome<QStringList> halfSwitchedPaths(const QString &from, const QString &to) const;
    /// Gives each path such a switch left half-written (halfSwitchedPaths(), read again now) HEAD's
    /// version: one `git checkout HEAD` over all of those HEAD has, through a pathspec file, so
    /// the index is written once; those HEAD lacks leave the index (one `git rm --cached`) and
    /// the disk. Nothing else is touched.
    GitOutcome<> putBackSwitch(const QString &from, const QString &to);
    /// Finishes such a switch: putBackSwitch(), then the switch again through the guard,
    /// carrying the user's own changes, to the local branch `name` or, with `tracking`, to a new
    /// one following the remote branch `name`. Returns the changes carried.
    GitOutcome<QStringList> finishSwitch(const QString &name, bool tracking, const QString &from, const QString &to);
    /// `git push` with git's own configuration deciding what goes where. Never waits for a
    /// credential: a remote that wants one fails with git's message. A push the remote
    /// rejects because it has commits the branch lacks fails with our own explanation
    /// (rejectedPushText()); git's output stays in the detail.
    GitOutcome<> push();
    /// `git fetch`; the working tree is neither merged nor rebased.
    GitOutcome<> fetch();
    /// Pure: whether a failed push's output says the remote has commits the branch lacks.
    static bool pushRejectedAsBehind(const QString &gitOutput);
    /// What the user is told when the remote refused a push for commits the branch lacks.
    static QString rejectedPushText(const QString &branch);
    /// What the user is told when switching to `branch` would undo the changes of `paths`.
    static QString blockedSwitchText(const QString &branch, const QStringList &paths);

private:
    /// The guard and the move: `target` is the revision the tree moves to, `shown` its name in
    /// a refusal, `command` the git run that moves (a user action), `failurePrefix` what its
    /// failure text starts with. Returns the changed paths that came along.
    GitOutcome<QStringList> moveToBranch(const QString &target, const QString &shown, const QStringList &command,
                                         const QString &failurePrefix, const BeforeGit &beforeGit);
    /// Each path where the commits `from` and `to` differ, and whether `from` has it.
    struct Differing {
        QString path;
        bool inFrom = true;
    };
    GitOutcome<QList<Differing>> halfSwitched(const QString &from, const QString &to) const;
    /// Why a branch move waits while `operation` is under way; "" for none.
    static QString switchDuringOperationText(GitOperation operation);
};
