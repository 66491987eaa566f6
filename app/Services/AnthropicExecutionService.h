#pragma once

#include <Execution/ExecutionLogEntry.h>
#include <Execution/ExecutionTransport.h>
#include <Execution/SpecExecutionEngine.h>

#include <QObject>

class AnthropicClient;
class Clock;
class Preferences;

/// The desktop's spec execution: the shared engine, sending its rounds through the
/// application's Messages client (so every reply also reaches the token usage tracker) with
/// the model the preference "claudeModel" names at the start of each round.
class AnthropicExecutionService : public QObject, public ExecutionTransport {
    Q_OBJECT
public:
    using LogEntry = ExecutionLogEntry;

    /// A service sending through `client`, reading the model from `preferences` and stamping
    /// the log with `clock` (none owned; all must outlive the service).
    AnthropicExecutionService(AnthropicClient &client, Preferences &preferences, Clock &clock,
                              QObject *parent = nullptr);

    SpecExecutionEngine &engine() { return m_engine; }
    AnthropicClient &anthropicClient() const { return m_anthropicClient; }

    void send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done) override;
    void cancel() override;

private:
    AnthropicClient &m_anthropicClient;
    Preferences &m_preferences;
    SpecExecutionEngine m_engine;
};
