/*
 * Turns a conversation and a host's send function into display state, with one send at a time. A
 * ticket taken for each send decides whether its result still counts, and the conversation's own
 * signals are passed on as a general change.
 */
#include "ConversationPresenter.h"

#include "Conversation.h"

ConversationPresenter::ConversationPresenter(Conversation &conversation, SendOperation send, QObject *parent)
    : QObject(parent), m_conversation(&conversation), m_send(std::move(send))
{
    connect(&conversation, &Conversation::streamingChanged, this, &ConversationPresenter::changed);
    connect(&conversation, &Conversation::streamingTextChanged, this, &ConversationPresenter::changed);
    connect(&conversation, &Conversation::tokensChanged, this, &ConversationPresenter::changed);
}

QString ConversationPresenter::sendableText(const QString &input)
{
    return input.trimmed();
}

bool ConversationPresenter::send(const QString &input)
{
    const QString text = sendableText(input);
    if (text.isEmpty() || m_processing || !m_send)
        return false;
    const Background::Task::Ticket ticket = m_sending.renew();
    m_errorMessage.reset();
    // This is set before the host's function runs, so that a second send attempted from inside it
    // is refused.
    setProcessing(true);
    // A current ticket means this presenter is still there: the task goes with it.
    m_send(text, [this, ticket](const std::optional<QString> &error) {
        if (!ticket.isCurrent())
            return;
        // Processing ends before the failure and the end are reported, so slots of both signals
        // find the presenter ready for another send.
        setProcessing(false);
        if (error) {
            m_errorMessage = *error;
            Q_EMIT failed(alertText());
        }
        Q_EMIT sendEnded();
    });
    return true;
}

void ConversationPresenter::cancel()
{
    if (!m_processing)
        return;
    // The ticket is cancelled before the stream is aborted. If the abort makes the host report its
    // result right away, that report is already stale and sendEnded is emitted once, from here.
    m_sending.cancel();
    if (m_conversation)
        m_conversation->interrupt();
    setProcessing(false);
    Q_EMIT sendEnded();
}

bool ConversationPresenter::showsStreamingBubble() const
{
    return m_conversation && m_conversation->isStreaming() && !m_conversation->streamingText().isEmpty();
}

bool ConversationPresenter::showsThinking() const
{
    return m_processing && m_conversation && !m_conversation->isStreaming();
}

QString ConversationPresenter::inputTokensText() const
{
    // The conversation is held by a QPointer; once it is gone the text falls back to "0 input".
    return QStringLiteral("%1 input").arg(m_conversation ? m_conversation->totalInputTokens() : 0);
}

QString ConversationPresenter::outputTokensText() const
{
    return QStringLiteral("%1 output").arg(m_conversation ? m_conversation->totalOutputTokens() : 0);
}

QString ConversationPresenter::alertText() const
{
    return m_errorMessage.value_or(QStringLiteral("An unknown error occurred"));
}

void ConversationPresenter::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    Q_EMIT changed();
}

#include "moc_ConversationPresenter.cpp"
