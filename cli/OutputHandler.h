#pragma once

#include "GlobalOptions.h"

#include <QString>

class Console;
class ToolError;

/// The single writer of the tool's conversation output, in the chosen format: coloured text
/// for a person (colours only when standard output is a terminal), one JSON object per line,
/// or the app format's protocol lines (ProtocolLine). Never fails towards the caller.
///
/// In the json format standard output carries JSON objects only. In the terminal format an
/// error goes to standard error, and on a terminal every text is shown with its control
/// characters neutralised (TerminalText), since much of it comes from the model or a server.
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
    /// `description` without the word "Error": the terminal format writes "Error: " +
    /// description on standard error, ending a reply line left open on standard output first;
    /// json and app write "Error: " + description in their own form on standard output.
    void showError(const QString &description);
    /// showError() for a failure the caller throws on; marks it reported when its line went to
    /// standard error, so the entry does not repeat it.
    void reportFailure(ToolError &error);
    void showWarning(const QString &text);
    void showInfo(const QString &text);
    void clearScreen();

    /// A line that is not part of the conversation (the key lookup's notes, "Code written to:
    /// ..."): a plain line in the terminal and app formats, an "info" object in json.
    void showNotice(const QString &text);
    /// Generated code: plain lines in the terminal and app formats, a "code" object in json.
    void showCode(const QString &code);
    /// A question whose answer is read next: the text without a line end in the terminal and
    /// app formats, a "question" object in json.
    void showQuestion(const QString &text);

    OutputFormat format() const { return m_format; }

    /// The line standard error shows for a failure: "Error: " + description and a line end;
    /// on a terminal with a red label and the description's control characters neutralised.
    static QByteArray errorLine(const QString &description, bool terminal);

private:
    void writeJson(std::initializer_list<std::pair<const char *, QString>> fields);
    void writeTerminal(const QString &coloured, const QString &plain, bool lineEnd, bool flush);
    void writePlain(const QString &text, bool lineEnd);
    QString shown(const QString &text) const;

    OutputFormat m_format;
    Console &m_console;
    bool m_isTerminal;
    bool m_replyOpen = false;
};
