#include "ChatSession.h"

#include "Console.h"
#include "SimpleAnthropicClient.h"
#include "ToolError.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <utility>

namespace {

// The first `count` characters as a reader sees them (grapheme clusters), so an emoji or an
// accented letter is never cut in half.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace

ChatSession::ChatSession(SimpleAnthropicClient &client, const GlobalOptions &options, Console &console,
                         OutputHandler &output)
    : m_client(client), m_options(options), m_console(console), m_output(output)
{
}

void ChatSession::sendMessage(const QString &message)
{
    m_history.append({QStringLiteral("user"), message});
    m_output.showUserMessage(message);
    if (m_options.dangerouslySkipPermissions)
        m_output.showWarning(skipPermissionsWarning());

    // The whole conversation goes with each request so the model remembers earlier turns.
    // Empty turns (a reply that streamed no text) would be refused by the API, so they stay out.
    QList<Message> request;
    for (const Message &turn : std::as_const(m_history)) {
        if (!turn.content.isEmpty())
            request.append(turn);
    }

    QString reply;
    // The label waits for the reply's first text, so a request that fails leaves no empty
    // "Claude:" line before its error.
    bool started = false;
    const auto start = [&] {
        if (!std::exchange(started, true))
            m_output.startAssistantResponse();
    };
    try {
        m_client.sendMessage(request, [&](const StreamEvent &event) {
            if (const auto text = event.text()) {
                start();
                if (m_remembersReplies)
                    reply += *text;
                m_output.appendAssistantText(*text);
            }
        });
    } catch (ToolError &error) {
        m_output.reportFailure(error);
        throw;
    }
    start();
    m_output.endAssistantResponse();
    m_history.append({QStringLiteral("assistant"), reply});
}

QString ChatSession::contextualQuestion(const QString &question, const QString &currentDirectory, const QDateTime &now)
{
    return QStringLiteral("System Context:\n- Current directory: ") + currentDirectory
        + QStringLiteral("\n- Platform: Linux\n- Date: ") + now.toUTC().toString(Qt::ISODate)
        + QStringLiteral("\n\nUser Question: ") + question;
}

void ChatSession::askQuestion(const QString &question, bool withContext)
{
    sendMessage(withContext
                    ? contextualQuestion(question, QDir::currentPath(), QDateTime::currentDateTimeUtc())
                    : question);
}

void ChatSession::startInteractiveMode()
{
    m_output.showWelcome();
    for (;;) {
        m_output.showPrompt();
        const std::optional<QString> line = m_console.readLine();
        if (!line)
            break; // end of input ends the session as "exit" would
        if (line->isEmpty())
            continue;
        const QString command = line->toLower();
        if (command == QLatin1String("exit") || command == QLatin1String("quit"))
            break;
        if (command == QLatin1String("clear")) {
            m_history.clear();
            m_output.clearScreen();
            m_output.showInfo(QStringLiteral("Conversation history cleared."));
            continue;
        }
        if (command == QLatin1String("history")) {
            showHistory();
            continue;
        }
        try {
            sendMessage(*line);
        } catch (const ToolError &) {
            // Reported by sendMessage; the session stays usable for the next line.
        }
    }
    m_output.showInfo(QStringLiteral("Goodbye!"));
}

void ChatSession::runAppMode()
{
    while (const std::optional<QString> line = m_console.readLine()) {
        if (line->isEmpty())
            continue;
        try {
            sendMessage(*line);
        } catch (const ToolError &) {
            // Already reported as an ERROR line; the chat window goes on with the next message.
        }
    }
}

void ChatSession::showHistory()
{
    m_output.showInfo(QStringLiteral("=== Conversation History ==="));
    int number = 1;
    for (const Message &turn : std::as_const(m_history)) {
        QString role = turn.role;
        if (!role.isEmpty())
            role[0] = role[0].toUpper();
        m_output.showInfo(QStringLiteral("%1. %2: %3...").arg(number++).arg(role, firstGraphemes(turn.content, 100)));
    }
    m_output.showInfo(QStringLiteral("========================"));
}
