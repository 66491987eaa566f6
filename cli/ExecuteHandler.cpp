/*
 * Drives an execution engine from a spec path to its outcome, as one blocking call. executeSpec
 * checks the path, picks the root folder, then runs a local event loop while the engine works. The
 * engine receives this object as its transport: it asks for a reply through send(), which queues
 * the request and hands the gathered text, or the error text, to the callback it was given. Log
 * entries are printed as they arrive, and once the loop ends the outcome either returns normally
 * or becomes a ToolError.
 */
#include "ExecuteHandler.h"

#include "OutputHandler.h"
#include "SimpleAnthropicClient.h"
#include "ToolError.h"

#include <Execution/SpecExecutionEngine.h>
#include <Platform/Clock.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

ExecuteHandler::ExecuteHandler(SimpleAnthropicClient &client, const GlobalOptions &options, OutputHandler &output)
    : m_client(client)
    , m_options(options)
    , m_output(output)
{
}

QString ExecuteHandler::repositoryFor(const QString &specPath, const QString &currentFolder)
{
    // The walk starts in the folder that holds the spec: for /a/b/specs/x.md it tries /a/b/specs,
    // then /a/b, /a and /.
    QDir folder = QFileInfo(specPath).absoluteDir();
    while (true) {
        // Existence is enough here, because in a Git worktree or submodule ".git" is a file, not a
        // folder.
        if (QFileInfo::exists(folder.filePath(QStringLiteral(".git"))))
            return folder.absolutePath();
        // cdUp() fails at the file system root, which is what ends the loop when no folder
        // matched.
        if (!folder.cdUp())
            return QDir(currentFolder).absolutePath();
    }
}

void ExecuteHandler::send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done)
{
    // The client reads its stream in a loop of its own; start it from the event loop so the
    // engine is never called back from inside send().
    auto cancelled = m_roundCancelled = std::make_shared<bool>(false);
    // send() has returned by the time this runs, so the request and the callback are held by
    // value. The flag is shared, not copied, so a later cancel() still reaches this round.
    QTimer::singleShot(0, [this, request, done = std::move(done), cancelled] {
        // A round cancelled while still queued sends no request at all.
        if (*cancelled)
            return;
        QList<Message> messages;
        for (const ExecutionRequest::Message &m : request.messages)
            messages.append({m.role, m.content});
        // The client keeps both settings between calls, so each request sets its own before
        // sending.
        m_client.setSystemPrompt(request.system);
        m_client.setMaxTokens(int(request.maxTokens));
        ExecutionReply reply;
        try {
            QString text;
            m_client.sendMessage(messages, [&text](const StreamEvent &event) {
                if (const auto piece = event.text())
                    text += *piece;
            });
            // Reached only when sendMessage returns normally; if it throws, the pieces gathered so
            // far are dropped and the reply carries just the error.
            reply.text = text;
        } catch (const ToolError &error) {
            reply.error = error.description();
        }
        // Checked a second time because sendMessage runs an event loop, in which cancel() can be
        // called after the first check.
        if (!*cancelled)
            done(reply);
    });
}

void ExecuteHandler::cancel()
{
    // Null until the first send(). Each send() makes a new flag, so cancelling affects the latest
    // round and leaves the flags of earlier ones alone.
    if (m_roundCancelled)
        *m_roundCancelled = true;
}

void ExecuteHandler::executeSpec(const QString &specPath)
{
    const QFileInfo spec(specPath);
    if (!spec.exists())
        throw ToolError(QStringLiteral("Spec file not found: ") + specPath);
    // A named pipe or a device would be waited on or read without end.
    if (!spec.isFile())
        throw ToolError(QStringLiteral("Spec file is not a regular file: ") + specPath);
    const QString root = repositoryFor(specPath, QDir::currentPath());
    if (m_options.dangerouslySkipPermissions)
        m_output.showWarning(skipPermissionsWarning());
    m_output.showInfo(QStringLiteral("Executing %1 in %2").arg(QFileInfo(specPath).fileName(), root));

    SpecExecutionEngine engine(*this, Clock::system(), [this] { return m_options.model; });
    // Connected without a context object, so the lambda stays attached until the engine, a local
    // of this method, is destroyed.
    QObject::connect(&engine, &SpecExecutionEngine::logAppended, [this](const ExecutionLogEntry &entry) {
        using T = ExecutionLogEntry::LogType;
        switch (entry.type) {
        case T::fileOperation:
            m_output.showNotice(entry.message);
            break;
        case T::warning:
        case T::error:
            m_output.showWarning(entry.details ? entry.message + QStringLiteral(" (") + *entry.details + QLatin1Char(')')
                                               : entry.message);
            break;
        case T::apiResponse:
            // Outside verbose mode these entries are dropped; without this case they would fall to
            // the default and be shown.
            if (m_options.verbose)
                m_output.showInfo(entry.message);
            break;
        default:
            m_output.showInfo(entry.message);
        }
    });
    std::optional<SpecExecutionEngine::Outcome> outcome;
    QEventLoop loop;
    QObject::connect(&engine, &SpecExecutionEngine::finished, &loop, [&](const SpecExecutionEngine::Outcome &o) {
        // Stored before the loop is told to quit, since the code after exec() dereferences it.
        outcome = o;
        loop.quit();
    });
    engine.start(QFileInfo(specPath).absoluteFilePath(), root);
    loop.exec();

    // Listed before the outcome is examined, so the throwing cases below also leave the user with
    // the list of files written.
    const QStringList files = engine.modifiedFiles();
    m_output.showNotice(QStringLiteral("Files written: %1").arg(files.size()));
    // The engine names files by their real location, so compare against the real root.
    const QDir realRoot(QFileInfo(root).canonicalFilePath());
    // Names a reply chose: shown as every name is, whatever the output format and wherever it
    // goes (a terminal, a pipe, a log), so none reorders the line it is on.
    for (const QString &file : files)
        m_output.showNotice(QStringLiteral("  ") + FileName::display(realRoot.relativeFilePath(file)));

    using Kind = SpecExecutionEngine::Outcome::Kind;
    switch (outcome->kind) {
    case Kind::completed:
        m_output.showInfo(engine.roundTrips() == 1
                              ? QStringLiteral("Execution completed after 1 round trip")
                              : QStringLiteral("Execution completed after %1 round trips").arg(engine.roundTrips()));
        return;
    case Kind::failed:
        throw ToolError(outcome->error);
    case Kind::roundLimit:
        throw ToolError(QStringLiteral("Execution stopped at its limit of %1 round trips without a reply declaring the "
                                       "task complete")
                            .arg(SpecExecutionEngine::kMaxRounds));
    case Kind::cancelled:
        throw ToolError(QStringLiteral("Execution cancelled"));
    }
}
