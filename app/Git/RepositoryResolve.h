#pragma once

#include "Git/GitOperations.h"
#include "Git/RepositoryContext.h"

/// Getting out of what git stopped in: which operation is under way and why it stopped, the
/// steps git takes from there, the paths left unmerged, conflict markers read as git reads
/// them, and marking a file or a submodule resolved.
class RepositoryResolve : private RepositoryContext {
public:
    /// Made from a repository's context (RepositoryActions joins the parts, Repository::actions()
    /// makes one); runs git the way the repository does, synchronously, off the UI thread. Each
    /// answer about the repository's programs holds for this object's runs and for the parts it
    /// makes from its context: one action asks once (RepositoryContext::answerOncePerAction).
    explicit RepositoryResolve(RepositoryContext context) : RepositoryContext(std::move(context))
    {
        answerOncePerAction();
    }

    /// The command git stopped in the middle of, read from the git directory's own files (no
    /// git run); none when there is none or the git directory cannot be found.
    GitOperation operationInProgress() const { return GitOperations::inProgress(*this); }
    /// The operation in progress and why git stopped in it (its files, and the unmerged paths).
    OperationStop operationStop() const;
    /// The steps git takes from `stop`: continue, skip and abort for a rebase, a pick, a revert
    /// and am; continue and abort for a merge; none for a bisect or nothing in progress. No
    /// continue while conflicts are left, nor from an am patch that did not apply until
    /// something is staged in its place.
    static QList<OperationStep> stepsFrom(const OperationStop &stop);
    /// Runs "git <operation> --continue/--skip/--abort" for the operation in progress, with no
    /// editor (a message stays as git prepared it). A step git does not take there is refused,
    /// and so is one whose stop moved on from `asked` (the stop the user was asked about: the
    /// operation, commit and subject a Skip or Abort named), so what is dropped is what was named.
    GitOutcome<> resumeOperation(OperationStep step, const std::optional<OperationStop> &asked = std::nullopt);
    /// The relative paths the index holds unmerged (conflicted), sorted.
    GitOutcome<QStringList> unmergedPaths() const { return GitOperations::unmergedPaths(*this); }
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
    static QString operationText(GitOperation operation) { return GitOperations::text(operation); }
    /// The git command of `operation` ("cherry-pick", "am", ...); "" for none.
    static QString commandOf(GitOperation operation) { return GitOperations::command(operation); }

private:
    /// How git writes the conflict markers of one path: their size and the working tree's
    /// encoding, from the path's attributes.
    struct MarkerRules {
        int size = 7;
        QByteArray encoding; ///< empty: UTF-8
    };
    GitOutcome<MarkerRules> markerRules(const QString &relative) const;
    /// Fills what `stop` is applying (its commit and subject, the rebased branch, the rebase's
    /// step) from the git folder's files and the commit they name.
    void nameStoppedWork(OperationStop &stop) const;
};
