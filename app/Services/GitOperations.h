#pragma once

#include <Models/Repository.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

/// Outcome of one of the window's git operations.
struct GitOperationResult {
    bool ok = false;
    QString errorText;   ///< for a failure: git's own combined output, or why git could not run
};

/// The window's own git work: commit the chosen files, push, fetch.
///
/// Each operation runs git through GitRunner (argument lists, "--" before paths, no terminal
/// prompt, stdin closed, both pipes drained) on a worker thread; `done` is called on the thread
/// of `context` and never when `context` was destroyed first. Push and fetch never wait for a
/// credential: a remote that wants one fails with git's message.
class GitOperations {
public:
    using Done = std::function<void(const GitOperationResult &)>;

    /// Stages exactly `files` (absolute paths inside `repositoryPath`), then commits with
    /// `message` as one argument. A path outside the repository or a failing `git add` stops
    /// before the commit runs. With no files, commits what is already staged.
    static void commit(const QString &repositoryPath, const QStringList &files, const QString &message,
                       QObject *context, Done done);
    /// `git push` with git's own configuration deciding what goes where.
    static void push(const QString &repositoryPath, QObject *context, Done done);
    /// `git fetch`; the working tree is neither merged nor rebased.
    static void fetch(const QString &repositoryPath, QObject *context, Done done);

    /// Stages `files` (absolute paths inside `repositoryPath`), "--" before the paths; stops at
    /// the first path outside the repository or the first failing `git add`.
    static GitOperationResult addNow(const QString &repositoryPath, const QStringList &files);

    /// The synchronous forms of the three, for worker threads.
    static GitOperationResult commitNow(const QString &repositoryPath, const QStringList &files, const QString &message);
    static GitOperationResult pushNow(const QString &repositoryPath);
    static GitOperationResult fetchNow(const QString &repositoryPath);

    /// What a failed run reports: git's stdout and stderr joined, as UTF-8 ("Unknown error" when
    /// the bytes are not UTF-8); the start error when git did not start.
    static QString outputText(const GitResult &result);
};
