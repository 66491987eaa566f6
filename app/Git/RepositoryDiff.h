#pragma once

#include "Git/Repository.h"

/// The diff half of a Repository: what one file looks like against the last commit. Made from
/// the repository (Repository::diff()), it runs git the way the repository does (same folder,
/// log, background flag and kept configuration); synchronous, off the UI thread.
class RepositoryDiff : private Repository {
public:
    explicit RepositoryDiff(const Repository &repository) : Repository(repository) {}

    /// The uncommitted changes of one file (absolute path): everything since the last commit,
    /// staged or not (against the empty tree before the first commit). A staged rename shows
    /// against its old path, a deleted file its removal, a binary file is flagged, a conflicted
    /// file is the working file with its markers against HEAD (with a notice); lines that are
    /// not UTF-8 are read as Latin-1 (with a notice). An untracked file gets a synthetic
    /// all-added diff, read only when it is a regular file within the read cap (else a notice
    /// says why nothing is shown). No diff driver or text conversion of the repository runs.
    /// Fails with git's message when `git diff` fails.
    ///
    /// `renames` are the staged renames a `git status` found (Repository::knownRenames()).
    /// Without them the index is searched for the old path of a rename, which in a large tree
    /// costs more than the diff itself. With them, a file they do not name is shown as it is
    /// at its own path, and a named old path is used once the index and the last commit agree
    /// (gone from the one, a file in the other) and git pairs the two; otherwise the index is
    /// searched as without them, so a stale status changes no diff.
    GitOutcome<FileDiff> getDiff(const QString &file, const std::optional<RenameOrigins> &renames = std::nullopt) const;
    /// Every staged rename, found by reading the whole index against the last commit: for
    /// callers that diff several files and have no status to hand to getDiff(). nullopt when
    /// git fails.
    std::optional<RenameOrigins> stagedRenames() const;
    /// Pure conversion of git's diff output: lines that are not UTF-8 become Latin-1, a
    /// "Binary files ... differ" line sets isBinary.
    static FileDiff fileDiffFrom(const QByteArray &gitOutput);

private:
    /// One entry of the last commit's tree, as `git ls-tree` names it.
    struct HeadEntry {
        QByteArray mode;
        QByteArray type;
        QByteArray object;
        QString path;
        bool operator==(const HeadEntry &) const = default;
    };
    /// Output of one `git diff`; exit status 0 or 1, else a failure.
    GitOutcome<QByteArray> runDiff(const QStringList &args, const QProcessEnvironment &environment = {}) const;
    /// The entry for `rel` in `git ls-tree -z` output; nullopt when the commit lacks it.
    static std::optional<HeadEntry> headEntry(const QByteArray &lsTreeZ, const QString &rel);
    /// `git diff` of `paths` against a scratch index that holds `fromHead` and, as new files,
    /// `intended`: the last commit against the working tree, without reading the commit's
    /// whole tree or the repository's index.
    GitOutcome<QByteArray> scratchDiff(const QStringList &paths, const QList<HeadEntry> &fromHead,
                                       const QStringList &intended) const;
    /// `git diff HEAD -- rel` itself, for what the scratch index cannot hold.
    GitOutcome<FileDiff> slowHeadDiff(const QString &rel, bool conflicted) const;
    /// A staged rename: the last commit's entry for the old path, and the new path.
    struct StagedRename {
        HeadEntry origin;
        QString newPath;
    };
    /// Every staged rename (of files, not submodules); nullopt when git fails.
    std::optional<QList<StagedRename>> stagedRenameRecords() const;
    /// The last commit's entry for the old path of a rename staged to `rel`, if there is one.
    std::optional<HeadEntry> renameSource(const QString &rel) const;
    FileDiff untrackedDiff(const QString &file, const QString &rel) const;
    static QString latin1Notice();
};
