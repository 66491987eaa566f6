#pragma once

#include "OutputHandler.h"

#include <QByteArray>
#include <QStringView>
#include <initializer_list>
#include <utility>

/// The json format: one compact JSON object per line, for programs, and nothing else on
/// standard output. Every value is a string; "type" comes first. Each line is flushed so a
/// reader on a pipe sees it at once.
class JsonOutput final : public OutputHandler {
public:
    explicit JsonOutput(Console &console) : OutputHandler(console) {}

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

    /// `text` as a JSON string literal, quotes included, in UTF-8: quote, backslash and control
    /// characters escaped, everything else as it is.
    static void appendString(QByteArray &out, QStringView text);

private:
    /// One object on a line; sent on at once unless `flush` is false (a reply's pieces).
    void writeObject(std::initializer_list<std::pair<const char *, QStringView>> members, bool flush = true);

    QByteArray m_line; ///< reused, so a long reply does not allocate a line per piece
};
