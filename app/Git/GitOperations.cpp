#include "GitOperations.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Every run here is one the user asked for: git behaves as in their terminal, hooks included.
// One stream for both outputs, so the alert shows git's lines in the order git wrote them.
GitResult runUserAction(const QString &directory, const QStringList &args)
{
    GitRunner::Options options;
    options.mergeChannels = true;
    options.userAction = true;
    return GitRunner::run(directory, args, options);
}

/// The paths in a file for --pathspec-from-file, so any number of them fits one git run.
class PathspecFile {
public:
    explicit PathspecFile(const QStringList &paths)
    {
        if (!m_file.open())
            return;
        QByteArray bytes;
        for (const QString &path : paths)
            bytes += path.toUtf8() + '\0';
        m_ok = m_file.write(bytes) == bytes.size() && m_file.flush();
    }
    bool ok() const { return m_ok; }
    QString error() const { return QStringLiteral("The list of paths could not be written: ") + m_file.errorString(); }
    QStringList args() const
    {
        return {QStringLiteral("--pathspec-from-file=") + m_file.fileName(), QStringLiteral("--pathspec-file-nul")};
    }

private:
    QTemporaryFile m_file;
    bool m_ok = false;
};

/// Paths relative to the repository, or why one of them is refused.
std::optional<QStringList> relativePaths(const Repository &repository, const QStringList &files, QString *error)
{
    QStringList relative;
    for (const QString &file : files) {
        const std::optional<QString> rel = repository.relativePathInside(file);
        if (!rel || rel->isEmpty()) {
            *error = QStringLiteral("%1 is not inside the repository %2").arg(file, repository.path());
            return std::nullopt;
        }
        relative.append(*rel);
    }
    return relative;
}

/// The old paths of the staged renames whose new path is in `paths`: a rename is committed
/// whole, or the commit would hold a copy and leave the removal staged.
std::optional<QStringList> renameSources(const QString &root, const QStringList &paths, QString *error)
{
    // The index against HEAD only (the working tree is not scanned); an automatic read.
    const QStringList args{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-status"),
                           QStringLiteral("-z"), QStringLiteral("-M"), QStringLiteral("--no-ext-diff"),
                           QStringLiteral("--no-textconv")};
    const GitResult staged = GitRunner::run(root, args);
    if (!staged.ok()) {
        *error = GitRunner::failureMessage(QStringLiteral("git diff --cached"), root, staged);
        return std::nullopt;
    }
    const QSet<QString> chosen(paths.begin(), paths.end());
    QStringList sources;
    // "R<score>\0old\0new\0" for a rename, "<letter>\0path\0" for everything else.
    const QList<QByteArray> fields = staged.out.split('\0');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArray &status = fields.at(i);
        if (status.isEmpty())
            continue;
        if ((status.startsWith('R') || status.startsWith('C')) && i + 2 < fields.size()) {
            const QString from = QString::fromUtf8(fields.at(i + 1));
            const QString to = QString::fromUtf8(fields.at(i + 2));
            if (status.startsWith('R') && chosen.contains(to) && !chosen.contains(from))
                sources.append(from);
            i += 2;
        } else {
            ++i;
        }
    }
    return sources;
}

GitOperationResult fromRun(const GitResult &run)
{
    if (run.ok())
        return {true, {}};
    return {false, GitOperations::outputText(run)};
}

void runAsync(QObject *context, std::function<GitOperationResult()> work, GitOperations::Done done)
{
    // The watcher lives with the context: when the window goes first, nobody is called back.
    auto *watcher = new QFutureWatcher<GitOperationResult>(context);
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
    QString text = decoder.decode(result.out + result.err);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

GitOperationResult GitOperations::addNow(const QString &repositoryPath, const QStringList &files)
{
    const Repository repository(repositoryPath);
    QString error;
    const std::optional<QStringList> relative = relativePaths(repository, files, &error);
    if (!relative)
        return {false, error};
    if (relative->isEmpty())
        return {true, {}};
    const PathspecFile pathspec(*relative);
    if (!pathspec.ok())
        return {false, pathspec.error()};
    return fromRun(runUserAction(repository.path(), QStringList{QStringLiteral("add")} + pathspec.args()));
}

GitOperationResult GitOperations::commitNow(const QString &repositoryPath, const QStringList &files,
                                            const QString &message)
{
    const Repository repository(repositoryPath);
    const QString root = repository.path();
    if (files.isEmpty())
        return fromRun(runUserAction(root, {QStringLiteral("commit"), QStringLiteral("-m"), message}));

    QString error;
    const std::optional<QStringList> relative = relativePaths(repository, files, &error);
    if (!relative)
        return {false, error};

    // A commit with paths takes those paths as they are in the working tree and leaves every
    // other staged change staged, but it only knows paths git already tracks: new files are
    // added first. A deleted file is no longer on disk and needs no add.
    QStringList onDisk;
    for (qsizetype i = 0; i < relative->size(); ++i) {
        const QFileInfo info(files.at(i));
        if (info.exists() || info.isSymLink())
            onDisk.append(files.at(i));
    }
    const GitOperationResult added = addNow(root, onDisk);
    if (!added.ok)
        return added;

    const std::optional<QStringList> sources = renameSources(root, *relative, &error);
    if (!sources)
        return {false, error};
    const PathspecFile pathspec(*relative + *sources);
    if (!pathspec.ok())
        return {false, pathspec.error()};
    return fromRun(runUserAction(root, QStringList{QStringLiteral("commit"), QStringLiteral("--only"),
                                                   QStringLiteral("-m"), message}
                                           + pathspec.args()));
}

GitOperationResult GitOperations::pushNow(const QString &repositoryPath)
{
    return fromRun(runUserAction(repositoryPath, {QStringLiteral("push")}));
}

GitOperationResult GitOperations::fetchNow(const QString &repositoryPath)
{
    return fromRun(runUserAction(repositoryPath, {QStringLiteral("fetch")}));
}

void GitOperations::commit(const QString &repositoryPath, const QStringList &files, const QString &message,
                           QObject *context, Done done)
{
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
