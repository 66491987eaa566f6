#pragma once

#include "Models/DiffLine.h"
#include "Models/FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

/// Result of one git run: exit status and both streams, read while git ran.
struct GitResult {
    int exitCode = -1;
    bool started = false;     ///< false when git could not be started at all
    QByteArray out;
    QByteArray err;
    QString startError;       ///< why it could not start
    bool stopped = false;     ///< the caller stopped git before it finished

    bool ok() const { return started && exitCode == 0; }
};

/// The one way the application starts git: an argument list (paths after "--"),
/// LC_ALL=C.UTF-8, GIT_TERMINAL_PROMPT=0, GIT_LITERAL_PATHSPECS=1 (a path is never read as
/// pathspec magic), standard input closed, both pipes drained while the child runs.
/// Synchronous: call it off the UI thread.
///
/// A run is automatic unless the caller says the user asked for it. An automatic run first
/// reads the repository's configuration (which runs nothing) and switches off every program
/// that configuration, the repository's hooks or its submodules could make git start; a
/// user-asked run (commit, push, fetch, checkout, stage, rename, delete) behaves as git does
/// in the user's own terminal, hooks and helpers included.
class GitRunner {
public:
    struct Options {
        bool background = false;            ///< adds GIT_OPTIONAL_LOCKS=0 (watcher-driven refreshes)
        QProcessEnvironment extraEnv;       ///< added to the child's environment (secrets go here, never in args)
        int timeoutMs = -1;                 ///< -1: wait as long as git runs; on timeout git is killed
        bool mergeChannels = false;         ///< standard error interleaved into `out` (`err` stays empty)
        bool userAction = false;            ///< true only for what the user asked for: the repository's programs may run
        /// Asked about ten times a second while git runs; true stops git, and the result then
        /// has exit code -1 and `stopped` set.
        std::function<bool()> shouldStop;
        /// Each piece of standard error as it arrives (git's progress goes there); `err`
        /// still receives all of it.
        std::function<void(const QByteArray &)> onStandardError;
    };

    /// One configuration value given to git on top of every file it reads.
    struct ConfigOverride {
        QString key;
        QString value;
        bool operator==(const ConfigOverride &) const = default;
    };

    /// Runs git in `workingDirectory` with `args`. When an automatic run cannot read the
    /// repository's configuration, git is not run and the result carries the reason.
    static GitResult run(const QString &workingDirectory, const QStringList &args, const Options &options);
    static GitResult run(const QString &workingDirectory, const QStringList &args);

    /// What an automatic run sets, from `git config --list -z --show-scope --includes` output.
    /// nullopt (with `error` set) when the repository names a program in a way that cannot be
    /// switched off safely, e.g. a driver name that is not UTF-8.
    static std::optional<QList<ConfigOverride>> automaticOverrides(const QByteArray &scopedConfigListZ,
                                                                   QString *error = nullptr);

    /// The git executable (default /usr/bin/git; tests may point it elsewhere).
    static QString executable();
    static void setExecutable(const QString &path);

    /// "<what> failed in <dir>: <git's message>" (or why git could not start) — the one
    /// builder of failure texts. `what` names the command, e.g. "git status".
    static QString failureMessage(const QString &what, const QString &workingDirectory, const GitResult &result);
};

/// Failure of a Repository operation.
class RepositoryError : public std::exception {
public:
    enum class Kind { gitError, notOpen, invalidPath, unsafeOwnership };

    static RepositoryError gitError(QString text) { return RepositoryError(Kind::gitError, std::move(text)); }
    /// Git refused a repository owned by another user; `text` says why and how to allow it.
    static RepositoryError unsafeOwnership(QString text)
    {
        return RepositoryError(Kind::unsafeOwnership, std::move(text));
    }
    static RepositoryError notOpen() { return RepositoryError(Kind::notOpen, {}); }
    static RepositoryError invalidPath() { return RepositoryError(Kind::invalidPath, {}); }

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }            ///< git's text for gitError and unsafeOwnership
    QString localizedDescription() const;              ///< what the user is shown
    const char *what() const noexcept override;

private:
    RepositoryError(Kind kind, QString text);
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};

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

/// The Git working tree of one opened folder. Every operation runs git synchronously
/// in `path()`; callers run it off the UI thread. Throws RepositoryError.
class Repository {
public:
    explicit Repository(const QString &path);

    QString path() const { return m_path; }
    bool isOpen() const { return m_isOpen; }

    /// Marks later runs as background (GIT_OPTIONAL_LOCKS=0).
    void setBackground(bool background) { m_background = background; }

    /// Checks that the folder lies in a Git working tree and makes `path()` that tree's top
    /// level (a sub-folder opens the whole tree; the change is logged). A path that already
    /// is the top level, maybe through a symbolic link, is kept as given. Throws invalidPath
    /// when it is no working tree, unsafeOwnership when git refuses a folder owned by another
    /// user (the text names the command that allows it), gitError when git cannot start.
    void open();
    /// The checked-out branch; "HEAD" when HEAD is detached.
    QString getCurrentBranch();
    BranchList getAllBranches();
    /// Creates the local branch tracking `remoteBranch` ("origin/topic") and switches to it;
    /// returns the new branch's name. Never detaches HEAD. Throws gitError with git's reason.
    QString trackRemoteBranch(const QString &remoteBranch);
    void switchToBranch(const QString &name);
    void createBranch(const QString &name);
    /// Relative path -> status, from `git status --porcelain=v1 -z`; renames keyed by the new path,
    /// an untracked folder by its path with a trailing "/", a submodule by its own path. Paths
    /// that are not UTF-8 are kept byte for byte (see FileName). A failing git status throws gitError.
    QHash<QString, FileStatus> getStatus();
    /// The uncommitted changes of one file (absolute path): everything since the last commit,
    /// staged or not (against the empty tree before the first commit). A staged rename shows
    /// against its old path, a deleted file its removal, a binary file is flagged, a conflicted
    /// file is the working file with its markers against HEAD (with a notice); lines that are
    /// not UTF-8 are read as Latin-1 (with a notice). An untracked file gets a synthetic
    /// all-added diff, read only when it is a regular file within the read cap (else a notice
    /// says why nothing is shown). No diff driver or text conversion of the repository runs.
    /// Throws gitError with git's message when `git diff` fails.
    FileDiff getDiff(const QString &file);
    /// Restores each file from HEAD, in order; stops at the first failure (earlier files stay
    /// reverted). A path outside the working tree is refused with a gitError.
    void revert(const QStringList &files);
    /// Renames within the working tree: "git mv" for a tracked file, a plain move for an
    /// untracked one (never over an existing file). Paths outside the tree are refused.
    void moveFile(const QString &from, const QString &to);
    /// Deletes one file: one git tracks through "git rm" (the removal is staged; git's refusal,
    /// e.g. for local changes, comes back as gitError), any other one from disk, for good. A
    /// symbolic link is removed itself, never what it points to; a path that passes through a
    /// linked folder, and a folder, are refused. Paths outside the working tree are refused.
    void removeFile(const QString &file);
    /// Whether git tracks `file` (it has an entry in the index). Throws gitError when git fails.
    bool isTracked(const QString &file);
    /// The origin's address for display, or nullopt (not open, no origin, git failed). Never throws.
    std::optional<QString> getRemoteURL();

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const;

    /// Pure parse of `git status --porcelain=v1 -z` output.
    static QHash<QString, FileStatus> parseStatus(const QByteArray &porcelainZ);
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
    GitResult git(const QStringList &args, bool mergeChannels = false) const;
    /// Runs git and turns a failure to start into a gitError (the launch error).
    GitResult gitOrThrow(const QStringList &args, bool mergeChannels = false) const;
    /// As gitOrThrow, for what the user asked for: git behaves as in their own terminal.
    GitResult userActionOrThrow(const QStringList &args, bool mergeChannels = false) const;
    void requireOpen() const;
    /// Output of one `git diff`; exit status 0 or 1, else gitError.
    QByteArray runDiff(const QStringList &args) const;
    /// The old path of a rename staged to `rel`, if there is one.
    std::optional<QString> renameSource(const QString &rel) const;
    FileDiff untrackedDiff(const QString &file, const QString &rel) const;
    static QString latin1Notice();
    /// Relative path for read-only use: outside the tree it falls back to the file name (logged).
    QString relativePath(const QString &file) const;
    /// Relative path for an operation that changes files: outside the tree it throws gitError.
    QString relativePathForChange(const QString &file, const QString &operation) const;

    QString m_path;
    bool m_isOpen = false;
    bool m_background = false;
};
