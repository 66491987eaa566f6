#pragma once

#include "Git/RepositoryContext.h"
#include "Models/DiffLine.h"

/// The diff part of a Repository: what one file looks like against the last commit. Made from
/// the repository (Repository::diff()), it runs git the way the repository does (same folder,
/// log, background flag and kept configuration); synchronous, off the UI thread.
class RepositoryDiff : private RepositoryContext {
public:
    /// How much of one diff is read and shown: git's output (or a new file's text) is read up
    /// to `bytes` and kept to whole lines, at most `lines` of them, so that neither memory nor
    /// the view's layout grows with the change. Past it the diff says how large the change is
    /// and holds what fits.
    struct Cap {
        qint64 bytes = 8 * 1024 * 1024;
        qsizetype lines = 250'000;
    };

    explicit RepositoryDiff(RepositoryContext context) : RepositoryContext(std::move(context)) {}
    RepositoryDiff(RepositoryContext context, Cap cap) : RepositoryContext(std::move(context)), m_cap(cap) {}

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
    /// The uncommitted changes of many `files` (absolute paths) as one text, for a reader that
    /// takes them all at once (the commit message's AI input): git's diff against the last
    /// commit for the files the index has, read in a few runs (never one per file), then each
    /// new file as the diff view shows it. At most `maxBytes` of changes: the files that did not
    /// fit are summed up at the end by count, with their names as far as a list of 200 goes.
    GitOutcome<QString> changesText(const QStringList &files, qint64 maxBytes) const;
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
    /// What one `git diff` wrote, within the cap: `capNotice` says how large the change is
    /// when the output was cut.
    struct Output {
        QByteArray bytes;
        QString capNotice;
    };
    /// One comparison over a scratch index: the paths, the last commit's entries for them, and
    /// the paths that enter as new (scratchDiff()).
    struct Comparison {
        QStringList paths;
        QList<HeadEntry> fromHead;
        QStringList intended;
        bool operator==(const Comparison &) const = default;
    };
    /// The comparison the last commit's entries call for, made while the index is read, and
    /// its output; used when it is the one the index asks for.
    struct Prepared {
        std::optional<Comparison> comparison;
        std::optional<GitOutcome<Output>> output;
    };
    /// What the index holds of the asked paths: the path itself (and whether in conflict
    /// stages), and the old path a status named for it.
    struct IndexEntries {
        bool indexed = false;
        bool conflicted = false;
        bool originIndexed = false;
    };

    // The steps of getDiff(), in order.
    /// The old path `renames` names for `rel`, if any.
    static std::optional<QString> hintedOrigin(const QString &rel, const std::optional<RenameOrigins> &renames);
    Prepared prepare(const QString &file, const QString &rel, const std::optional<QString> &hinted,
                     const GitResult &head) const;
    /// `git ls-files --stage -z` output read for the path and its hinted origin.
    static IndexEntries indexEntries(const QByteArray &lsFilesZ, const std::optional<QString> &hinted);
    /// A path the index holds, or that was removed: against the last commit (or nothing).
    GitOutcome<FileDiff> committedDiff(const QString &file, const QString &rel, const std::optional<QString> &hinted,
                                       bool haveRenames, const GitResult &head, const IndexEntries &entries,
                                       const Prepared &prepared) const;
    /// The diff of a rename the status named, when the index and git still agree it is one;
    /// nullopt otherwise.
    std::optional<GitOutcome<FileDiff>> pairedRename(const QString &rel, const QString &hinted, const GitResult &head,
                                                     const IndexEntries &entries, const Prepared &prepared,
                                                     const QStringList &notices) const;
    /// The path against its own entry of the last commit; with `searchRename`, a new file is
    /// shown against the old path the index pairs it with, if any.
    GitOutcome<FileDiff> diffAtOwnPath(const QString &rel, const std::optional<HeadEntry> &entry, bool searchRename,
                                       const Prepared &prepared, QStringList notices) const;
    /// `prepared`'s output when it is `comparison`'s, otherwise a run of its own.
    GitOutcome<Output> compare(const Prepared &prepared, const Comparison &comparison) const;
    /// A rename pairs only with a plain file of the last commit.
    static bool pairable(const std::optional<HeadEntry> &origin);

    /// Output of one `git diff`, within the cap; exit status 0 or 1, else a failure.
    GitOutcome<Output> runDiff(const QStringList &args, const GitRunVariant &variant = {}) const;
    /// `output` as a FileDiff (fileDiffFrom()), with the cap's notice when it was cut.
    static FileDiff fileDiffFrom(const Output &output);
    /// What a cut kept: `lines` lines, the last of them only its start when `lastLineCut`.
    struct Cut {
        qsizetype lines = 0;
        bool lastLineCut = false;
    };
    /// Keeps at most `maxLines` lines of `text`; `partialLast`: the text was cut by the byte
    /// cap, so its last line may be incomplete, and then its start is kept (to a whole UTF-8
    /// character, with a line end added) rather than dropped, so a line longer than the cap
    /// still shows what fits. Returns what was kept when anything was cut, nullopt when `text`
    /// fits.
    static std::optional<Cut> cutToLines(QByteArray &text, qsizetype maxLines, bool partialLast);
    /// The entry for `rel` in `git ls-tree -z` output; nullopt when the commit lacks it.
    static std::optional<HeadEntry> headEntry(const QByteArray &lsTreeZ, const QString &rel);
    /// `git diff` of `paths` against a scratch index that holds `fromHead` and, as new files,
    /// `intended`: the last commit against the working tree, without reading the commit's
    /// whole tree or the repository's index.
    GitOutcome<Output> scratchDiff(const QStringList &paths, const QList<HeadEntry> &fromHead,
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

    Cap m_cap;
};
