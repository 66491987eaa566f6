/*
 * A spec run is a chain of callbacks: start() has the spec read on a worker, specRead() opens the
 * conversation, sendRound() sends it, and replyArrived() queues the file blocks of the reply.
 * writeNextBlock() and blockDone() then alternate until the queue is empty, and afterBlocks()
 * either ends the run or adds a user turn and goes back to sendRound(). Endings go through
 * finish(), which acts once per run. Late callbacks are told apart by the run's ticket together
 * with m_executing. The workspace of the latest run stays behind for revert().
 */
#include "SpecExecutionEngine.h"

#include "ExecutionWorkspace.h"

#include <Platform/Background.h>
#include <Platform/Clock.h>
#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/VisibleText.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

SpecExecutionEngine::SpecExecutionEngine(ExecutionTransport &transport, Clock &clock, std::function<QString()> model,
                                         QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_clock(clock)
    , m_model(std::move(model))
{
    qRegisterMetaType<SpecExecutionEngine::Outcome>();
}

// A write or revert still on a worker holds its own shared_ptr to the workspace, so dropping
// m_workspace here does not free it under that step.
SpecExecutionEngine::~SpecExecutionEngine() = default;

QString SpecExecutionEngine::systemPrompt(const QString &repositoryRoot)
{
    // Two parts of this text are a contract with the code: the fence must keep the form
    // FileBlock::parseAll() matches, and "Task complete" must stay a phrase declaresCompletion()
    // finds. Change them together, or replies stop producing files or runs go on to the round
    // limit.
    return QStringLiteral("You are an AI assistant helping to execute a software development specification.\n\n"
                          "Repository path: ")
        + repositoryRoot
        + QStringLiteral("\n\nGuidelines:\n1. Implement the specification step by step\n2. Create or modify files as "
                         "needed\n3. Follow existing code conventions in the repository\n4. Provide clear progress "
                         "updates\n5. Ask for clarification if requirements are unclear\n\nWhen creating or modifying "
                         "files, use this format:\n```file:path/to/file.ext\nfile content here\n```\n\nWhen you've "
                         "completed all tasks, clearly state \"Task complete\" in your response.");
}

QString SpecExecutionEngine::openingRequest(const QString &specText)
{
    // The spec is joined with +, not with arg(), so a "%1" inside it is sent as it stands.
    return QStringLiteral("Please analyze this specification and create a detailed execution plan:\n\n") + specText
        + QStringLiteral("\n\nProvide:\n1. A brief summary of the objectives\n2. A numbered list of specific "
                         "implementation tasks\n3. Any files that will need to be created or modified\n4. Confirmation "
                         "that you understand the requirements\n\nBe specific and actionable in your response.");
}

bool SpecExecutionEngine::declaresCompletion(const QString &reply)
{
    // Lowering the reply lets one lowercase phrase match any letter case: "Task Complete!" counts,
    // "the task is complete" does not.
    const QString lower = reply.toLower();
    return lower.contains(QLatin1String("task complete")) || lower.contains(QLatin1String("implementation complete"));
}

void SpecExecutionEngine::start(const QString &specPath, const QString &repositoryRoot)
{
    // A revert clears m_modifiedFiles and m_createdFiles when it ends, which would wipe the
    // records of a run started in the meantime.
    if (m_executing || isReverting())
        return;
    // m_executing alone cannot tell runs apart: after a cancel and a new start it is true again,
    // and only the ticket shows that a late reply belongs to the earlier run.
    const Background::Task::Ticket run = m_runs.renew();
    m_executing = true;
    m_cancelled = false;
    m_roundTrips = 0;
    m_inputTokens = 0;
    m_outputTokens = 0;
    m_modifiedFiles.clear();
    m_createdFiles.clear();
    m_writtenPaths.clear();
    m_bytesWritten = 0;
    m_log.clear();
    m_conversation.clear();
    m_pendingBlocks.clear();
    // A fresh workspace per run means revert() reaches only the latest run; the snapshots of the
    // run before are let go here.
    m_workspace = std::make_shared<ExecutionWorkspace>(repositoryRoot);
    m_system = systemPrompt(repositoryRoot);
    m_specPath = specPath;
    Q_EMIT changed();

    struct Read {
        QString text;
        QString error;
    };
    Background::run(
        this,
        [specPath, repositoryRoot]() {
            // What a run sends to the API stays inside the repository it writes to.
            const FileAccess::ReadResult read = FileAccess::readInWorkingTree(specPath, repositoryRoot, kSpecReadCap);
            // Links and oversized files are tested before the general failure, so each gets a
            // message of its own.
            if (read.symbolicLink)
                return Read{QString(), QStringLiteral("The spec file %1 is a symbolic link; a spec is read only as a "
                                                      "regular file inside the repository")
                                           .arg(specPath)};
            // The "4 MB" in the message is written out by hand and has to follow kSpecReadCap.
            if (read.status == FileAccess::ReadResult::Status::tooLarge)
                return Read{QString(), QStringLiteral("The spec file %1 is larger than 4 MB").arg(specPath)};
            if (!read.ok())
                return Read{QString(), QStringLiteral("Could not read the spec file %1: %2")
                                           .arg(specPath, read.error.isEmpty() ? QStringLiteral("not a regular file")
                                                                               : read.error)};
            QStringDecoder decoder(QStringDecoder::Utf8);
            // Naming the type QString matters: the decoder returns a lazy object that decodes on
            // conversion. With auto, hasError() below would be asked before any byte was decoded.
            const QString text = decoder(read.bytes);
            if (decoder.hasError())
                return Read{QString(), QStringLiteral("The spec file %1 is not UTF-8 text").arg(specPath)};
            return Read{text, QString()};
        },
        [this, run](Read read) { specRead(run, read.text, read.error); });
}

void SpecExecutionEngine::specRead(const Background::Task::Ticket &run, const QString &text, const QString &error)
{
    // A cancel during the read has already ended the run, so its result is dropped here.
    if (!run.isCurrent() || !m_executing)
        return;
    if (!error.isEmpty()) {
        finish(Outcome::Kind::failed, error);
        return;
    }
    addLog(QStringLiteral("Loaded spec file: ") + QFileInfo(m_specPath).fileName(),
           ExecutionLogEntry::LogType::info);
    // From here user and assistant turns alternate: replyArrived() adds the assistant's,
    // afterBlocks() the next user turn.
    m_conversation.append({QStringLiteral("user"), openingRequest(text)});
    sendRound();
}

void SpecExecutionEngine::sendRound()
{
    // A listener of the log entry in specRead() may have called cancel(), which ended the run at
    // once. finish() then does nothing, but the return keeps the request from going out.
    if (m_cancelled) {
        finish(Outcome::Kind::cancelled);
        return;
    }
    if (m_roundTrips >= kMaxRounds) {
        finish(Outcome::Kind::roundLimit);
        return;
    }
    // m_roundTrips counts replies received, so the first request, sent at 0, is shown as round 1.
    const QString round = QString::number(m_roundTrips + 1);
    setProgress(QStringLiteral("Round ") + round + QStringLiteral(": Calling Anthropic API..."));
    addLog(QStringLiteral("Starting API call (round ") + round + QLatin1Char(')'), ExecutionLogEntry::LogType::apiCall);
    // The whole conversation goes along each time and grows by two turns a round: round 1 sends
    // one message, round 2 three, round 3 five.
    ExecutionRequest request{m_model(), m_system, m_conversation, kMaxTokens};
    const Background::Task::Ticket run = m_runs.ticket();
    // The transport outlives the engine, so its callback may come after the engine is gone.
    QPointer<SpecExecutionEngine> guard(this);
    // Set before send(), so that a transport answering from inside the call does not have its
    // reply's reset overwritten.
    m_awaitingReply = true;
    m_transport.send(request, [guard, run](const ExecutionReply &reply) {
        if (guard)
            guard->replyArrived(run, reply);
    });
}

void SpecExecutionEngine::replyArrived(const Background::Task::Ticket &run, const ExecutionReply &reply)
{
    if (!run.isCurrent() || !m_executing)
        return;
    m_awaitingReply = false;
    if (reply.failed()) {
        finish(Outcome::Kind::failed, reply.error);
        return;
    }
    // Only replies that did not fail count as rounds and add tokens.
    ++m_roundTrips;
    m_inputTokens += reply.inputTokens;
    m_outputTokens += reply.outputTokens;
    addLog(QStringLiteral("API response received"), ExecutionLogEntry::LogType::apiResponse,
           QStringLiteral("Tokens: %1 in, %2 out").arg(reply.inputTokens).arg(reply.outputTokens));
    if (m_cancelled) {
        finish(Outcome::Kind::cancelled);
        return;
    }
    // An empty assistant turn is refused by the API, so the conversation cannot go on: asking
    // again would only repeat the same request until the round limit.
    if (!reply.text || reply.text->trimmed().isEmpty()) {
        finish(Outcome::Kind::failed, QStringLiteral("The reply of round %1 was empty: the model sent no text, so "
                                                     "the run cannot go on.")
                                          .arg(m_roundTrips));
        return;
    }
    // Kept because completion is judged in afterBlocks(), once the blocks of this same reply are
    // on disk.
    m_lastReply = *reply.text;
    m_conversation.append({QStringLiteral("assistant"), m_lastReply});
    m_pendingBlocks = FileBlock::parseAll(m_lastReply);
    // Files from earlier rounds stay written when this ends the run; revert() can still put them
    // back.
    if (const std::optional<QString> refusal = beyondCaps(m_pendingBlocks)) {
        m_pendingBlocks.clear();
        finish(Outcome::Kind::failed, *refusal);
        return;
    }
    writeNextBlock(run);
}

// Works out the totals as if all of `blocks` were written, without changing the run's own counts.
// Paths go into a set, so writing one path twice counts as one file, but its bytes count both
// times: two writes of 10 bytes use 20. Paths compare as spelled, so "a.txt" and "./a.txt" are
// two. Landing exactly on a cap is allowed.
std::optional<QString> SpecExecutionEngine::beyondCaps(const QList<FileBlock> &blocks) const
{
    QSet<QString> paths = m_writtenPaths;
    qint64 bytes = m_bytesWritten;
    for (const FileBlock &block : blocks) {
        paths.insert(block.path);
        // Measured in UTF-8, the form written to disk: "é" is one QChar but two bytes. blockDone()
        // must measure the same way for the running total to fit.
        bytes += block.content.toUtf8().size();
    }
    if (paths.size() > m_maxFiles)
        return QStringLiteral("The reply would bring the files this run writes to %1; a run writes at most %2. "
                              "Nothing of that reply was written.")
            .arg(paths.size())
            .arg(m_maxFiles);
    if (bytes > m_maxBytes) {
        // Megabytes round up, so a total just past the cap never reads like the cap itself:
        // 33554433 bytes against 32 MB is shown as 33 MB.
        const auto size = [](qint64 n) {
            return n >= 1024 * 1024 ? QStringLiteral("%1 MB").arg((n + 1024 * 1024 - 1) / (1024 * 1024))
                                    : QStringLiteral("%1 bytes").arg(n);
        };
        return QStringLiteral("The reply would bring what this run writes to %1; a run writes at most %2. "
                              "Nothing of that reply was written.")
            .arg(size(bytes), size(m_maxBytes));
    }
    return std::nullopt;
}

void SpecExecutionEngine::writeNextBlock(const Background::Task::Ticket &run)
{
    if (m_pendingBlocks.isEmpty()) {
        afterBlocks();
        return;
    }
    const FileBlock block = m_pendingBlocks.takeFirst();
    setProgress(QStringLiteral("Modifying ") + FileName::display(block.path) + QStringLiteral("..."));
    std::shared_ptr<ExecutionWorkspace> workspace = m_workspace;
    // Tells cancel() to leave the ending to blockDone() while the write is out.
    m_writing = true;
    Background::run(
        this, [workspace, block]() { return workspace->write(block); },
        [this, run, block](ExecutionWorkspace::WriteOutcome outcome) { blockDone(run, block, outcome); });
}

void SpecExecutionEngine::blockDone(const Background::Task::Ticket &run, const FileBlock &block,
                                    const ExecutionWorkspace::WriteOutcome &outcome)
{
    if (!run.isCurrent() || !m_executing)
        return;
    m_writing = false;
    switch (outcome.status) {
    case ExecutionWorkspace::WriteOutcome::Status::written:
        // Only the first write decides whether a file counts as created. A later write to it
        // reports created as false, yet the file stays in m_createdFiles, because a revert goes
        // back to the state before the first write.
        if (!m_modifiedFiles.contains(outcome.absolutePath)) {
            m_modifiedFiles.append(outcome.absolutePath);
            if (outcome.created)
                m_createdFiles.insert(outcome.absolutePath);
        }
        // Refused blocks never get here, so they use up neither cap.
        m_writtenPaths.insert(block.path);
        m_bytesWritten += block.content.toUtf8().size();
        addLog((outcome.created ? QStringLiteral("Created file: ") : QStringLiteral("Modified file: "))
                   + FileName::display(block.path),
               ExecutionLogEntry::LogType::fileOperation);
        Q_EMIT fileWritten(outcome.absolutePath);
        break;
    case ExecutionWorkspace::WriteOutcome::Status::refused:
        // A refused block is the model's mistake, not the run's: skip it and go on.
        addLog(QStringLiteral("Refused file: ") + FileName::display(block.path), ExecutionLogEntry::LogType::warning,
               outcome.reason);
        break;
    case ExecutionWorkspace::WriteOutcome::Status::failed:
        m_pendingBlocks.clear();
        finish(Outcome::Kind::failed, outcome.reason);
        return;
    }
    // This is where a cancel() made during the write takes effect, with the finished file already
    // recorded.
    if (m_cancelled) {
        m_pendingBlocks.clear();
        finish(Outcome::Kind::cancelled);
        return;
    }
    writeNextBlock(run);
}

void SpecExecutionEngine::afterBlocks()
{
    // Tested before the round limit, so a 25th reply that declares completion ends the run as
    // completed.
    if (declaresCompletion(m_lastReply)) {
        setProgress(QStringLiteral("Execution completed successfully"));
        addLog(QStringLiteral("Execution completed"), ExecutionLogEntry::LogType::success);
        finish(Outcome::Kind::completed);
        return;
    }
    if (m_cancelled) {
        finish(Outcome::Kind::cancelled);
        return;
    }
    // Checked before the next user turn is added, so a run stopped here keeps the last reply as
    // the end of its conversation.
    if (m_roundTrips >= kMaxRounds) {
        finish(Outcome::Kind::roundLimit);
        return;
    }
    // m_modifiedFiles covers the whole run: after the first file written, later rounds get the
    // second text even if the latest reply held no block.
    m_conversation.append({QStringLiteral("user"),
                           m_modifiedFiles.isEmpty()
                               ? QStringLiteral("Please proceed with implementing the specification. What's the next step?")
                               : QStringLiteral("I've noted the file changes. Please continue with the next steps in "
                                                "the implementation.")});
    sendRound();
}

void SpecExecutionEngine::cancel()
{
    if (!m_executing || m_cancelled)
        return;
    m_cancelled = true;
    if (m_writing) {
        // A write under way finishes, so that a revert knows every file the run wrote.
        addLog(QStringLiteral("Cancelling after the file being written"), ExecutionLogEntry::LogType::warning);
        return;
    }
    // A server that never answers would otherwise hold the run until its deadline.
    if (m_awaitingReply)
        m_transport.cancel();
    // While the spec is still being read there is no request to stop; the run ends here and
    // specRead() ignores the result.
    finish(Outcome::Kind::cancelled);
}

void SpecExecutionEngine::finish(Outcome::Kind kind, const QString &error)
{
    // A listener may cancel from inside a signal of a step that then ends the run itself.
    if (!m_executing)
        return;
    // The flags are reset before any signal goes out, so a listener of finished() can call start()
    // or revert() directly without being ignored.
    m_executing = false;
    m_awaitingReply = false;
    m_writing = false;
    m_pendingBlocks.clear();
    // A completed run adds nothing here, as afterBlocks() has already logged its success.
    if (kind == Outcome::Kind::failed)
        addLog(QStringLiteral("Execution failed"), ExecutionLogEntry::LogType::error, error);
    else if (kind == Outcome::Kind::cancelled)
        addLog(QStringLiteral("Execution cancelled"), ExecutionLogEntry::LogType::warning);
    else if (kind == Outcome::Kind::roundLimit)
        addLog(QStringLiteral("Stopped after %1 rounds without completion").arg(kMaxRounds),
               ExecutionLogEntry::LogType::warning);
    Q_EMIT changed();
    Q_EMIT finished(Outcome{kind, error});
}

void SpecExecutionEngine::revert()
{
    // Before the first start() there is no workspace to revert.
    if (m_executing || isReverting() || !m_workspace)
        return;
    std::shared_ptr<ExecutionWorkspace> workspace = m_workspace;
    m_revert.run([workspace]() { return workspace->revert(); },
        [this](ExecutionWorkspace::RevertReport report) {
            // Cleared even if files were kept or failed, since the workspace is empty after a
            // revert and holds nothing more to put back.
            m_modifiedFiles.clear();
            m_createdFiles.clear();
            if (report.complete())
                addLog(QStringLiteral("All changes reverted"), ExecutionLogEntry::LogType::warning, report.summary());
            else
                addLog(report.failed.isEmpty() ? QStringLiteral("Some files were kept as they are")
                                               : QStringLiteral("Some changes could not be reverted"),
                       report.failed.isEmpty() ? ExecutionLogEntry::LogType::warning : ExecutionLogEntry::LogType::error,
                       report.summary());
            Q_EMIT changed();
            Q_EMIT revertFinished(report);
        });
    // Told once the revert runs, so whoever reads the progress also reads isReverting().
    setProgress(QStringLiteral("Reverting changes..."));
}

void SpecExecutionEngine::addLog(const QString &message, ExecutionLogEntry::LogType type, std::optional<QString> details)
{
    // Paths and errors in the log come from the model and the repository: shown, never obeyed.
    if (details)
        details = VisibleText::of(*details, VisibleText::Lines::kept);
    const ExecutionLogEntry entry{QUuid::createUuid(), m_clock.now(), VisibleText::of(message), type, std::move(details)};
    // Appended before the signals, so a listener reading executionLog() finds the entry.
    m_log.append(entry);
    Q_EMIT logAppended(entry);
    Q_EMIT changed();
}

void SpecExecutionEngine::setProgress(const QString &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT changed();
}

#include "moc_SpecExecutionEngine.cpp"
