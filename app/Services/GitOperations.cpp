/*
 * Runs git add, commit, push and fetch, each as a blocking function that returns success or git's
 * error text. The asynchronous forms copy their arguments into a task for a worker thread and
 * deliver the result through a future watcher on the context object's thread.
 */
#include "GitOperations.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Enough paths per `git add` to keep a large selection fast, few enough to stay far below
// the system's argument-length limit.
constexpr int kPathsPerAdd = 200;

// One stream for both outputs, so the alert shows git's lines in the order git wrote them.
GitResult runMerged(const QString &directory, const QStringList &args)
{
    GitRunner::Options options;
    options.mergeChannels = true;
    return GitRunner::run(directory, args, options);
}

// A successful run drops git's output; only a failure carries text.
GitOperationResult fromRun(const GitResult &run)
{
    if (run.ok())
        return {true, {}};
    return {false, GitOperations::outputText(run)};
}

// Call it on the thread of `context`, since the watcher becomes its child. Destroying the context
// drops the callback but does not stop git.
void runAsync(QObject *context, std::function<GitOperationResult()> work, GitOperations::Done done)
{
    // The watcher lives with the context: when the window goes first, nobody is called back.
    auto *watcher = new QFutureWatcher<GitOperationResult>(context);
    // Connected before setFuture(), so that work finishing at once cannot be missed.
    QObject::connect(watcher, &QFutureWatcher<GitOperationResult>::finished, context,
                     [watcher, done = std::move(done)] {
                         const GitOperationResult result = watcher->result();
                         watcher->deleteLater();
                         if (done)
                             done(result);
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace

QString GitOperations::outputText(const GitResult &result)
{
    if (!result.started)
        return result.startError.isEmpty() ? QStringLiteral("git could not be started") : result.startError;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Storing into a QString does the decoding, so hasError() is meaningful only after this line.
    QString text = decoder.decode(result.out + result.err);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

GitOperationResult GitOperations::addNow(const QString &repositoryPath, const QStringList &files)
{
    const Repository repository(repositoryPath);
    QStringList relative;
    // Every path is checked before git runs, so one path outside leaves the index untouched. An
    // empty relative path is refused too.
    for (const QString &file : files) {
        const std::optional<QString> rel = repository.relativePathInside(file);
        if (!rel || rel->isEmpty())
            return {false, QStringLiteral("%1 is not inside the repository %2").arg(file, repository.path())};
        relative.append(*rel);
    }
    // 450 files make runs of 200, 200 and 50. If the last one fails, the first 400 files stay
    // staged.
    for (int start = 0; start < relative.size(); start += kPathsPerAdd) {
        QStringList args{QStringLiteral("add"), QStringLiteral("--")};
        args += relative.mid(start, kPathsPerAdd);
        const GitResult added = runMerged(repository.path(), args);
        if (!added.ok())
            return fromRun(added);
    }
    return {true, {}};
}

GitOperationResult GitOperations::commitNow(const QString &repositoryPath, const QStringList &files,
                                            const QString &message)
{
    // The index must be complete before the commit, which names no paths and records what is
    // staged.
    const GitOperationResult added = addNow(repositoryPath, files);
    if (!added.ok)
        return added;
    return fromRun(runMerged(Repository(repositoryPath).path(), {QStringLiteral("commit"), QStringLiteral("-m"), message}));
}

GitOperationResult GitOperations::pushNow(const QString &repositoryPath)
{
    return fromRun(runMerged(repositoryPath, {QStringLiteral("push")}));
}

GitOperationResult GitOperations::fetchNow(const QString &repositoryPath)
{
    return fromRun(runMerged(repositoryPath, {QStringLiteral("fetch")}));
}

void GitOperations::commit(const QString &repositoryPath, const QStringList &files, const QString &message,
                           QObject *context, Done done)
{
    // Captured by value, because the caller's strings may be gone before the worker runs.
    runAsync(context, [=] { return commitNow(repositoryPath, files, message); }, std::move(done));
}

void GitOperations::push(const QString &repositoryPath, QObject *context, Done done)
{
    runAsync(context, [=] { return pushNow(repositoryPath); }, std::move(done));
}

void GitOperations::fetch(const QString &repositoryPath, QObject *context, Done done)
{
    runAsync(context, [=] { return fetchNow(repositoryPath); }, std::move(done));
}
