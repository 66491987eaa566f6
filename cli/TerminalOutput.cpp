/*
 * Builds each piece of standard output text in one private helper, which colours and neutralises
 * it only if the console was a terminal at construction. A reply runs from startAssistantResponse
 * through appended pieces to endAssistantResponse, and a flag remembers that its line is still
 * open. An error in between uses that flag to end the line first.
 */
#include "TerminalOutput.h"

#include "Console.h"
#include "TerminalText.h"

#include <utility>

namespace {
constexpr const char *reset = "\x1b[0m";
} // namespace

TerminalOutput::TerminalOutput(Console &console)
    : OutputHandler(console), m_isTerminal(console.isTerminal())
{
}

QString TerminalOutput::shown(const QString &text) const
{
    return m_isTerminal ? TerminalText::neutraliseControls(text) : text;
}

void TerminalOutput::write(QStringView before, const char *colour, const QString &text, bool lineEnd, bool flush)
{
    // `before` and `colour` skip the neutralising, so only fixed text may go there; outside text
    // belongs in `text`.
    QByteArray bytes = before.toUtf8();
    const bool coloured = m_isTerminal && colour;
    if (coloured)
        bytes += colour;
    // Neutralised before the colour codes surround it, since their own ESC would otherwise be made
    // visible too.
    bytes += shown(text).toUtf8();
    if (coloured)
        bytes += reset;
    if (lineEnd)
        bytes += '\n';
    m_console.write(bytes);
    if (flush)
        m_console.flush();
}

void TerminalOutput::showWelcome()
{
    write({}, "\x1b[1;36m", QStringLiteral("Zelto CLI v") + QLatin1String(zeltoVersion), true, false);
    write({}, "\x1b[90m", QStringLiteral("A CLI interface for Claude through Anthropic's API"), true, false);
    write({}, "\x1b[90m", QStringLiteral("Type 'exit' to quit, 'clear' to clear history, 'history' to view conversation"),
          true, false);
    write({}, nullptr, {}, true, false);
}

void TerminalOutput::showPrompt()
{
    // On a terminal this gives "\n\x1b[1;32m>\x1b[0m"; the space follows uncoloured, and its flush
    // sends both, as no line feed ends the prompt.
    write(u"\n", "\x1b[1;32m", QStringLiteral(">"), false, false);
    write(u" ", nullptr, {}, false, true);
}

void TerminalOutput::showUserMessage(const QString &text)
{
    write(u"\n", "\x1b[1;34m", QStringLiteral("You:"), false, false);
    write(u" ", nullptr, text, true, false);
}

void TerminalOutput::startAssistantResponse()
{
    m_replyOpen = true;
    write(u"\n", "\x1b[1;35m", QStringLiteral("Claude:"), false, false);
    write(u" ", nullptr, {}, false, true);
}

void TerminalOutput::appendAssistantText(const QString &text)
{
    // Not flushed here: createClient has the client call flushText once per arrival of bytes.
    write({}, nullptr, text, false, false);
}

void TerminalOutput::endAssistantResponse()
{
    m_replyOpen = false;
    write({}, nullptr, {}, true, false);
}

void TerminalOutput::showError(const QString &description)
{
    // The reply's partial line is closed where it stands, so the output alone still reads as
    // lines and the error shows on a line of its own.
    if (std::exchange(m_replyOpen, false))
        write({}, nullptr, {}, true, true);
    // Standard error may be redirected separately, so its own terminal state is asked for.
    m_console.writeError(errorLine(description, m_console.errorIsTerminal()));
}

void TerminalOutput::showWarning(const QString &text)
{
    write(u"\n", "\x1b[1;33m", text, true, false);
}

void TerminalOutput::showInfo(const QString &text)
{
    write({}, "\x1b[90m", text, true, false);
}

void TerminalOutput::clearScreen()
{
    // Redirected output must not receive the escape sequences.
    if (m_isTerminal)
        m_console.write("\x1b[2J\x1b[H");
}

void TerminalOutput::showNotice(const QString &text)
{
    write({}, nullptr, text, true, true);
}

void TerminalOutput::showCode(const QString &code)
{
    write({}, nullptr, code, true, true);
}

void TerminalOutput::showQuestion(const QString &text)
{
    write({}, nullptr, text, false, true);
}
