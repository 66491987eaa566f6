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
#include <optional>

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

/// Relative path -> status, as `git status` reports the working tree.
using StatusMap = QHash<QString, FileStatus>;

/// Where the checked-out branch stands against the branch it tracks.
struct UpstreamState {
    QString branch;   ///< the checked-out branch
    QString upstream; ///< its upstream, as "origin/main"
    int ahead = 0;    ///< commits on the branch that the upstream lacks
    int behind = 0;   ///< commits on the upstream that the branch lacks

    bool operator==(const UpstreamState &other) const = default;
};

/// The Git working tree of one opened folder, and the one owner of every git command the
/// application runs on it. Each operation runs git synchronously in `path()`; callers run it
/// off the UI thread (see Background). Nothing here throws: every operation answers with a
/// GitOutcome whose failure carries the user's text and git's detail.
///
/// Reads (status, diff, branches, listings) are automatic runs: the repository's own
/// command-valued configuration is switched off (GitRunner). What the user asks for (checkout,
/// commit, push, fetch, stage, rename, delete, revert) runs as in their own terminal, hooks and
/// helpers included. Every path handed to git is literal.
class Repository {
public:
    /// `log` receives the notes and failures of every operation (none when empty).
    explicit Repository(const QString &path, GitLog log = {});

    QString path() const { return m_path; }
    bool isOpen() const { return m_isOpen; }
    const GitLog &log() const { return m_log; }

    /// Marks later runs as background (GIT_OPTIONAL_LOCKS=0).
    void setBackground(bool background) { m_background = background; }

    /// Checks that the folder lies in a Git working tree and makes `path()` that tree's top
    /// level (a sub-folder opens the whole tree; the change is logged). A path that already
    /// is the top level, maybe through a symbolic link, is kept as given. Fails with "The
    /// folder is not a Git repository." when it is no working tree, with advice naming the
    /// command that allows it when git refuses a folder owned by another user, and with git's
    /// start error when git cannot start. Every other operation needs an open repository
    /// ("The repository is not open." otherwise).
    GitOutcome<> open();
    /// The checked-out branch; "HEAD" when HEAD is detached.
    GitOutcome<QString> getCurrentBranch() const;
    GitOutcome<BranchList> getAllBranches() const;
    /// Creates the local branch tracking `remoteBranch` ("origin/topic") and switches to it;
    /// returns the new branch's name. Never detaches HEAD. Fails with git's reason.
    GitOutcome<QString> trackRemoteBranch(const QString &remoteBranch);
    /// Checks out the local branch `name`, carrying the working tree's changes along as git
    /// does, and returns the changed paths it carried (relative, sorted; empty when the tree
    /// was clean). Refused before git runs when a changed path differs between HEAD and
    /// `name`: git would then overwrite the change, or take it in silently so that switching
    /// back undoes it (a staged deletion of a file the other branch lacks comes back).
    GitOutcome<QStringList> switchToBranch(const QString &name);
    GitOutcome<> createBranch(const QString &name);
    /// Relative path -> status, from `git status --porcelain=v1 -z`; renames keyed by the new path,
    /// an untracked folder by its path with a trailing "/", a submodule by its own path. Paths
    /// that are not UTF-8 are kept byte for byte (see FileName). A failing git status fails
    /// (an empty map would read as "nothing changed").
    GitOutcome<StatusMap> getStatus() const;
    /// getStatus() for a folder not yet opened, so a load can read it beside open(); the
    /// paths are relative to the top level of the working tree `folder` lies in.
    static GitOutcome<StatusMap> readStatus(const QString &folder);
    /// The uncommitted changes of one file (absolute path): everything since the last commit,
    /// staged or not (against the empty tree before the first commit). A staged rename shows
    /// against its old path, a deleted file its removal, a binary file is flagged, a conflicted
    /// file is the working file with its markers against HEAD (with a notice); lines that are
    /// not UTF-8 are read as Latin-1 (with a notice). An untracked file gets a synthetic
    /// all-added diff, read only when it is a regular file within the read cap (else a notice
    /// says why nothing is shown). No diff driver or text conversion of the repository runs.
    /// Fails with git's message when `git diff` fails.
    GitOutcome<FileDiff> getDiff(const QString &file) const;
    /// Restores each file from HEAD, in order; stops at the first failure (earlier files stay
    /// reverted). A file HEAD does not have goes away: it is unstaged and removed from disk
    /// (never through a symbolic link). Reverting the new path of a staged rename restores
    /// its old path too. A path outside the working tree is refused.
    GitOutcome<> revert(const QStringList &files);
    /// Whether the last commit has `file`; false before the first commit.
    GitOutcome<bool> isInHead(const QString &file) const;
    /// Renames within the working tree: "git mv" for a tracked file, a plain move for an
    /// untracked one (never over an existing file). Paths outside the tree are refused.
    GitOutcome<> moveFile(const QString &from, const QString &to);
    /// Deletes one file: one git tracks through "git rm" (the removal is staged; git's refusal,
    /// e.g. for local changes, is the failure), any other one from disk, for good. A symbolic
    /// link is removed itself, never what it points to; a path that passes through a linked
    /// folder, and a folder, are refused. Paths outside the working tree are refused.
    GitOutcome<> removeFile(const QString &file);
    /// Whether git tracks `file` (it has an entry in the index).
    GitOutcome<bool> isTracked(const QString &file) const;
    /// The origin's address for display, or nullopt (not open, no origin, git failed).
    std::optional<QString> getRemoteURL() const;
    /// The working tree's user.name; "" when it has none. Fails only when git cannot start.
    GitOutcome<QString> userName() const;

    /// Stages `files` (absolute paths inside the working tree) in one `git add`, each path
    /// literal; a path outside the repository stops before git runs. Nothing to stage succeeds.
    GitOutcome<> add(const QStringList &files);
    /// Commits exactly `files` (absolute paths inside the working tree) as they are on disk,
    /// with `message` as one argument; changes staged for other paths stay staged and out of
    /// the commit. New files are staged first; a deleted file commits its removal; a staged
    /// rename whose new path is given is committed whole (its old path goes along). A path
    /// outside the repository or a failing `git add` stops before the commit runs. With no
    /// files, commits what is already staged. The failure text is git's own output.
    GitOutcome<> commit(const QStringList &files, const QString &message);
    /// `git push` with git's own configuration deciding what goes where. Never waits for a
    /// credential: a remote that wants one fails with git's message. A push the remote
    /// rejects because it has commits the branch lacks fails with our own explanation
    /// (rejectedPushText()); git's output stays in the detail.
    GitOutcome<> push();
    /// `git fetch`; the working tree is neither merged nor rebased.
    GitOutcome<> fetch();
    /// The checked-out branch against its upstream; nullopt when it has none (or HEAD is
    /// detached). Reads local refs only: fetch() first for the remote's news.
    GitOutcome<std::optional<UpstreamState>> upstreamState() const;

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const;

    /// Pure parse of `git status --porcelain=v1 -z` output.
    static QHash<QString, FileStatus> parseStatus(const QByteArray &porcelainZ);
    /// Pure: every path `git status --porcelain=v1 -z` output names, a rename's old path
    /// included, without an untracked folder's trailing "/".
    static QStringList changedPaths(const QByteArray &porcelainZ);
    /// Pure: whether a failed push's output says the remote has commits the branch lacks.
    static bool pushRejectedAsBehind(const QString &gitOutput);
    /// What the user is told when the remote refused a push for commits the branch lacks.
    static QString rejectedPushText(const QString &branch);
    /// "a, b and 4 more": the first `shown` of `paths`, for a message.
    static QString pathListText(const QStringList &paths, qsizetype shown);
    /// What the user is told when switching to `branch` would undo the changes of `paths`.
    static QString blockedSwitchText(const QString &branch, const QStringList &paths);
    /// Pure parse of `git for-each-ref` output in the format getAllBranches() asks for.
    static BranchList parseBranches(const QByteArray &forEachRef);
    /// Pure conversion of git's diff output: lines that are not UTF-8 become Latin-1, a
    /// "Binary files ... differ" line sets isBinary.
    static FileDiff fileDiffFrom(const QByteArray &gitOutput);
    /// Pure mapping of one two-character status code.
    static FileStatus statusForCode(const QString &code);
    /// Pure cleanup of an origin URL for display (credentials dropped, trailing ".git" removed).
    static QString displayRemoteURL(const QString &raw);

private:
    /// One entry of the last commit's tree, as `git ls-tree` names it.
    struct HeadEntry {
        QByteArray mode;
        QByteArray type;
        QByteArray object;
        QString path;
    };
    /// An automatic run (see GitRunner); `extraEnv` is added to git's environment.
    GitResult git(const QStringList &args, bool mergeChannels = false, const QProcessEnvironment &extraEnv = {}) const;
    /// A run the user asked for: git behaves as in their own terminal.
    GitResult userAction(const QStringList &args, bool mergeChannels = false) const;
    /// The failure of a run: `text` for the user (git's failure message when empty), the
    /// command, folder and git's output as detail; logged as an error.
    GitFailure failure(const QStringList &args, const GitResult &result, const QString &text = {}) const;
    /// The failure for a git that did not start; nullopt when it started.
    std::optional<GitFailure> notStarted(const QStringList &args, const GitResult &result) const;
    std::optional<GitFailure> requireOpen() const;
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
    /// The last commit's entry for the old path of a rename staged to `rel`, if there is one.
    std::optional<HeadEntry> renameSource(const QString &rel) const;
    FileDiff untrackedDiff(const QString &file, const QString &rel) const;
    static QString latin1Notice();
    /// Relative path for read-only use: outside the tree it falls back to the file name (logged).
    QString relativePath(const QString &file) const;
    /// Relative path for an operation that changes files: outside the tree it is refused.
    GitOutcome<QString> relativePathForChange(const QString &file, const QString &operation) const;
    /// Paths relative to the tree for add and commit, or why one of them is refused.
    GitOutcome<QStringList> relativePaths(const QStringList &files) const;
    /// The old paths of the staged renames whose new path is in `paths`.
    GitOutcome<QStringList> renameSources(const QStringList &paths) const;

    QString m_path;
    GitLog m_log;
    /// What automatic runs read of the repository's configuration, kept until a file of it
    /// changes; copies of the repository share it.
    std::shared_ptr<GitConfigCache> m_configCache = std::make_shared<GitConfigCache>();
    bool m_isOpen = false;
    bool m_background = false;
};
