#pragma once

#include "GlobalOptions.h"
#include "OutputHandler.h"
#include <Http/Message.h>

#include <QDateTime>
#include <QList>
#include <QString>

class Console;
class SimpleAnthropicClient;

/// The conversation of the `chat` and `ask` commands: sends each user message with the turns
/// recorded so far, shows the streamed reply through the output handler and records the turns.
class ChatSession {
public:
    ChatSession(SimpleAnthropicClient &client, const GlobalOptions &options, Console &console, OutputHandler &output);

    /// One exchange. Records the user turn, shows it, streams the reply (recorded as an
    /// assistant turn once complete); the assistant label shows with the first text, or at the
    /// end of a reply without text. On failure reports the error once through the output
    /// handler and throws it on; the user turn stays, no assistant turn is added.
    void sendMessage(const QString &message);

    /// `ask`: sends the question, behind a system-context block when `withContext`.
    void askQuestion(const QString &question, bool withContext);

    /// The interactive loop of the terminal and json formats: welcome, then prompt and read
    /// until exit/quit (any letter case) or the end of input; "clear" and "history" are
    /// commands, empty lines are skipped, anything else is sent. A failed exchange has been
    /// reported by `sendMessage`, and the loop goes on.
    void startInteractiveMode();

    /// The app format's loop: every non-empty line of standard input is sent as a message and
    /// answered with the protocol (a failure shows as an ERROR line); returns at end of input.
    void runAppMode();

    /// The text `ask --with-context` sends: a system-context block, then the question.
    static QString contextualQuestion(const QString &question, const QString &currentDirectory,
                                      const QDateTime &now);

    const QList<Message> &history() const { return m_history; }

    /// Whether complete replies are kept in the history (the default). A session that will
    /// send nothing more (`ask`, a single exchange) turns it off: a long reply is megabytes
    /// that no later request would carry.
    void setRemembersReplies(bool remembers) { m_remembersReplies = remembers; }

private:
    void showHistory();

    SimpleAnthropicClient &m_client;
    GlobalOptions m_options;
    Console &m_console;
    OutputHandler &m_output;
    QList<Message> m_history;
    bool m_remembersReplies = true;
};
