#pragma once

#include "Git/RepositoryContext.h"

/// What goes into a commit: staging and unstaging, the commit itself with every guard it passes
/// and the index put back when it fails, and the message git prepared for the commit that
/// finishes an operation.
class RepositoryCommit : private RepositoryContext {
public:
    /// Made from a repository's context (RepositoryActions joins the parts, Repository::actions()
    /// makes one); runs git the way the repository does, synchronously, off the UI thread. Each
    /// answer about the repository's programs holds for this object's runs and for the parts it
    /// makes from its context: one action asks once (RepositoryContext::answerOncePerAction).
    explicit RepositoryCommit(RepositoryContext context) : RepositoryContext(std::move(context))
    {
        answerOncePerAction();
    }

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
    /// puts the index back byte for byte as it was, unmerged entries included. While another
    /// commit of this program runs in the same working tree (another window's), it fails at once
    /// with anotherCommitText(), having touched nothing.
    GitOutcome<> commit(const QStringList &files, const QString &message, Coverage coverage = Coverage::unknown);
    /// What a commit says when another of this program's commits in its working tree was under way.
    static QString anotherCommitText();
    /// Which of `files` the index holds changes of against HEAD (staged), as given.
    GitOutcome<QStringList> stagedAmong(const QStringList &files) const;
    /// Takes `files` (absolute paths inside the working tree) out of the index back to HEAD's
    /// version (a file HEAD lacks leaves the index); the files on disk are not touched.
    GitOutcome<> unstage(const QStringList &files);
    /// The message git prepared for the commit that finishes the operation in progress (a
    /// merge's, the picked or reverted commit's, the patch's), without git's comment lines; ""
    /// when there is none. Reads a file of the git folder: off the UI thread.
    QString preparedMessage() const;

private:
    /// Of the ticked `relative` paths, the submodules whose change lies only inside them (their
    /// own edits or files, no new commit checked out): the parent has nothing of theirs to commit.
    GitOutcome<QStringList> submodulesChangedInside(const QStringList &relative) const;
    /// Clears skip-worktree and assume-unchanged of those of `relative` that carry either, so
    /// git add takes them; nullopt when done (or there were none).
    std::optional<GitFailure> revealHidden(const QStringList &relative, GitAction action);
    /// The two ways commit() commits once the guards passed; the index is restored by the caller.
    GitOutcome<> commitPaths(const QStringList &files, const QStringList &relative, const QString &message,
                             Coverage coverage);
    GitOutcome<> commitWhole(const QStringList &files, const QStringList &relative, const QString &message,
                             GitOperation operation);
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
