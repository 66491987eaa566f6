/*
 * Stores one chat's state and announces each change after making it, so a slot that reads the
 * getters sees the new values. The streaming and token methods stay silent when nothing would
 * change, which spares views needless updates.
 */
#include "Conversation.h"

#include <Http/MessagesExchange.h>

Conversation::Conversation(QObject *parent) : QObject(parent) {}

void Conversation::addMessage(const Message &message)
{
    m_messages.append(message);
    // The index is that of the message just appended: 0 for the first.
    Q_EMIT messageAdded(int(m_messages.size()) - 1);
}

void Conversation::clear()
{
    m_messages.clear();
    Q_EMIT messagesCleared();
    setStreamingText(QString());
    if (m_totalInputTokens != 0 || m_totalOutputTokens != 0) {
        m_totalInputTokens = 0;
        m_totalOutputTokens = 0;
        Q_EMIT tokensChanged();
    }
}

void Conversation::interrupt()
{
    // The pointer reads null once the exchange is deleted, so a finished stream is not aborted.
    if (m_currentExchange)
        m_currentExchange->abort();
    setStreaming(false);
}

void Conversation::setStreaming(bool streaming)
{
    // interrupt() and the end of the stream may both set false; only the first emits.
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    Q_EMIT streamingChanged(streaming);
}

void Conversation::setStreamingText(const QString &text)
{
    if (m_streamingText == text)
        return;
    m_streamingText = text;
    Q_EMIT streamingTextChanged(m_streamingText);
}

void Conversation::appendStreamingText(const QString &text)
{
    if (text.isEmpty())
        return;
    m_streamingText += text;
    Q_EMIT streamingTextChanged(m_streamingText);
}

void Conversation::addTokens(qint64 input, qint64 output)
{
    if (input == 0 && output == 0)
        return;
    m_totalInputTokens += input;
    m_totalOutputTokens += output;
    Q_EMIT tokensChanged();
}

void Conversation::setCurrentExchange(MessagesExchange *exchange)
{
    m_currentExchange = exchange;
}

#include "moc_Conversation.cpp"
