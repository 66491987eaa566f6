#pragma once

#include "Git/IndexFile.h"
#include "Git/RepositoryActions.h"
#include "Git/RepositoryContext.h"
#include "Git/RepositoryDiff.h"
#include "Git/RepositoryValues.h"
#include "Git/StatusParser.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

/// The Git working tree of one opened folder, and the one owner of every git command the
/// application runs on it: the reads here, a file's diff in diff(), what changes things in
/// actions(). The reads, the diffs and the actions are three parts made from one
/// RepositoryContext (where and how git runs); none of them sees another. Each operation runs
/// git synchronously in `path()`; callers run it off the UI
/// thread (see Background). Nothing here throws: every operation answers with a
/// GitOutcome whose failure carries the user's text and git's detail.
///
/// Reads (status, diff, branches, listings) are automatic runs: the repository's own
/// command-valued configuration is switched off (GitRunner). What the user asks for (checkout,
/// commit, push, fetch, stage, rename, delete, revert) passes through RepositoryContext::userAction(): it runs the
/// programs the repository's own configuration names (hooks, ssh command, helpers, drivers)
/// only when the program consent allows them, and otherwise runs without them and says so when
/// it fails. Every path handed to git is literal.
class Repository {
public:
    /// Runs git through `runner` (never null), which it shares with the parts it makes; `log`
    /// receives the notes and failures of every operation (none when empty).
    Repository(std::shared_ptr<GitRunner> runner, const QString &path, GitLog log = {});

    QString path() const { return m_context.path(); }
    bool isOpen() const { return m_context.isOpen(); }
    /// The git folders of the open working tree, wherever they lie (files, not git).
    GitDirectories gitDirectories() const { return m_context.gitDirectories(); }
    const GitLog &log() const { return m_context.log(); }
    /// The runner every run of this repository and its parts goes through.
    const std::shared_ptr<GitRunner> &runner() const { return m_context.runner(); }

    /// Asked, from the thread the action runs on, before a user action runs the programs the
    /// repository's own configuration names (see GitRunner::Options::consent); it never waits
    /// (a grant of what the user answered before the work began: ProgramGrant). Without one they
    /// never run. Copies made afterwards carry it.
    void setProgramConsent(ProgramConsent consent) { m_context.setProgramConsent(std::move(consent)); }
    /// The window's side of the question about the repository's programs, which a user action
    /// asks on the window's thread before its work starts (ProgramPlan); null: nobody to ask,
    /// and the programs never run. Copies made afterwards carry it.
    void setProgramQuestion(std::shared_ptr<ProgramQuestion> question)
    {
        m_context.setProgramQuestion(std::move(question));
    }
    const std::shared_ptr<ProgramQuestion> &programQuestion() const { return m_context.programQuestion(); }
    /// What user actions of the kinds `kinds` would let the repository run, read as their runs
    /// will read it (RepositoryContext::programsFor), or the refusal they would meet. Off the UI
    /// thread: it runs git's configuration reads.
    GitOutcome<RepositoryPrograms> programsFor(const QList<GitAction> &kinds) const
    {
        return m_context.programsFor(kinds);
    }

    /// Marks later runs as background (GIT_OPTIONAL_LOCKS=0): even a status then leaves the index
    /// alone. Reads other than a status always do.
    void setBackground(bool background) { m_context.setBackground(background); }

    /// Later reads (status, diff, branches, listings) end git at once when `stop` says so: a
    /// load, refresh or diff nobody waits for any more does not run on to its deadline. What
    /// the user asked for is cut short by it only where the user can cancel it (a commit, a
    /// push, an update: the stop is then the user's). Copies made afterwards carry it: set it on
    /// the copy a piece of background work reads with, never on the window's own.
    void setStop(std::stop_token stop) { m_context.setStop(std::move(stop)); }
    /// Whether the stop set by setStop() was asked for.
    bool stopRequested() const { return m_context.stopRequested(); }

    /// The diff part: one file's uncommitted changes, read with this repository's settings.
    RepositoryDiff diff() const { return RepositoryDiff(m_context); }
    /// diff() reading at most what `cap` allows.
    RepositoryDiff diff(RepositoryDiff::Cap cap) const { return RepositoryDiff(m_context, cap); }
    /// The part that changes things: branches, staging, commits, reverts, pushes, fetches.
    RepositoryActions actions() const { return RepositoryActions(m_context); }

    /// Checks that the folder lies in a Git working tree and makes `path()` that tree's top
    /// level (a sub-folder opens the whole tree; the change is logged). A path that already
    /// is the top level, maybe through a symbolic link, is kept as given. Fails with "The
    /// folder is not a Git repository." when it is no working tree, with advice naming the
    /// command that allows it when git refuses a folder owned by another user, and with git's
    /// start error when git cannot start. A working tree that git places outside the chosen
    /// folder (core.worktree) and that is not the folder holding the ".git" git found, is
    /// opened only when the program consent says yes to a question naming it
    /// (RepositoryPrograms::workTreeElsewhere), which it answers without waiting (from the yeses
    /// on record: ProgramQuestion::recorded); otherwise open() fails, saying where git would
    /// have worked, with the kind RepositoryError::workTreeElsewhere and the question
    /// (GitFailure::question) for the caller to ask on its own thread before it opens again.
    /// Every other operation needs an open repository ("The repository is not open."
    /// otherwise).
    GitOutcome<> open();
    /// What the reads leave out about submodules (see GitRunner::kOutsideSubmodules), as the
    /// log and the screen say it; logged when a repository with submodules opens.
    static QString submoduleNote();
    /// Whether a submodule is checked out in the working tree, in any form its git folder takes
    /// (what the reads leave out: edits inside it). Reads files, not git; off the UI thread.
    bool hasSubmodules() const;
    /// The checked-out branch; "HEAD" when HEAD is detached.
    GitOutcome<QString> getCurrentBranch() const { return m_context.currentBranch(); }
    GitOutcome<BranchList> getAllBranches() const;
    /// Relative path -> status, from `git status --porcelain=v1 -z`; renames keyed by the new path,
    /// an untracked folder by its path with a trailing "/", a submodule by its own path. Paths
    /// that are not UTF-8 are kept byte for byte (see FileName). A failing git status fails
    /// (an empty map would read as "nothing changed"). Its renames are kept (noteStatus()).
    GitOutcome<StatusMap> getStatus() const;
    /// What the caller finds untracked for the index it read (its stamp), as git's status names
    /// them (a folder with its trailing "/"); nullopt when it cannot tell.
    struct FoundUntracked {
        FileStamp index;
        QStringList paths;
    };
    /// getStatus(), with the untracked files found by `untracked` instead of by git's own walk:
    /// git reads only what the index tracks while `untracked` runs. When it cannot tell, or found
    /// them for another index than git read, the whole getStatus() is read instead; when it failed
    /// (git did not answer what it asked), so does the status.
    using UntrackedFinder = std::function<GitOutcome<std::optional<FoundUntracked>>()>;
    GitOutcome<StatusMap> getStatusFinding(const UntrackedFinder &untracked) const;
    /// getStatus() of `paths` only (relative, each a file or a folder with all below it), for
    /// a refresh that knows what changed; see StatusScope for how it joins a whole status.
    /// Nothing is kept: note the joined status instead.
    GitOutcome<StatusMap> getStatusOf(const QStringList &paths) const;
    /// How the files of `paths` (relative) differ from the index, by git's letter ('M', 'T',
    /// 'D', ...); a path that does not is absent. Reads neither HEAD's tree nor the untracked
    /// files, so it costs about the index's read where a status of the same paths costs more;
    /// never writes the index.
    GitOutcome<QHash<QString, char>> getFileChangesOf(const QStringList &paths) const;
    /// getFileChangesOf() for files just staged: those whose entry in the index stamped `index`
    /// still describes the file by every field git compares (a stage records them) are unchanged
    /// without asking git; git is asked of the rest, and of all when the index is no longer that
    /// one or is a form read only by git.
    GitOutcome<QHash<QString, char>> getFileChangesOfStaged(const QStringList &paths, const FileStamp &index) const;
    /// getFileChangesOfStaged() with the entries already read of the index `index` (by path,
    /// stage 0 only): no second read of the index. `asked`, when given, gets the paths git was
    /// asked about (git reads the index as it is by then).
    GitOutcome<QHash<QString, char>> getFileChangesOfEntries(const QStringList &paths,
                                                             const QHash<QString, IndexFile::Entry> &entries,
                                                             const IndexFile::Read &index,
                                                             QStringList *asked = nullptr) const;
    /// What the tree of the commit `commit` (an id) holds at each of `paths` (relative files):
    /// relative path -> "<mode> <id>" as git prints them; a path it holds no file at is absent.
    /// Reads only the trees on the way to the paths (`git ls-tree`), never the index. A failure
    /// when the answer passes `maxBytes` (a path that is a folder there lists what it holds).
    GitOutcome<QHash<QString, QByteArray>> treeEntries(const QByteArray &commit, const QStringList &paths,
                                                       qint64 maxBytes) const;
    /// HEAD's commit id; empty when HEAD has no commit yet.
    GitOutcome<QByteArray> headCommit() const;
    /// How the index differs from HEAD's tree, entry by entry, renames paired as a status pairs
    /// them (`git diff-index --cached --raw -M`): relative path -> git's line for it (modes, ids,
    /// letter and a rename's other path). Reads the index and the parts of HEAD's tree its cached
    /// trees do not vouch for, no file of the working tree, so it costs what is staged rather than
    /// what the tree holds; never writes the index. nullopt when the answer passes `maxBytes`.
    GitOutcome<std::optional<QHash<QString, QByteArray>>> stagedEntries(qint64 maxBytes) const;
    /// The paths whose entries differ between the trees of the commits `from` and `to` (ids), by
    /// git's letter for the change ('A', 'D', 'M', 'T'; renames not paired); nullopt when the
    /// answer passes `maxBytes`.
    GitOutcome<std::optional<QHash<QString, char>>> pathsBetween(const QByteArray &from, const QByteArray &to,
                                                                 qint64 maxBytes) const;
    /// The entries of the index whose skip-worktree or assume-unchanged bit keeps git's own status
    /// from naming them (`git ls-files -v`): relative path -> bits. Read again only once the index
    /// changed. getStatus() and getStatusOf() compare these files with the index themselves.
    GitOutcome<QHash<QString, HiddenFromStatus>> getHiddenEntries() const { return m_context.hiddenEntries(); }
    /// What getHiddenEntries() gives for the index whose stamp is `index`, read by the caller from
    /// that index (IndexEntries::Compared::hidden), so it is not read again.
    void noteHiddenEntries(const FileStamp &index, const QHash<QString, HiddenFromStatus> &entries) const
    {
        m_context.noteHiddenEntries(index, entries);
    }
    /// The stamp of this open working tree's index, wherever its git folder lies; one that does
    /// not exist when it has none.
    FileStamp indexStamp() const;
    /// What the index holds of some paths, and the entries git's status pairs with a deleted file.
    struct IndexHolds {
        FileStamp stamp;          ///< the index read; one that does not exist when there is none
        QSet<QString> held;       ///< the paths asked for that the index has an entry for, at any stage
        QStringList intentToAdd;  ///< every entry marked intent-to-add (`git add -N`)
    };
    /// Which of `paths` (relative) the index holds, and its entries marked intent-to-add. A file
    /// the index does not hold is untracked or ignored, whatever a tree listed beside an older
    /// status shows; git's status pairs an intent-to-add entry with a file deleted from the working
    /// tree as a rename. Read from the index itself, or from git (`git ls-files`, `git diff-files`)
    /// for a form IndexFile does not read. Blocking: off the UI thread.
    GitOutcome<IndexHolds> indexHolds(const QStringList &paths) const;
    /// Whether the index holds a file at or below `rel`: git names a folder without any as a
    /// whole when a new file appears in it.
    GitOutcome<bool> holdsTrackedFiles(const QString &rel) const;
    /// Which of `paths` (relative; they need not exist) git's ignore rules leave out of the
    /// status: a tracked file never is. Fails when git cannot answer for one of them, which is
    /// never read as "not ignored".
    GitOutcome<QSet<QString>> ignoredAmong(const QStringList &paths) const;
    /// ignoredAmong() of paths the index does not hold: git answers without the index, whose
    /// every entry it would otherwise look through once per name (minutes for a few thousand
    /// names in a tree of a million files). A path the index holds may be named ignored here.
    GitOutcome<QSet<QString>> untrackedIgnoredAmong(const QStringList &paths) const;
    /// Keeps the renames of the newest status read (getStatus() keeps its own), so that a
    /// diff of a renamed file starts from the old path the status named. Copies of the
    /// repository share what is kept; safe from any thread.
    void noteStatus(const StatusMap &status) const { m_context.noteStatus(status); }
    /// The renames the newest status read found; nullopt before any status was read. A hint
    /// only: the working tree may have changed since (RepositoryDiff::getDiff checks it).
    std::optional<RenameOrigins> knownRenames() const { return m_context.knownRenames(); }
    /// The origin's address for display, or nullopt (not open, no origin, git failed).
    std::optional<QString> getRemoteURL() const;
    /// The working tree's user.name; "" when it has none. Fails only when git cannot start.
    GitOutcome<QString> userName() const;

    /// The checked-out branch against its upstream; nullopt when it has none (or HEAD is
    /// detached). Reads local refs only: fetch() first for the remote's news. `currentBranch`:
    /// the branch a caller read already (getCurrentBranch()), so it is not read again.
    GitOutcome<std::optional<UpstreamState>> upstreamState(const std::optional<QString> &currentBranch = {}) const;

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const { return m_context.relativePathInside(file); }

    /// Pure parse of `git status --porcelain=v1 -z` output.
    static StatusMap parseStatus(const QByteArray &porcelainZ) { return StatusParser::parse(porcelainZ); }
    /// Pure: every path `git status --porcelain=v1 -z` output names, a rename's old path
    /// included, without an untracked folder's trailing "/".
    static QStringList changedPaths(const QByteArray &porcelainZ) { return StatusParser::changedPaths(porcelainZ); }
    /// Pure parse of `git for-each-ref` output in the format getAllBranches() asks for.
    static BranchList parseBranches(const QByteArray &forEachRef);
    /// Pure mapping of one two-character status code.
    static FileStatus statusForCode(const QString &code) { return StatusParser::statusForCode(code); }
    /// Pure cleanup of an origin URL for display (credentials dropped, trailing ".git" removed).
    static QString displayRemoteURL(const QString &raw);

private:
    GitOutcome<QSet<QString>> ignoredAmong(const QStringList &paths, bool withIndex) const;
    /// Adds to `status` each entry of getHiddenEntries() at or below `scope` (relative; empty:
    /// all) whose file differs from the index: modified, or deleted when assume-unchanged hid a
    /// removal (a skip-worktree file that is absent is what the bit means, as in a sparse
    /// checkout), with its bits in `status.hidden`.
    std::optional<GitFailure> addHiddenChanges(StatusMap &status, const QStringList &scope) const;

    /// Whether the working tree at `topLevel` (not the chosen folder) may be opened: its git
    /// folder when that has to be named to git (core.worktree placed the tree away from it), ""
    /// when git finds it from the tree; otherwise why not (asked first when the tree lies outside
    /// the chosen folder).
    GitOutcome<QString> workTreeElsewhere(const QString &topLevel) const;

    /// Where and how git runs; the diff and action parts are made from copies of it.
    RepositoryContext m_context;
};
