#pragma once

#include "FileStamp.h"
#include "Models/FileItem.h"

#include <QHash>
#include <QString>
#include <QStringList>

/// The branches a user can move to, read from `git for-each-ref`.
struct BranchList {
    /// Local branches, by name, except those checked out in another worktree (git refuses
    /// to switch to them there).
    QStringList local;
    /// Remote-tracking branches as "remote/name" that no local branch tracks or shares a
    /// name with; choosing one makes a local branch tracking it. A remote's HEAD is left out.
    QStringList remote;

    bool operator==(const BranchList &other) const = default;
};

/// Staged renames as `git status` pairs them: new relative path -> old relative path.
using RenameOrigins = QHash<QString, QString>;

/// Relative path -> status, as `git status` reports the working tree, with where each
/// rename came from: the status already pairs them, and a diff of a renamed file needs the
/// old path (finding it again would read the whole index).
struct StatusMap : QHash<QString, FileStatus> {
    using QHash<QString, FileStatus>::QHash;
    StatusMap() = default;
    StatusMap(QHash<QString, FileStatus> statuses) : QHash<QString, FileStatus>(std::move(statuses)) {}

    RenameOrigins renamedFrom;
    /// The staged half of each entry that has one (the first letter of git's code: 'M', 'A',
    /// 'R', 'U'...): a change to a file alone leaves it as it is.
    QHash<QString, char> staged;
    /// Entries whose file differs from the index while a bit of the index keeps git's own status
    /// from saying so (Repository::getStatus() compares them itself): each is in the map as
    /// modified or deleted, and here with the bits.
    QHash<QString, HiddenFromStatus> hidden;
    /// The index as it was when git began this read; a stamp that does not exist when the
    /// read cannot vouch for it (a join of reads of two indexes).
    FileStamp indexStamp;
};

/// Where the checked-out branch stands against the branch it tracks.
struct UpstreamState {
    QString branch;   ///< the checked-out branch
    QString upstream; ///< its upstream, as "origin/main"
    int ahead = 0;    ///< commits on the branch that the upstream lacks
    int behind = 0;   ///< commits on the upstream that the branch lacks

    bool operator==(const UpstreamState &other) const = default;
};

/// A command git stopped in the middle of, waiting for the user (a conflict, an edit): `am`
/// is a series of patches being applied, `bisect` a search that left HEAD detached.
enum class GitOperation { none, merge, rebase, cherryPick, revert, am, bisect };

/// What the caller of a commit (RepositoryActions::commit) knows of the files it commits
/// beside every change there is.
enum class CommitCoverage {
    unknown, ///< git's status is read to tell
    some,    ///< some changes are left out (the caller listed more): the paths are named
    /// every change, as a status the caller read just now listed them: the tree is staged
    /// whole without a second status, and the commit goes ahead only when what was staged
    /// is exactly `files` (else the index goes back and the paths are named)
    every,
};

/// A line git reads as a conflict marker (see RepositoryActions::conflictMarkers()).
struct ConflictMarkerLine {
    int line = 0; ///< 1-based
    QString text; ///< its start, as shown
    bool operator==(const ConflictMarkerLine &) const = default;
};

/// Why git stopped in the middle of an operation, as its own files tell.
enum class StopReason {
    conflicts,   ///< files are unmerged
    editStep,    ///< an "edit" step of a rebase: amend, or go on
    execFailed,  ///< an "exec" step of a rebase failed
    becameEmpty, ///< the picked commit changes nothing any more
    other,       ///< stopped with nothing of the above (a "break", a resolved conflict not yet continued)
    patchFailed, ///< "git am": the patch did not apply, and is kept for the user to apply or leave out
};

/// The operation git stopped in and why.
struct OperationStop {
    GitOperation operation = GitOperation::none;
    StopReason reason = StopReason::other;
    QString step; ///< the step it stopped at, as git's list names it ("exec make test"), or the patch's subject; may be empty
    /// patchFailed: the index differs from HEAD, so git's Continue has something to commit.
    bool staged = false;
    /// No operation under way: the stash list holds a stash (conflicts there may be one applied).
    bool stashListed = false;
    /// What git is applying where it stopped, which a Skip leaves out: the commit's abbreviated
    /// id (the merged commit for a merge; empty for a patch or an exec step) and its subject
    /// (the patch's for am), as the repository's files and objects hold them. Empty when unknown.
    QString commit;
    QString subject;
    /// A rebase: the branch being rebased ("topic"); empty when it started detached.
    QString branch;
    bool operator==(const OperationStop &) const = default;
};

/// A conflicted submodule: the commits each side records (empty: that side has none).
struct GitlinkConflict {
    QString ours;
    QString theirs;
    bool operator==(const GitlinkConflict &) const = default;
};

/// Which commit a conflicted submodule is resolved to.
enum class GitlinkChoice { ours, theirs, checkedOutInside };

/// What git accepts to go on from a stop: "--continue", "--skip", "--abort".
enum class OperationStep { continueIt, skip, abort };
