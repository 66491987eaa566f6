#pragma once

#include "Git/RepositoryContext.h"


/// The rest of what changes things at the user's request: one file at a time (revert, rename,
/// delete), what those read first (tracked, in HEAD, changed), and the index lock a killed git
/// left behind.
class RepositoryFileActions : private RepositoryContext {
public:
    /// Made from a repository's context (RepositoryActions joins the parts, Repository::actions()
    /// makes one); runs git the way the repository does, synchronously, off the UI thread. Each
    /// answer about the repository's programs holds for this object's runs and for the parts it
    /// makes from its context: one action asks once (RepositoryContext::answerOncePerAction).
    explicit RepositoryFileActions(RepositoryContext context) : RepositoryContext(std::move(context))
    {
        answerOncePerAction();
    }

    /// Restores each file from HEAD, in order; stops at the first failure (earlier files stay
    /// reverted). A file HEAD does not have goes away: it is unstaged and removed from disk
    /// (never through a symbolic link). Reverting the new path of a staged rename restores
    /// its old path too. A path outside the working tree is refused.
    GitOutcome<> revert(const QStringList &files);
    /// Whether the last commit has `file`; false before the first commit.
    GitOutcome<bool> isInHead(const QString &file) const;
    /// The paths a revert of `file` brings back besides it: the old names of a staged rename
    /// to it (repository-relative); none for any other file.
    GitOutcome<QStringList> renamedFrom(const QString &file) const;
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
    /// What the window says when the index lock of this working tree is older than this
    /// program (a git killed mid-change left it, and git fails on it until it goes): where it
    /// is and how to clear it. "" when there is none, or one a running git may hold.
    QString leftoverLockNotice() const;
    /// Which of `files` differ from HEAD in the index or on disk, untracked ones included, as given.
    GitOutcome<QStringList> changedAmong(const QStringList &files) const;

};
