#pragma once

#include <Http/Message.h>
#include <Http/MessagesExchange.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>


/// The record of one chat: its messages, the reply being streamed, and the token counts the
/// replies reported. The kit's Messages client writes into it as an exchange goes on; views
/// follow its signals. Lives on the main thread, like everything that changes it.
class Conversation : public QObject {
    Q_OBJECT
public:
    explicit Conversation(QObject *parent = nullptr);

    /// Oldest first; roles "user" and "assistant".
    const QList<Message> &messages() const { return m_messages; }
    /// True while a streamed reply is being received.
    bool isStreaming() const { return m_isStreaming; }
    /// The reply being streamed, as far as it has arrived.
    const QString &streamingText() const { return m_streamingText; }
    /// Token counts reported since creation or the last clear().
    qint64 totalInputTokens() const { return m_totalInputTokens; }
    qint64 totalOutputTokens() const { return m_totalOutputTokens; }

    void addMessage(const Message &message);
    /// Forgets the messages, the streamed text and the counts. A stream still running goes on
    /// (its reply lands in the emptied list) and isStreaming keeps its value.
    void clear();
    /// Stops the running stream, if any: it ends without recording a reply. isStreaming goes
    /// false at once; the streamed text is emptied when the stream has stopped.
    void interrupt();

    // For the client that drives the exchange.
    void setStreaming(bool streaming);
    void setStreamingText(const QString &text);
    void appendStreamingText(const QString &text);
    void addTokens(qint64 input, qint64 output);
    /// The stream interrupt() stops; replaced by each new stream.
    void setCurrentExchange(MessagesExchange *exchange);
    MessagesExchange *currentExchange() const { return m_currentExchange; }

Q_SIGNALS:
    void messageAdded(int index);
    /// The messages were emptied by clear().
    void messagesCleared();
    void streamingChanged(bool streaming);
    void streamingTextChanged(const QString &text);
    void tokensChanged();

private:
    QList<Message> m_messages;
    bool m_isStreaming = false;
    QString m_streamingText;
    qint64 m_totalInputTokens = 0;
    qint64 m_totalOutputTokens = 0;
    QPointer<MessagesExchange> m_currentExchange;
};
