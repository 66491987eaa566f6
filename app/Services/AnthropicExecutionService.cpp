#include "AnthropicExecutionService.h"

#include "AnthropicClient.h"
#include "Preferences.h"

#include <Http/ApiError.h>
#include <ZeltoKit/MessagesClient.h>

namespace {

// A failed round as the sheet's footer shows it: for an error reply, the status and the API's
// own words instead of the raw body.
QString failureText(const AnthropicError &error)
{
    if (error.kind != AnthropicError::Kind::networkError || error.status == 0)
        return error.description();
    const ApiError api = MessagesClient::parseError(error.message.toUtf8(), error.status);
    const QString status = QString::number(error.status);
    switch (api.kind()) {
    case ApiError::Kind::api:
        return QStringLiteral("The API answered with HTTP status %1: %2").arg(status, api.detail());
    case ApiError::Kind::network:
        return QStringLiteral("The API answered with HTTP status %1 and no message.").arg(status);
    default:
        return QStringLiteral("The API answered with HTTP status %1: %2").arg(status, api.description());
    }
}

} // namespace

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
                                   done({std::nullopt, 0, 0, failureText(result.error())});
                                   return;
                               }
                               const AnthropicResponse &response = result.value();
                               done({response.firstText(), response.usage.inputTokens, response.usage.outputTokens,
                                     QString()});
                           });
}
