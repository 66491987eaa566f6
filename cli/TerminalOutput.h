#pragma once

#include "OutputHandler.h"

/// The terminal format: text for a person. On a terminal with colours, and with every text's
/// control characters neutralised (TerminalText), since much of it comes from the model or a
/// server; redirected, the same texts plain and as they are. The prompt, the reply label and
/// each reply piece are flushed at once, so a streamed reply shows as it arrives. Errors go
/// to standard error.
class TerminalOutput final : public OutputHandler {
public:
    explicit TerminalOutput(Console &console);

    void showWelcome() override;
    void showPrompt() override;
    void showUserMessage(const QString &text) override;
    void startAssistantResponse() override;
    void appendAssistantText(const QString &text) override;
    void endAssistantResponse() override;
    void showError(const QString &description) override;
    void showWarning(const QString &text) override;
    void showInfo(const QString &text) override;
    void clearScreen() override;
    void showNotice(const QString &text) override;
    void showCode(const QString &code) override;
    void showQuestion(const QString &text) override;

protected:
    bool reportsOnStandardError() const override { return true; }

private:
    /// `text` as the screen may show it: neutralised on a terminal, unchanged otherwise.
    QString shown(const QString &text) const;
    /// Writes `before` + `colour` (on a terminal only) + shown(text) + the reset, then a line
    /// end when `lineEnd`, then flushes when `flush`.
    void write(QStringView before, const char *colour, const QString &text, bool lineEnd, bool flush);

    bool m_isTerminal;
    bool m_replyOpen = false;
};
