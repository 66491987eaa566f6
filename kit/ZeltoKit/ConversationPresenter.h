#pragma once

#include "Conversation.h"

#include <Platform/Background.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

/// What the conversation view shows and does, without widgets: whether a send is running,
/// which rows and button are shown, the footer's counts and the error to report. The view
/// binds to it; the host hands in the send operation.
class ConversationPresenter : public QObject {
    Q_OBJECT
public:
    /// The host's send: sends `text` (usually by streaming into the conversation) and calls
    /// `finished` once, later, with the error's sentence when it failed.
    using SendOperation =
        std::function<void(const QString &text, std::function<void(const std::optional<QString> &error)> finished)>;

    ConversationPresenter(Conversation &conversation, SendOperation send, QObject *parent = nullptr);

    Conversation &conversation() const { return *m_conversation; }

    /// `input` without surrounding white space and line breaks; empty means nothing to send.
    static QString sendableText(const QString &input);
    /// Whether Send is offered for `input` (no send running, something to send).
    bool canSend(const QString &input) const { return !m_processing && !sendableText(input).isEmpty(); }

    /// Starts a send of `input`; false (and nothing happens) when there is nothing to send or a
    /// send is running. The caller empties its field on true.
    bool send(const QString &input);
    /// Stops the conversation's stream and ends the running send; its late result is ignored.
    void cancel();

    bool isProcessing() const { return m_processing; }
    /// The bubble of the reply being streamed: while streaming and once text has arrived.
    bool showsStreamingBubble() const;
    /// The thinking row: while a send runs and nothing streams yet.
    bool showsThinking() const;
    QString inputTokensText() const;
    QString outputTokensText() const;

    /// The error of the last failed send, for the alert.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    /// The alert's text: the error, or a fallback when none was recorded.
    QString alertText() const;

Q_SIGNALS:
    /// Anything shown changed (processing, rows, counts).
    void changed();
    /// A send failed; show the alert.
    void failed(const QString &message);
    /// A send ended (either way): the input may take the focus again.
    void sendEnded();

private:
    void setProcessing(bool processing);

    QPointer<Conversation> m_conversation;
    SendOperation m_send;
    bool m_processing = false;
    // A result that arrives after a cancel or a newer send is stale.
    Background::Task m_sending{this};
    std::optional<QString> m_errorMessage;
};
