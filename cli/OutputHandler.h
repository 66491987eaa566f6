#pragma once

#include "GlobalOptions.h"

#include <QByteArray>
#include <QString>
#include <memory>

class Console;
class ToolError;

/// The single writer of the tool's conversation output. Each output format is its own
/// implementation (TerminalOutput, JsonOutput, AppOutput), made once per run by `create`, so
/// a format's rules live in one place. Never fails towards the caller.
///
/// Every format writes each piece of a streamed reply as it arrives and keeps none of it, so
/// a reply of any length costs the same memory.
class OutputHandler {
public:
    /// The writer for `format`. The terminal format decides once, now, whether standard output
    /// (for colours and neutralised control characters) and standard error are terminals.
    static std::unique_ptr<OutputHandler> create(OutputFormat format, Console &console);

    virtual ~OutputHandler() = default;

    virtual void showWelcome() = 0;
    virtual void showPrompt() = 0;
    virtual void showUserMessage(const QString &text) = 0;
    virtual void startAssistantResponse() = 0;
    /// Writes a piece of the reply without sending it on: the caller calls flushText() once
    /// the pieces that arrived together are written.
    virtual void appendAssistantText(const QString &text) = 0;
    virtual void endAssistantResponse() = 0;
    /// `description` without the word "Error": the terminal format writes "Error: " +
    /// description on standard error, ending a reply line left open on standard output first;
    /// json and app write "Error: " + description in their own form on standard output.
    virtual void showError(const QString &description) = 0;
    virtual void showWarning(const QString &text) = 0;
    virtual void showInfo(const QString &text) = 0;
    virtual void clearScreen() = 0;

    /// A line that is not part of the conversation (the key lookup's notes, "Code written to:
    /// ..."): a plain line in the terminal and app formats, an "info" object in json.
    virtual void showNotice(const QString &text) = 0;
    /// Generated code: plain lines in the terminal and app formats, a "code" object in json.
    virtual void showCode(const QString &code) = 0;
    /// A question whose answer is read next: the text without a line end in the terminal and
    /// app formats, a "question" object in json.
    virtual void showQuestion(const QString &text) = 0;

    /// Sends on what was written (the reply's pieces, above).
    void flushText();

    /// showError() for a failure the caller throws on; marks it reported when its line went to
    /// standard error, so the entry does not repeat it.
    void reportFailure(ToolError &error);

    /// The line standard error shows for a failure: "Error: " + description and a line end;
    /// on a terminal with a red label and the description's control characters neutralised.
    static QByteArray errorLine(const QString &description, bool terminal);

protected:
    explicit OutputHandler(Console &console) : m_console(console) {}
    /// Whether showError() writes to standard error.
    virtual bool reportsOnStandardError() const { return false; }

    Console &m_console;
};
