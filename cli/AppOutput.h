#pragma once

#include "OutputHandler.h"
#include <ZeltoKit/ProtocolLine.h>

/// The app format: the "ZELTO-CIL:" line protocol (ProtocolLine) that the desktop
/// application's chat window reads. Notices, code and the question before applying code are
/// plain lines outside the protocol, their controls visible (VisibleText). Each line is flushed
/// so the window sees it at once.
class AppOutput final : public OutputHandler {
public:
    explicit AppOutput(Console &console) : OutputHandler(console) {}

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

private:
    /// One line; sent on at once unless `flush` is false (a reply's pieces, see flushText()).
    void writeLine(ProtocolLine::Type type, const QString &payload = {}, bool flush = true);
    void writePlain(const QString &text, bool lineEnd);
};
