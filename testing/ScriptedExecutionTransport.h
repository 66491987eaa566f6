#pragma once

#include <Execution/ExecutionTransport.h>

#include <QObject>
#include <QStringList>

/// A stand-in for the Messages API in pictures of the execution sheet: answers each round with
/// the next scripted text after a short pause; with no text left, the request stays unanswered,
/// so the sheet stays in its running state.
class ScriptedExecutionTransport : public QObject, public ExecutionTransport {
    Q_OBJECT
public:
    explicit ScriptedExecutionTransport(QStringList replies, QObject *parent = nullptr);

    void send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done) override;
    void cancel() override;

private:
    QStringList m_replies;
    QObject *m_round = nullptr; ///< the round in flight: its reply goes with it
};
