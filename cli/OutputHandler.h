#pragma once

#include "GlobalOptions.h"

#include <QString>

class Console;

/// The single writer of the tool's conversation output, in the chosen format: coloured text
/// for a person (colours only when standard output is a terminal), one JSON object per line,
/// or the app format's protocol lines (ProtocolLine). Never fails towards the caller.
///
/// The terminal format flushes the prompt, the assistant label and each reply piece, so a
/// streamed reply shows as it arrives; json and app lines are flushed one by one, so a reader
/// on a pipe sees each line at once.
class OutputHandler {
public:
    /// Decides once, now, whether standard output is a terminal.
    OutputHandler(OutputFormat format, Console &console);

    void showWelcome();
    void showPrompt();
    void showUserMessage(const QString &text);
    void startAssistantResponse();
    void appendAssistantText(const QString &text);
    void endAssistantResponse();
    void showError(const QString &text);
    void showWarning(const QString &text);
    void showInfo(const QString &text);
    void clearScreen();

    OutputFormat format() const { return m_format; }

private:
    void writeJson(std::initializer_list<std::pair<const char *, QString>> fields);
    void writeTerminal(const QString &coloured, const QString &plain, bool lineEnd, bool flush);

    OutputFormat m_format;
    Console &m_console;
    bool m_isTerminal;
};
