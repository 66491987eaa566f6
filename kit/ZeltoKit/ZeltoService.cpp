/*
 * Builds the prompts for single questions, code generation, code review and chat, and runs a
 * specification over several rounds. The single requests pass no conversation and convert the
 * reply text in their callback. A specification run goes from executeSpec through a background
 * read to beginRounds and round, which starts the next round from its own reply callback until
 * endRun closes the run. A shared Run object carries the state across these callbacks, while
 * m_isExecuting admits one run at a time and the logs and progress belong to the latest run.
 */
#include "ZeltoService.h"

#include <QFileInfo>

#include "Conversation.h"

#include <Platform/Background.h>
#include <Platform/Clock.h>
#include <Platform/FileAccess.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const QString fence = QStringLiteral("```");

// Moves both ends inwards over blanks. For a line of blanks alone, start reaches end, the second
// loop does not run, and the result is empty.
QString trimmedBlanks(const QString &line)
{
    // Spaces and tabs only: the pieces are lines already.
    qsizetype start = 0;
    qsizetype end = line.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(line[start]))
        ++start;
    while (end > start && blank(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// Lowers the rest of the word too: "user" and "USER" both become "User". An empty word is returned
// as it is.
QString capitalised(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1).toLower();
}

} // namespace

// The state of one run. The callbacks hold it by shared pointer, so it outlives the executeSpec
// call that created it.
struct ZeltoService::Run {
    int maxRounds = 0;
    int round = 0;
    QString systemPrompt;
    // Null until beginRounds creates it, so a run that ends earlier has none to delete in endRun.
    QPointer<Conversation> conversation;
    std::function<void(const QString &)> onProgress;
    std::function<void(const ExecutionResult &)> done;
    // Set when a reply says the work is complete; it stays false after an error or when the rounds
    // run out.
    bool finished = false;
};

// reviewFocusFromText searches this list, so a focus missing here could not be read back from its
// text.
QList<ZeltoService::ReviewFocus> ZeltoService::allReviewFocuses()
{
    return {ReviewFocus::bugs,  ReviewFocus::performance,   ReviewFocus::security,
            ReviewFocus::style, ReviewFocus::documentation, ReviewFocus::testing};
}

// These texts go into the review prompt and are also what reviewFocusFromText compares with, so
// changing one changes both.
QString ZeltoService::reviewFocusText(ReviewFocus focus)
{
    switch (focus) {
    case ReviewFocus::bugs: return QStringLiteral("bugs");
    case ReviewFocus::performance: return QStringLiteral("performance");
    case ReviewFocus::security: return QStringLiteral("security");
    case ReviewFocus::style: return QStringLiteral("code style");
    case ReviewFocus::documentation: return QStringLiteral("documentation");
    case ReviewFocus::testing: return QStringLiteral("testing");
    }
    return {};
}

// The match is exact and case-sensitive: "code style" gives style, while "style" and "Bugs" give
// nothing.
std::optional<ZeltoService::ReviewFocus> ZeltoService::reviewFocusFromText(const QString &text)
{
    for (ReviewFocus focus : allReviewFocuses())
        if (reviewFocusText(focus) == text)
            return focus;
    return std::nullopt;
}

ZeltoService::ChatSession::ChatSession(MessagesClient &client, Conversation &conversation,
                                       std::optional<QString> systemPrompt, std::optional<QString> model)
    : m_client(&client), m_conversation(&conversation), m_systemPrompt(std::move(systemPrompt)), m_model(std::move(model))
{
}

void ZeltoService::ChatSession::send(const QString &message, MessagesClient::StreamDone done)
{
    if (!m_conversation) {
        // Queued, so that done runs from the event loop after send has returned, as it does for a
        // real request. With the client as context object, the call is dropped if the client is
        // destroyed first.
        QMetaObject::invokeMethod(m_client, [done] { done(ApiError::of(ApiError::Kind::cancelled)); }, Qt::QueuedConnection);
        return;
    }
    // The unset second override leaves the token limit to the client's configuration, and the
    // empty function means no callback for single pieces.
    m_client->streamMessage(message, *m_conversation, {m_model, std::nullopt, m_systemPrompt}, {}, std::move(done));
}

void ZeltoService::ChatSession::clear()
{
    if (m_conversation)
        m_conversation->clear();
}

QString ZeltoService::ChatSession::history() const
{
    if (!m_conversation)
        return {};
    // Gives text such as "User: hi", a blank line, then "Assistant: hello".
    QStringList entries;
    for (const Message &m : m_conversation->messages())
        entries.append(capitalised(m.role) + QStringLiteral(": ") + m.content);
    return entries.join(QStringLiteral("\n\n"));
}

ZeltoService::ZeltoService(MessagesClient &client, Clock &clock, QObject *parent)
    : QObject(parent), m_client(client), m_clock(clock)
{
}

ZeltoService::ChatSession ZeltoService::startChat(Conversation &conversation, std::optional<QString> systemPrompt,
                                                  std::optional<QString> model)
{
    return ChatSession(m_client, conversation, std::move(systemPrompt), std::move(model));
}

void ZeltoService::ask(const QString &question, const std::optional<QString> &context, const std::optional<QString> &model,
                       std::optional<int> maxTokens, std::function<void(const ApiResult<QString> &)> done)
{
    // The default applies only when there is no context; an empty one is passed on as an empty
    // system prompt.
    const QString system = context.value_or(QStringLiteral("You are a helpful AI assistant."));
    // Without a conversation no earlier messages are sent and none are recorded, so questions do
    // not influence one another.
    m_client.sendMessage(question, nullptr, {model, maxTokens, system},
                         [done](const ApiResult<MessagesResponse> &r) {
                             if (r.ok())
                                 done(r.value().text());
                             else
                                 done(r.error());
                         });
}

void ZeltoService::generateCode(const QString &instruction, const std::optional<QString> &language,
                                const std::optional<CodeContext> &context, const std::optional<QString> &model,
                                std::function<void(const ApiResult<CodeResult> &)> done)
{
    // Language, existing code and requirements are all added to the system prompt; the user's turn
    // holds the bare instruction.
    QString system = QStringLiteral("You are an expert software developer. Generate clean, well-documented code.");
    if (language)
        system += QStringLiteral(" Use ") + *language + QStringLiteral(" programming language.");
    if (context) {
        system += QStringLiteral("\n\nContext:\n");
        if (context->existingCode)
            system += QStringLiteral("Existing code:\n") + fence + u'\n' + *context->existingCode + u'\n' + fence + u'\n';
        if (context->requirements)
            system += QStringLiteral("Requirements:\n") + *context->requirements + u'\n';
    }
    m_client.sendMessage(instruction, nullptr, {model, std::nullopt, system},
                         [done](const ApiResult<MessagesResponse> &r) {
                             if (r.ok())
                                 done(splitCode(r.value().text()));
                             else
                                 done(r.error());
                         });
}

void ZeltoService::reviewCode(const QString &code, const std::optional<QString> &language,
                              const QList<ReviewFocus> &focusAreas, const std::optional<QString> &model,
                              std::function<void(const ApiResult<ReviewResult> &)> done)
{
    QString system = QStringLiteral("You are an expert code reviewer. Analyze the provided code and give constructive "
                                    "feedback.");
    if (language)
        system += QStringLiteral(" The code is written in ") + *language + u'.';
    QStringList focus;
    // Bugs and style, for example, become "Focus on: bugs, code style", in the order the caller
    // gave.
    for (ReviewFocus area : focusAreas)
        focus.append(reviewFocusText(area));
    system += QStringLiteral("\n\nFocus on: ") + focus.join(QStringLiteral(", "));
    const QString message =
        QStringLiteral("Please review the following code:\n\n") + fence + u'\n' + code + u'\n' + fence;
    m_client.sendMessage(message, nullptr, {model, std::nullopt, system}, [done](const ApiResult<MessagesResponse> &r) {
        if (r.ok())
            done(parseReviewResult(r.value().text()));
        else
            done(r.error());
    });
}

// The code is the body of the first block, while the explanation is the reply with all matching
// blocks removed. "Hi", a cpp block holding "int a;" and "Bye" give the code "int a;" and an
// explanation with "Hi" and "Bye".
ZeltoService::CodeResult ZeltoService::splitCode(const QString &reply)
{
    // A block opens with a fence, an optional word tag and a line break, and closes with a
    // fence at the start of a line; its body is the shortest text between them.
    static const QRegularExpression block(QStringLiteral("```(?:\\w+)?\\n([\\s\\S]*?)\\n```"));
    static const QRegularExpression wholeBlock(QStringLiteral("```(?:\\w+)?\\n[\\s\\S]*?\\n```"));
    CodeResult result;
    result.fullResponse = reply;
    const QRegularExpressionMatch match = block.match(reply);
    // A reply without a block is taken as code in full, and its trimmed text is then the
    // explanation as well.
    result.code = match.hasMatch() ? match.captured(1) : reply;
    result.explanation = QString(reply).remove(wholeBlock).trimmed();
    return result;
}

ZeltoService::ReviewResult ZeltoService::parseReviewResult(const QString &reply)
{
    ReviewResult result;
    for (const QString &piece : reply.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = trimmedBlanks(piece);
        // The lowered copy serves the keyword tests only; the results keep the line's own
        // spelling.
        const QString key = line.toLower();
        // Tested before the suggestion words, so a line holding both "issue:" and "suggestion:" is
        // recorded once, as an issue.
        if (key.contains(QLatin1String("issue:")) || key.contains(QLatin1String("problem:"))) {
            using S = ReviewIssue::Severity;
            // The severity words are looked for in the whole line, strongest first: a line with
            // both "critical" and "minor" is critical. Without one of the three words, as in
            // "Problem: slow loop", it is a suggestion.
            const S severity = key.contains(QLatin1String("critical")) ? S::critical
                : key.contains(QLatin1String("major"))                  ? S::major
                : key.contains(QLatin1String("minor"))                  ? S::minor
                                                                        : S::suggestion;
            result.issues.append({severity, QStringLiteral("General"), line, std::nullopt});
        } else if (key.contains(QLatin1String("suggestion:")) || key.contains(QLatin1String("recommend:"))) {
            result.suggestions.append(line);
        }
    }
    QString head = reply.left(200);
    // The 200 counts UTF-16 units, so the cut can fall inside a surrogate pair; the head then has
    // 199 units. Testing the size first also keeps back() away from an empty string.
    if (head.size() == 200 && head.back().isHighSurrogate())
        head.chop(1); // never half a character
    result.summary = head + QStringLiteral("...");
    return result;
}

bool ZeltoService::isImplementationComplete(const QString &reply)
{
    // Keep these in lower case, since they are searched for in the lowered reply.
    static const char *const phrases[] = {
        "implementation is complete", "finished implementing",           "completed the implementation",
        "all tasks are done",         "specification has been implemented",
    };
    const QString lower = reply.toLower();
    for (const char *phrase : phrases)
        if (lower.contains(QLatin1String(phrase)))
            return true;
    return false;
}

void ZeltoService::executeSpec(const QString &specPath, const QString &workingDirectory, int maxRounds,
                               std::function<void(const QString &)> onProgress,
                               std::function<void(const ExecutionResult &)> done)
{
    // This check must come before the logs and progress are reset, so that a refused call leaves
    // the running one untouched. The refusal is queued, so done does not run inside the call.
    if (m_isExecuting) {
        ExecutionResult refused;
        refused.error = QStringLiteral("A specification is already being executed.");
        QMetaObject::invokeMethod(this, [done, refused] { done(refused); }, Qt::QueuedConnection);
        return;
    }
    // Raised before the other signals go out, so a slot that answers one of them by calling
    // executeSpec is refused. endRun lowers it again.
    setExecuting(true);
    m_logs.clear();
    Q_EMIT logsCleared();
    setProgress(0);

    auto run = std::make_shared<Run>();
    run->maxRounds = maxRounds;
    run->onProgress = std::move(onProgress);
    run->done = std::move(done);
    // Kept in the run because round passes it with every request.
    run->systemPrompt = QStringList{
        QStringLiteral("You are an AI assistant helping to implement software specifications."),
        QStringLiteral("You will be given a specification document and should help implement it step by step."),
        QStringLiteral("When you need to create or modify files, output the changes in a clear format."),
        QStringLiteral("Be precise and thorough in your implementation."),
        QStringLiteral("Working directory: ") + workingDirectory,
    }.join(u'\n');

    // The file may sit in a stranger's repository: a FIFO or a huge file must not hold the
    // main thread.
    Background::run(
        this,
        [specPath] {
            // Read where it lies, never through a link to another file.
            return FileAccess::readInWorkingTree(specPath, QFileInfo(specPath).absolutePath());
        },
        [this, run, specPath](const FileAccess::ReadResult &read) {
            // Tested ahead of the general failure so that a link gets its own explanation.
            if (read.symbolicLink) {
                endRun(run, QStringLiteral("Could not read the specification %1: it is a symbolic link").arg(specPath));
                return;
            }
            if (!read.ok()) {
                // The size cap is shown in whole megabytes by integer division. A failure other
                // than the two named here is reported in the read's own words.
                const QString why = read.status == FileAccess::ReadResult::Status::tooLarge
                    ? QStringLiteral("it is larger than %1 MB").arg(FileAccess::kDefaultReadCap / (1024 * 1024))
                    : read.status == FileAccess::ReadResult::Status::notRegular ? QStringLiteral("it is not a regular file")
                                                                                 : read.error;
                // Both values go in with one arg call, so a "%2" inside the path is not mistaken
                // for a placeholder.
                endRun(run, QStringLiteral("Could not read the specification %1: %2").arg(specPath, why));
                return;
            }
            addLog(ExecutionLog::Type::info, QStringLiteral("Loading spec from ") + specPath);
            beginRounds(run, FileAccess::decodeText(read.bytes));
        });
}

void ZeltoService::beginRounds(const std::shared_ptr<Run> &run, const QString &specText)
{
    // Ends without an error, with 0 rounds and finished false. It also guarantees that round never
    // divides by zero.
    if (run->maxRounds < 1) {
        endRun(run, std::nullopt);
        return;
    }
    // A fresh conversation per run keeps earlier runs out of the history. As a child of the
    // service it is freed with it, should the run not reach endRun.
    run->conversation = new Conversation(this);
    round(run, QStringLiteral("Please implement the following specification:\n\n") + specText);
}

void ZeltoService::round(const std::shared_ptr<Run> &run, const QString &message)
{
    // Counted before sending, so a round that fails is included in the result's count.
    ++run->round;
    const QString count = QStringLiteral("%1/%2").arg(run->round).arg(run->maxRounds);
    // Progress measures rounds started: with 4 rounds the first sets 0.25, and the fourth sets 1
    // before its reply has come.
    setProgress(double(run->round) / double(run->maxRounds));
    addLog(ExecutionLog::Type::info, QStringLiteral("Round ") + count);
    if (run->onProgress)
        run->onProgress(QStringLiteral("Executing round ") + count);
    // The reply arrives later, when the service may be gone. The callback then stops at once, and
    // the run's done is not called.
    QPointer<ZeltoService> self(this);
    m_client.sendMessage(message, run->conversation, {std::nullopt, std::nullopt, run->systemPrompt},
                         [self, run](const ApiResult<MessagesResponse> &reply) {
                             if (!self)
                                 return;
                             if (!reply.ok()) {
                                 const QString error = QStringLiteral("Error in round %1: %2")
                                                           .arg(run->round)
                                                           .arg(reply.error().description());
                                 self->addLog(ExecutionLog::Type::error, error);
                                 self->endRun(run, error);
                                 return;
                             }
                             // Tested before the round limit, so a completing reply in the last
                             // round counts as finished and not as running out.
                             if (isImplementationComplete(reply.value().text())) {
                                 run->finished = true;
                                 self->addLog(ExecutionLog::Type::success,
                                              QStringLiteral("Implementation completed successfully"));
                                 self->endRun(run, std::nullopt);
                             } else if (run->round >= run->maxRounds) {
                                 self->addLog(ExecutionLog::Type::warning,
                                              QStringLiteral("Stopped after %1 rounds without a reply saying the "
                                                             "implementation is complete")
                                                  .arg(run->maxRounds));
                                 // Running out of rounds is not reported as an error; the caller
                                 // recognises it by finished being false.
                                 self->endRun(run, std::nullopt);
                             } else {
                                 // The short prompt is enough because the conversation has gained
                                 // the earlier prompts and replies. The stack does not grow with
                                 // the rounds, as the client calls back from the event loop.
                                 self->round(run, QStringLiteral("Continue with the implementation. What's the next step?"));
                             }
                         });
}

// An accepted run ends here, whether it succeeded, failed or ran out of rounds.
void ZeltoService::endRun(const std::shared_ptr<Run> &run, std::optional<QString> error)
{
    // Deleted later, not at once, because this can be running inside the client's callback for a
    // request made with this conversation.
    if (run->conversation)
        run->conversation->deleteLater();
    ExecutionResult result;
    result.finished = run->finished;
    result.rounds = run->round;
    // Copied before the flag is lowered: from then on a slot or done may start another run, which
    // clears m_logs.
    result.logs = m_logs;
    result.error = std::move(error);
    // Lowered before done is called, so done itself may start the next run.
    setExecuting(false);
    if (run->done)
        run->done(result);
}

void ZeltoService::addLog(ExecutionLog::Type type, const QString &message)
{
    // Appended before the signal, so a slot that reads the logs finds the new entry there. The
    // time comes from the clock given to the constructor.
    m_logs.append({m_clock.now(), type, message});
    Q_EMIT logAdded(m_logs.last());
}

void ZeltoService::setExecuting(bool executing)
{
    if (m_isExecuting == executing)
        return;
    // Stored before the signal, so a slot that asks the service sees the new state.
    m_isExecuting = executing;
    Q_EMIT isExecutingChanged(executing);
}

void ZeltoService::setProgress(double progress)
{
    // Suppresses a signal for an unchanged value, such as the reset to 0 when progress is already
    // 0.
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

#include "moc_ZeltoService.cpp"
