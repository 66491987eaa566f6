#pragma once

#include "Git/Repository.h"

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
/// Each operation runs git through GitRunner (argument lists, literal paths, no terminal
/// prompt, stdin closed, both pipes drained) as an action the user asked for, so hooks and
/// helpers run as in their terminal, on a worker thread; `done` is called on the thread
/// of `context` and never when `context` was destroyed first. Push and fetch never wait for a
/// credential: a remote that wants one fails with git's message.
class GitOperations {
public:
    using Done = std::function<void(const GitOperationResult &)>;

    /// Commits exactly `files` (absolute paths inside `repositoryPath`) as they are in the working
    /// tree, with `message` as one argument; changes staged for other paths stay staged and out
    /// of the commit. New files are staged first; a deleted file commits its removal; a staged
    /// rename whose new path is given is committed whole (its old path goes along). A path
    /// outside the repository or a failing `git add` stops before the commit runs. With no
    /// files, commits what is already staged. Hooks run as in the user's terminal.
    static void commit(const QString &repositoryPath, const QStringList &files, const QString &message,
                       QObject *context, Done done);
    /// `git push` with git's own configuration deciding what goes where.
    static void push(const QString &repositoryPath, QObject *context, Done done);
    /// `git fetch`; the working tree is neither merged nor rebased.
    static void fetch(const QString &repositoryPath, QObject *context, Done done);

    /// Stages `files` (absolute paths inside `repositoryPath`) in one `git add`, each path
    /// literal; a path outside the repository stops before git runs.
    static GitOperationResult addNow(const QString &repositoryPath, const QStringList &files);

    /// The synchronous forms of the three, for worker threads.
    static GitOperationResult commitNow(const QString &repositoryPath, const QStringList &files, const QString &message);
    static GitOperationResult pushNow(const QString &repositoryPath);
    static GitOperationResult fetchNow(const QString &repositoryPath);

    /// What a failed run reports: git's stdout and stderr joined, as UTF-8 ("Unknown error" when
    /// the bytes are not UTF-8); the start error when git did not start.
    static QString outputText(const GitResult &result);
};
