/*
 * Plays back scripted texts, one for each send, and delivers each from the event loop through a
 * timer tied to m_round, so deleting that object drops the pending reply.
 */
#include "ScriptedExecutionTransport.h"

#include <QTimer>

ScriptedExecutionTransport::ScriptedExecutionTransport(QStringList replies, QObject *parent)
    : QObject(parent)
    , m_replies(std::move(replies))
{
}

void ScriptedExecutionTransport::send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done)
{
    if (m_replies.isEmpty())
        return;
    const QString text = m_replies.takeFirst();
    const qint64 input = request.system.size() / 4;
    delete m_round;
    m_round = new QObject(this);
    QTimer::singleShot(300, m_round, [this, done = std::move(done), text, input] {
        // Clearing m_round after done would wipe out a round that done itself had started through
        // send.
        m_round->deleteLater();
        m_round = nullptr;
        done({text, input, text.size() / 4, QString()});
    });
}

void ScriptedExecutionTransport::cancel()
{
    delete m_round;
    m_round = nullptr;
}

#include "moc_ScriptedExecutionTransport.cpp"
