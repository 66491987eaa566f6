#include "AnthropicExecutionService.h"

#include "AnthropicClient.h"

#include <Platform/Clock.h>

AnthropicExecutionService::LogEntry AnthropicExecutionService::LogEntry::make(const QString &message, LogType type,
                                                                              std::optional<QString> details,
                                                                              const Clock &clock)
{
    return LogEntry{QUuid::createUuid(), clock.now(), message, type, std::move(details)};
}

AnthropicExecutionService::AnthropicExecutionService(AnthropicClient *client, Clock *clock, QObject *parent)
    : QObject(parent)
    , m_anthropicClient(client ? *client : AnthropicClient::shared())
    , m_clock(clock ? *clock : Clock::system())
{
}
