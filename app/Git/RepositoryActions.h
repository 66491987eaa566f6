#pragma once

#include "Git/RepositoryContext.h"

#include <QSet>

/// The part of a Repository that changes things at the user's request (or answers questions
/// those changes need). Made from the repository (Repository::actions()), it runs git the way
/// the repository does; synchronous, off the UI thread.
class RepositoryActions : private RepositoryContext {
public:
    /// Each answer about the repository's programs holds for this object's runs: one action
    /// asks once (RepositoryContext::answerOncePerAction); make one for each action.
    explicit RepositoryActions(RepositoryContext context) : RepositoryContext(std::move(context))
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

    /// Creates the local branch tracking `remoteBranch` ("origin/topic") and switches to it.
    /// Never detaches HEAD. Fails with git's reason, or the guard's.
    GitOutcome<TrackedBranch> trackRemoteBranch(const QString &remoteBranch);
    /// Checks out the local branch `name`, carrying the working tree's changes along, and
    /// returns the changed paths it carried (relative, sorted; empty when the tree was clean).
    /// Fails with git's reason, or the guard's.
    GitOutcome<QStringList> switchToBranch(const QString &name);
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
    /// Finishes such a switch to the branch `name`: the `halfWritten` paths (as
    /// halfSwitchedPaths() gave them) go back to HEAD's version, then the switch runs again
    /// through the guard, carrying the user's own changes. Returns what switchToBranch() does.
    GitOutcome<QStringList> finishSwitch(const QString &name, const QStringList &halfWritten);
    /// Restores each file from HEAD, in order; stops at the first failure (earlier files stay
    /// reverted). A file HEAD does not have goes away: it is unstaged and removed from disk
    /// (never through a symbolic link). Reverting the new path of a staged rename restores
    /// its old path too. A path outside the working tree is refused.
    GitOutcome<> revert(const QStringList &files);
    /// Whether the last commit has `file`; false before the first commit.
    GitOutcome<bool> isInHead(const QString &file) const;
    /// Renames within the working tree: "git mv" for a tracked file, a plain move for an
    /// untracked one (never over an existing file). Paths outside the tree are refused. Only a
    /// failure git reported carries a detail; one found before or without git has none.
    GitOutcome<> moveFile(const QString &from, const QString &to);
    /// Deletes one file: one git tracks through "git rm" (the removal is staged; git's refusal,
    /// e.g. for local changes, is the failure), any other one from disk, for good. A symbolic
    /// link is removed itself, never what it points to; a path that passes through a linked
    /// folder, and a folder, are refused. Paths outside the working tree are refused.
    GitOutcome<> removeFile(const QString &file);
    /// Whether git tracks `file` (it has an entry in the index).
    GitOutcome<bool> isTracked(const QString &file) const;
    /// Stages `files` (absolute paths inside the working tree) in one `git add`, each path
    /// literal; a path outside the repository stops before git runs. Nothing to stage succeeds.
    /// `action` is what the staging is part of: a commit stages first. A file whose skip-worktree
    /// or assume-unchanged bit hides it from git's status has the bits cleared first, since git
    /// would otherwise leave it out: staging it is the user's choice of exactly that file.
    GitOutcome<> add(const QStringList &files, GitAction action = GitAction::stage);
    using Coverage = CommitCoverage;
    /// Commits exactly `files` (absolute paths inside the working tree) as they are on disk,
    /// with `message` as one argument; changes staged for other paths stay staged and out of
    /// the commit. New files are staged first; a deleted file commits its removal; a staged
    /// rename whose new path is given is committed whole (its old path goes along). A path
    /// outside the repository or a failing `git add` stops before the commit runs. With no
    /// files, commits what is already staged. The failure text is git's own output.
    ///
    /// While an operation is in progress (operationInProgress()) git takes no partial commit:
    /// `files` are staged and the whole index is committed, so what the operation staged goes
    /// along. A conflicted file (unmerged in the index) is never staged here: naming one, or
    /// committing whole while any is left, fails before anything is staged (markResolved()
    /// first). A ticked submodule whose change lies only inside it (its own edits, no new commit
    /// checked out) fails before anything is staged: its own repository commits it. Whatever
    /// fails after staging began (a hook, a missing identity, git's refusal)
    /// puts the index back byte for byte as it was, unmerged entries included.
    GitOutcome<> commit(const QStringList &files, const QString &message, Coverage coverage = Coverage::unknown);
    /// The command git stopped in the middle of, read from the git directory's own files (no
    /// git run); none when there is none or the git directory cannot be found.
    GitOperation operationInProgress() const;
    /// The operation in progress and why git stopped in it (its files, and the unmerged paths).
    OperationStop operationStop() const;
    /// The steps git takes from `stop`: continue, skip and abort for a rebase, a pick, a revert
    /// and am; continue and abort for a merge; none for a bisect or nothing in progress. No
    /// continue while conflicts are left, nor from an am patch that did not apply until
    /// something is staged in its place.
    static QList<OperationStep> stepsFrom(const OperationStop &stop);
    /// Runs "git <operation> --continue/--skip/--abort" for the operation in progress, with no
    /// editor (a message stays as git prepared it). A step git does not take there is refused.
    GitOutcome<> resumeOperation(OperationStep step);
    /// What the window says when the index lock of this working tree is older than this
    /// program (a git killed mid-change left it, and git fails on it until it goes): where it
    /// is and how to clear it. "" when there is none, or one a running git may hold.
    QString leftoverLockNotice() const;
    /// The relative paths the index holds unmerged (conflicted), sorted.
    GitOutcome<QStringList> unmergedPaths() const;
    /// Which of `files` the index holds changes of against HEAD (staged), as given.
    GitOutcome<QStringList> stagedAmong(const QStringList &files) const;
    /// Which of `files` differ from HEAD in the index or on disk, untracked ones included, as given.
    GitOutcome<QStringList> changedAmong(const QStringList &files) const;
    /// Takes `files` (absolute paths inside the working tree) out of the index back to HEAD's
    /// version (a file HEAD lacks leaves the index); the files on disk are not touched.
    GitOutcome<> unstage(const QStringList &files);
    using MarkerLine = ConflictMarkerLine;
    /// Marks the conflicted `file` resolved by staging it as it is on disk (its removal when it
    /// is gone). Refused for a file that is not conflicted, and while the file still holds a
    /// conflict marker line (conflictMarkerLines()) unless `keptLines` names exactly the lines
    /// it holds now: the user chose to keep them as text (a test fixture, a text about merges).
    GitOutcome<> markResolved(const QString &file, const QList<MarkerLine> &keptLines = {});
    /// The two sides of `file` when it is a conflicted submodule (a gitlink); nullopt for any
    /// other path.
    GitOutcome<std::optional<GitlinkConflict>> gitlinkConflict(const QString &file) const;
    /// Resolves the conflicted submodule `file` by staging the gitlink of the commit chosen (the
    /// folder's content is never staged).
    GitOutcome<> resolveGitlink(const QString &file, GitlinkChoice choice);
    /// The lines of `file` git's own check (diff --check) reads as conflict markers, by the
    /// marker size and encoding its attributes give; empty for a link or a file that is gone.
    GitOutcome<QList<MarkerLine>> conflictMarkerLines(const QString &file) const;
    /// Pure: the lines of `text` (UTF-8) git reads as conflict markers: a line starting with
    /// exactly `markerSize` of one of '<' (ours), '|' (base), '=' (separator) or '>' (theirs),
    /// then white space or the end, as a conflict-marker-size gives the size.
    static QList<MarkerLine> conflictMarkers(const QByteArray &text, int markerSize = 7);
    static bool hasConflictMarkers(const QByteArray &text, int markerSize = 7)
    {
        return !conflictMarkers(text, markerSize).isEmpty();
    }
    /// `bytes` as UTF-8, read from `encoding` (a working-tree-encoding; empty: UTF-8 already)
    /// the way git converts it; nullopt when they are not text of that encoding.
    static std::optional<QByteArray> decodedAsGitDoes(const QByteArray &bytes, const QByteArray &encoding);
    /// "A merge is in progress" and its kin; "" for none.
    static QString operationText(GitOperation operation);
    /// The git command of `operation` ("cherry-pick", "am", ...); "" for none.
    static QString commandOf(GitOperation operation);
    /// The message git prepared for the commit that finishes the operation in progress (a
    /// merge's, the picked or reverted commit's, the patch's), without git's comment lines; ""
    /// when there is none. Reads a file of the git folder: off the UI thread.
    QString preparedMessage() const;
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
    /// "a, b and 4 more": the first `shown` of `paths`, for a message.
    static QString pathListText(const QStringList &paths, qsizetype shown);
    /// What the user is told when switching to `branch` would undo the changes of `paths`.
    static QString blockedSwitchText(const QString &branch, const QStringList &paths);

private:
    /// The paths git's status lists as changed (an untracked folder as the folder).
    struct ChangedPaths {
        QSet<QString> paths;
        /// Whether `path` (relative) is one of them or lies in an untracked folder listed.
        bool contains(QString path) const;
    };
    GitOutcome<ChangedPaths> changedPaths() const;
    /// `args` as a user action with no editor for git to start (":" is one it does not run), so
    /// a message stays as it was prepared; git's output is the failure's text.
    GitOutcome<> runWithoutEditor(const QStringList &args);
    /// How git writes the conflict markers of one path: their size and the working tree's
    /// encoding, from the path's attributes.
    struct MarkerRules {
        int size = 7;
        QByteArray encoding; ///< empty: UTF-8
    };
    GitOutcome<MarkerRules> markerRules(const QString &relative) const;
    /// The guard and the move: `target` is the revision the tree moves to, `shown` its name in
    /// a refusal, `command` the git run that moves (a user action), `failurePrefix` what its
    /// failure text starts with. Returns the changed paths that came along.
    GitOutcome<QStringList> moveToBranch(const QString &target, const QString &shown, const QStringList &command,
                                         const QString &failurePrefix);
    /// Of the ticked `relative` paths, the submodules whose change lies only inside them (their
    /// own edits or files, no new commit checked out): the parent has nothing of theirs to commit.
    GitOutcome<QStringList> submodulesChangedInside(const QStringList &relative) const;
    /// Clears skip-worktree and assume-unchanged of those of `relative` that carry either, so
    /// git add takes them; nullopt when done (or there were none).
    std::optional<GitFailure> revealHidden(const QStringList &relative, GitAction action);
    /// The old paths of the staged renames whose new path is in `paths`.
    GitOutcome<QStringList> renameSources(const QStringList &paths) const;
    /// The two ways commit() commits once the guards passed; the index is restored by the caller.
    GitOutcome<> commitPaths(const QStringList &files, const QStringList &relative, const QString &message,
                             Coverage coverage);
    GitOutcome<> commitWhole(const QStringList &files, const QStringList &relative, const QString &message,
                             GitOperation operation);
    /// The pick or revert sequence whose list (sequencer/todo) `dirs` hold, by its first
    /// command as git reads it; none when there is no list or it starts otherwise.
    static GitOperation sequenceInProgress(const GitDirectories &dirs);
    /// Why a branch move waits while `operation` is under way; "" for none.
    static QString switchDuringOperationText(GitOperation operation);
    /// Whether HEAD, moved from `headBefore` (rev-parse output; empty before the first commit)
    /// to `headAfter`, gained a commit holding `message` as git's cleanups leave it.
    bool madeWithMessage(const QByteArray &headBefore, const QByteArray &headAfter, const QString &message) const;
    /// The file git's "--continue" of `operation` takes the commit message from; "" for none.
    QString messageFileOf(GitOperation operation) const;
    /// When `relative` holds every change `git status` reports (`coverage` every: as the caller
    /// says, unread): stages the tree and commits it without naming a path; nullopt when it does
    /// not (or something changed meanwhile, then with the index as it was), so the paths are named.
    std::optional<GitOutcome<>> commitEveryChange(const QStringList &relative, const QString &message,
                                                  Coverage coverage);
};
