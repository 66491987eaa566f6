#include "AnthropicExecutionService.h"

#include "AnthropicClient.h"
#include "Preferences.h"

AnthropicExecutionService::AnthropicExecutionService(AnthropicClient &client, Preferences &preferences, Clock &clock,
                                                     QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_preferences(preferences)
    , m_engine(*this, clock, [this] { return AnthropicClient::selectedModel(m_preferences); }, this)
{
}

void AnthropicExecutionService::send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done)
{
    QList<AnthropicMessage> messages{{QStringLiteral("system"), request.system}};
    for (const ExecutionRequest::Message &m : request.messages)
        messages.append({m.role, m.content});
    m_client.createMessage(request.model, messages, request.maxTokens, this,
                           [done = std::move(done)](const AnthropicResult<AnthropicResponse> &result) {
                               if (!result) {
                                   done({std::nullopt, 0, 0, result.error().description()});
                                   return;
                               }
                               const AnthropicResponse &response = result.value();
                               done({response.firstText(), response.usage.inputTokens, response.usage.outputTokens,
                                     QString()});
                           });
}
