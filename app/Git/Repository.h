#pragma once

#include "Git/GitLog.h"
#include "Git/GitOutcome.h"
#include "Git/GitRunner.h"
#include "Models/DiffLine.h"
#include "Models/FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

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
};

/// Where the checked-out branch stands against the branch it tracks.
struct UpstreamState {
    QString branch;   ///< the checked-out branch
    QString upstream; ///< its upstream, as "origin/main"
    int ahead = 0;    ///< commits on the branch that the upstream lacks
    int behind = 0;   ///< commits on the upstream that the branch lacks

    bool operator==(const UpstreamState &other) const = default;
};

class RepositoryActions;
class RepositoryDiff;

/// The Git working tree of one opened folder, and the one owner of every git command the
/// application runs on it: the reads here, a file's diff in diff(), what changes things in
/// actions(). Each operation runs git synchronously in `path()`; callers run it off the UI
/// thread (see Background). Nothing here throws: every operation answers with a
/// GitOutcome whose failure carries the user's text and git's detail.
///
/// Reads (status, diff, branches, listings) are automatic runs: the repository's own
/// command-valued configuration is switched off (GitRunner). What the user asks for (checkout,
/// commit, push, fetch, stage, rename, delete, revert) passes through userAction(): it runs the
/// programs the repository's own configuration names (hooks, ssh command, helpers, drivers)
/// only when the program consent allows them, and otherwise runs without them and says so when
/// it fails. Every path handed to git is literal.
class Repository {
public:
    /// `log` receives the notes and failures of every operation (none when empty).
    explicit Repository(const QString &path, GitLog log = {});

    QString path() const { return m_path; }
    bool isOpen() const { return m_isOpen; }
    const GitLog &log() const { return m_log; }

    /// Asked, from the thread the action runs on, before a user action runs the programs the
    /// repository's own configuration names (see GitRunner::Options::consent). Without one they
    /// never run. Copies made afterwards carry it.
    void setProgramConsent(ProgramConsent consent) { m_programConsent = std::move(consent); }

    /// Marks later runs as background (GIT_OPTIONAL_LOCKS=0): even a status then leaves the index
    /// alone. Reads other than a status always do.
    void setBackground(bool background) { m_background = background; }

    /// Later reads (status, diff, branches, listings) end git at once when `stop` says so: a
    /// load, refresh or diff nobody waits for any more does not run on to its deadline. What
    /// the user asked for is never cut short by it. Copies made afterwards carry it: set it on
    /// the copy a piece of background work reads with, never on the window's own.
    void setStop(std::stop_token stop) { m_stop = std::move(stop); }
    /// Whether the stop set by setStop() was asked for.
    bool stopRequested() const { return m_stop.stop_requested(); }

    /// The diff half: one file's uncommitted changes, read with this repository's settings.
    RepositoryDiff diff() const;
    /// The half that changes things: branches, staging, commits, reverts, pushes, fetches.
    RepositoryActions actions() const;

    /// Checks that the folder lies in a Git working tree and makes `path()` that tree's top
    /// level (a sub-folder opens the whole tree; the change is logged). A path that already
    /// is the top level, maybe through a symbolic link, is kept as given. Fails with "The
    /// folder is not a Git repository." when it is no working tree, with advice naming the
    /// command that allows it when git refuses a folder owned by another user, and with git's
    /// start error when git cannot start. Every other operation needs an open repository
    /// ("The repository is not open." otherwise).
    GitOutcome<> open();
    /// What the reads leave out about submodules (see GitRunner::kOutsideSubmodules), as the
    /// log and the screen say it; logged when a repository with submodules opens.
    static QString submoduleNote();
    /// Whether a submodule is checked out in the working tree, in any form its git folder takes
    /// (what the reads leave out: edits inside it). Reads files, not git; off the UI thread.
    bool hasSubmodules() const;
    /// The checked-out branch; "HEAD" when HEAD is detached.
    GitOutcome<QString> getCurrentBranch() const;
    GitOutcome<BranchList> getAllBranches() const;
    /// Relative path -> status, from `git status --porcelain=v1 -z`; renames keyed by the new path,
    /// an untracked folder by its path with a trailing "/", a submodule by its own path. Paths
    /// that are not UTF-8 are kept byte for byte (see FileName). A failing git status fails
    /// (an empty map would read as "nothing changed"). Its renames are kept (noteStatus()).
    GitOutcome<StatusMap> getStatus() const;
    /// getStatus() of `paths` only (relative, each a file or a folder with all below it), for
    /// a refresh that knows what changed; see StatusScope for how it joins a whole status.
    /// Nothing is kept: note the joined status instead.
    GitOutcome<StatusMap> getStatusOf(const QStringList &paths) const;
    /// Whether the index holds a file at or below `rel`: git names a folder without any as a
    /// whole when a new file appears in it.
    GitOutcome<bool> holdsTrackedFiles(const QString &rel) const;
    /// getStatus() for a folder not yet opened, so a load can read it beside open(), as a
    /// background run (the index is left as it is); the
    /// paths are relative to the top level of the working tree `folder` lies in. Hand the
    /// result to noteStatus() once the repository is open.
    static GitOutcome<StatusMap> readStatus(const QString &folder, std::stop_token stop = {});
    /// Keeps the renames of the newest status read (getStatus() keeps its own), so that a
    /// diff of a renamed file starts from the old path the status named. Copies of the
    /// repository share what is kept; safe from any thread.
    void noteStatus(const StatusMap &status) const;
    /// The renames the newest status read found; nullopt before any status was read. A hint
    /// only: the working tree may have changed since (RepositoryDiff::getDiff checks it).
    std::optional<RenameOrigins> knownRenames() const;
    /// The origin's address for display, or nullopt (not open, no origin, git failed).
    std::optional<QString> getRemoteURL() const;
    /// The working tree's user.name; "" when it has none. Fails only when git cannot start.
    GitOutcome<QString> userName() const;

    /// The checked-out branch against its upstream; nullopt when it has none (or HEAD is
    /// detached). Reads local refs only: fetch() first for the remote's news.
    GitOutcome<std::optional<UpstreamState>> upstreamState() const;

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const;

    /// Pure parse of `git status --porcelain=v1 -z` output.
    static StatusMap parseStatus(const QByteArray &porcelainZ);
    /// Pure: every path `git status --porcelain=v1 -z` output names, a rename's old path
    /// included, without an untracked folder's trailing "/".
    static QStringList changedPaths(const QByteArray &porcelainZ);
    /// Pure parse of `git for-each-ref` output in the format getAllBranches() asks for.
    static BranchList parseBranches(const QByteArray &forEachRef);
    /// Pure mapping of one two-character status code.
    static FileStatus statusForCode(const QString &code);
    /// Pure cleanup of an origin URL for display (credentials dropped, trailing ".git" removed).
    static QString displayRemoteURL(const QString &raw);

protected:
    // What the diff and action halves share: the runs, the failures, the paths.
    /// An automatic run (see GitRunner); `extraEnv` is added to git's environment; at least 0,
    /// `maxOutputBytes` stops git once its output is longer (GitRunner::Options).
    GitResult git(const QStringList &args, bool mergeChannels = false, const QProcessEnvironment &extraEnv = {},
                  qint64 maxOutputBytes = -1) const;
    /// A run the user asked for: the one place where the program consent is consulted.
    GitResult userAction(const QStringList &args, bool mergeChannels = false) const;
    /// The failure of a run: `text` for the user (git's failure message when empty), the
    /// command, folder and git's output as detail; logged as an error. When the repository's
    /// programs were switched off for the run, the text says so first.
    GitFailure failure(const QStringList &args, const GitResult &result, const QString &text = {}) const;
    /// The failure for a git that did not start; nullopt when it started.
    std::optional<GitFailure> notStarted(const QStringList &args, const GitResult &result) const;
    std::optional<GitFailure> requireOpen() const;
    /// Whether the newest status read (see noteStatus()) had `rel` newly added to the index.
    /// A hint only, like knownRenames().
    bool statusSaidAdded(const QString &rel) const;
    /// Relative path for read-only use: outside the tree it falls back to the file name (logged).
    QString relativePath(const QString &file) const;
    /// Relative path for an operation that changes files: outside the tree it is refused.
    GitOutcome<QString> relativePathForChange(const QString &file, const QString &operation) const;
    /// Paths relative to the tree for add and commit, or why one of them is refused.
    GitOutcome<QStringList> relativePaths(const QStringList &files) const;

    QString m_path;
    GitLog m_log;
    ProgramConsent m_programConsent;
    /// What automatic runs read of the repository's configuration, kept until a file of it
    /// changes; copies of the repository share it.
    std::shared_ptr<GitConfigCache> m_configCache = std::make_shared<GitConfigCache>();
    /// What noteStatus() kept; copies of the repository share it.
    struct StatusNotes;
    std::shared_ptr<StatusNotes> m_statusNotes;
    /// Held by each of our runs that may take git's index lock (see Repository.cpp); shared
    /// by every Repository of the same working tree.
    std::shared_ptr<std::mutex> m_indexGate;
    bool m_isOpen = false;
    bool m_background = false;
    std::stop_token m_stop; ///< ends automatic reads (setStop())
};

// The halves are used through diff() and actions(); every caller of those needs them whole.
#include "Git/RepositoryActions.h"
#include "Git/RepositoryDiff.h"
