#include "OutputHandler.h"

#include "Console.h"
#include "ProtocolLine.h"
#include "TerminalText.h"
#include "ToolError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace {
const QString esc = QStringLiteral("\x1b");
QString colour(const char *code, const QString &text)
{
    return esc + QLatin1String(code) + text + esc + QStringLiteral("[0m");
}
using PT = ProtocolLine::Type;
} // namespace

OutputHandler::OutputHandler(OutputFormat format, Console &console)
    : m_format(format), m_console(console), m_isTerminal(console.isTerminal())
{
}

void OutputHandler::writeJson(std::initializer_list<std::pair<const char *, QString>> fields)
{
    QJsonObject object;
    for (const auto &[key, value] : fields)
        object.insert(QLatin1String(key), value);
    m_console.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    m_console.write("\n");
    m_console.flush();
}

void OutputHandler::writeTerminal(const QString &coloured, const QString &plain, bool lineEnd, bool flush)
{
    m_console.write((m_isTerminal ? coloured : plain).toUtf8());
    if (lineEnd)
        m_console.write("\n");
    if (flush)
        m_console.flush();
}

QString OutputHandler::shown(const QString &text) const
{
    return m_format == OutputFormat::terminal && m_isTerminal ? TerminalText::neutraliseControls(text) : text;
}

void OutputHandler::writePlain(const QString &text, bool lineEnd)
{
    m_console.write(shown(text).toUtf8());
    if (lineEnd)
        m_console.write("\n");
    m_console.flush();
}

void OutputHandler::showWelcome()
{
    const QString title = QStringLiteral("Zelto CLI v") + QLatin1String(zeltoVersion);
    const QString subtitle = QStringLiteral("A CLI interface for Claude through Anthropic's API");
    const QString usage = QStringLiteral("Type 'exit' to quit, 'clear' to clear history, 'history' to view conversation");
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(colour("[1;36m", title), title, true, false);
        writeTerminal(colour("[90m", subtitle), subtitle, true, false);
        writeTerminal(colour("[90m", usage), usage, true, false);
        writeTerminal({}, {}, true, false);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("welcome")}, {"version", QLatin1String(zeltoVersion)}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Ready, QLatin1String(zeltoVersion)));
        m_console.flush();
        break;
    }
}

void OutputHandler::showPrompt()
{
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(QStringLiteral("\n") + colour("[1;32m", QStringLiteral(">")) + QStringLiteral(" "),
                      QStringLiteral("\n> "), false, true);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("prompt")}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Prompt));
        m_console.flush();
        break;
    }
}

void OutputHandler::showUserMessage(const QString &text)
{
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(QStringLiteral("\n") + colour("[1;34m", QStringLiteral("You:")) + QStringLiteral(" ") + shown(text),
                      QStringLiteral("\nYou: ") + text, true, false);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("user")}, {"content", text}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::User, text));
        m_console.flush();
        break;
    }
}

void OutputHandler::startAssistantResponse()
{
    m_replyOpen = true;
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(QStringLiteral("\n") + colour("[1;35m", QStringLiteral("Claude:")) + QStringLiteral(" "),
                      QStringLiteral("\nClaude: "), false, true);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("assistant_start")}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::AssistantStart));
        m_console.flush();
        break;
    }
}

void OutputHandler::appendAssistantText(const QString &text)
{
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(shown(text), text, false, true);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("assistant_chunk")}, {"content", text}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::AssistantChunk, text));
        m_console.flush();
        break;
    }
}

void OutputHandler::endAssistantResponse()
{
    m_replyOpen = false;
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal({}, {}, true, false);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("assistant_end")}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::AssistantEnd));
        m_console.flush();
        break;
    }
}

void OutputHandler::showError(const QString &description)
{
    const QString text = QStringLiteral("Error: ") + description;
    const bool replyWasOpen = std::exchange(m_replyOpen, false);
    switch (m_format) {
    case OutputFormat::terminal: {
        // The reply's partial line is closed where it stands, so the output alone still
        // reads as lines and the error shows on a line of its own.
        if (replyWasOpen)
            writeTerminal({}, {}, true, true);
        m_console.writeError(errorLine(description, m_console.errorIsTerminal()));
        break;
    }
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("error")}, {"message", text}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Error, text));
        m_console.flush();
        break;
    }
}

QByteArray OutputHandler::errorLine(const QString &description, bool terminal)
{
    if (!terminal)
        return (QStringLiteral("Error: ") + description + u'\n').toUtf8();
    return (colour("[1;31m", QStringLiteral("Error:")) + u' ' + TerminalText::neutraliseControls(description) + u'\n')
        .toUtf8();
}

void OutputHandler::reportFailure(ToolError &error)
{
    showError(error.description());
    if (m_format == OutputFormat::terminal)
        error.markReported();
}

void OutputHandler::showWarning(const QString &text)
{
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(QStringLiteral("\n") + colour("[1;33m", shown(text)), QStringLiteral("\n") + text, true, false);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("warning")}, {"message", text}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Warning, text));
        m_console.flush();
        break;
    }
}

void OutputHandler::showInfo(const QString &text)
{
    switch (m_format) {
    case OutputFormat::terminal:
        writeTerminal(colour("[90m", shown(text)), text, true, false);
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("info")}, {"message", text}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Info, text));
        m_console.flush();
        break;
    }
}

void OutputHandler::clearScreen()
{
    switch (m_format) {
    case OutputFormat::terminal:
        if (m_isTerminal)
            m_console.write("\x1b[2J\x1b[H");
        break;
    case OutputFormat::json:
        writeJson({{"type", QStringLiteral("clear")}});
        break;
    case OutputFormat::app:
        m_console.write(ProtocolLine::format(PT::Clear));
        m_console.flush();
        break;
    }
}

void OutputHandler::showNotice(const QString &text)
{
    if (m_format == OutputFormat::json)
        writeJson({{"type", QStringLiteral("info")}, {"message", text}});
    else
        writePlain(text, true);
}

void OutputHandler::showCode(const QString &code)
{
    if (m_format == OutputFormat::json)
        writeJson({{"type", QStringLiteral("code")}, {"content", code}});
    else
        writePlain(code, true);
}

void OutputHandler::showQuestion(const QString &text)
{
    if (m_format == OutputFormat::json)
        writeJson({{"type", QStringLiteral("question")}, {"message", text}});
    else
        writePlain(text, false);
}
