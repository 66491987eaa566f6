#pragma once

#include "FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

/// Result of one git run: exit status and both streams, read while git ran.
struct GitResult {
    int exitCode = -1;
    bool started = false;     ///< false when git could not be started at all
    QByteArray out;
    QByteArray err;
    QString startError;       ///< why it could not start

    bool ok() const { return started && exitCode == 0; }
};

/// The one way the application starts git: an argument list (paths after "--"),
/// LC_ALL=C.UTF-8, GIT_TERMINAL_PROMPT=0, standard input closed, both pipes drained
/// while the child runs. Synchronous: call it off the UI thread.
class GitRunner {
public:
    struct Options {
        bool background = false;            ///< adds GIT_OPTIONAL_LOCKS=0 (watcher-driven refreshes)
        QProcessEnvironment extraEnv;       ///< added to the child's environment (secrets go here, never in args)
        int timeoutMs = -1;                 ///< -1: wait as long as git runs; on timeout git is killed
        bool mergeChannels = false;         ///< standard error interleaved into `out` (`err` stays empty)
    };

    /// Runs git in `workingDirectory` with `args`.
    static GitResult run(const QString &workingDirectory, const QStringList &args, const Options &options);
    static GitResult run(const QString &workingDirectory, const QStringList &args);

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
    enum class Kind { gitError, notOpen, invalidPath };

    static RepositoryError gitError(QString text) { return RepositoryError(Kind::gitError, std::move(text)); }
    static RepositoryError notOpen() { return RepositoryError(Kind::notOpen, {}); }
    static RepositoryError invalidPath() { return RepositoryError(Kind::invalidPath, {}); }

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }            ///< git's text for gitError
    QString localizedDescription() const;              ///< what the user is shown
    const char *what() const noexcept override;

private:
    RepositoryError(Kind kind, QString text);
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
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

    void open();
    QString getCurrentBranch();
    QStringList getAllBranches();
    void switchToBranch(const QString &name);
    void createBranch(const QString &name);
    /// Relative path -> status, from `git status --porcelain=v1 -z`; renames keyed by the new path.
    QHash<QString, FileStatus> getStatus();
    /// Unified diff text for an absolute file path (a synthetic all-added diff for an untracked file).
    QString getDiff(const QString &file);
    void revert(const QStringList &files);
    void moveFile(const QString &from, const QString &to);
    void removeFile(const QString &file);
    std::optional<QString> getRemoteURL();

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const;

    /// Pure parse of `git status --porcelain=v1 -z` output.
    static QHash<QString, FileStatus> parseStatus(const QByteArray &porcelainZ);
    /// Pure mapping of one two-character status code.
    static FileStatus statusForCode(const QString &code);
    /// Pure cleanup of an origin URL for display (credentials dropped, trailing ".git" removed).
    static QString displayRemoteURL(const QString &raw);

private:
    GitResult git(const QStringList &args, bool mergeChannels = false) const;
    /// Runs git and turns a failure to start into a gitError (the launch error).
    GitResult gitOrThrow(const QStringList &args, bool mergeChannels = false) const;
    void requireOpen() const;
    /// Relative path for read-only use: outside the tree it falls back to the file name (logged).
    QString relativePath(const QString &file) const;
    /// Relative path for an operation that changes files: outside the tree it throws gitError.
    QString relativePathForChange(const QString &file, const QString &operation) const;

    QString m_path;
    bool m_isOpen = false;
    bool m_background = false;
};
