/*
 * Carries the execution engine's rounds over the shared Messages client. The engine calls send()
 * with a request, which is rebuilt as a client request; the client's result comes back through one
 * callback as either reply text with token counts or a readable failure. cancel() drops whatever
 * was sent with this object as context.
 */
#include "AnthropicExecutionService.h"

#include "AnthropicClient.h"
#include "Preferences.h"

namespace {

// A failed round as the sheet's footer shows it: for an error reply, its status and the API's
// own words.
QString failureText(const AnthropicError &error)
{
    if (error.status() == 0)
        return error.description();
    const QString status = QString::number(error.status());
    switch (error.kind()) {
    case AnthropicError::Kind::apiError:
        // Both values go into a single arg() call, so a "%1" or "%2" inside the API's own text is
        // left as it is.
        return QStringLiteral("The API answered with HTTP status %1: %2").arg(status, error.detail());
    case AnthropicError::Kind::networkError:
        return QStringLiteral("The API answered with HTTP status %1 and no message.").arg(status);
    // Other kinds fall back on their fixed sentence: status 429 with rateLimitExceeded ends in
    // "429: Rate limit exceeded".
    default:
        return QStringLiteral("The API answered with HTTP status %1: %2").arg(status, error.description());
    }
}

} // namespace


// m_engine is declared last, so both references are bound before it is built. The model lambda
// reads the preference each time it is called rather than once here.
AnthropicExecutionService::AnthropicExecutionService(AnthropicClient &client, Preferences &preferences, Clock &clock,
                                                     QObject *parent)
    : QObject(parent)
    , m_anthropicClient(client)
    , m_preferences(preferences)
    , m_engine(*this, clock, [this] { return AnthropicClient::selectedModel(m_preferences); }, this)
{
}

void AnthropicExecutionService::send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done)
{
    MessagesRequest messages;
    messages.model = request.model;
    messages.maxTokens = int(request.maxTokens);
    messages.system = request.system;
    for (const ExecutionRequest::Message &m : request.messages)
        messages.messages.append({m.role, m.content});
    // `this` is the context that cancel() later names, so the two must stay the same object.
    m_anthropicClient.createMessage(std::move(messages), this,
                           [done = std::move(done)](const AnthropicResult<AnthropicResponse> &result) {
                               if (!result) {
                                   done({std::nullopt, 0, 0, failureText(result.error())});
                                   return;
                               }
                               const AnthropicResponse &response = result.value();
                               // A reply without content blocks gives no text and an empty error,
                               // so the text can be missing without a failure.
                               done({response.firstText(), response.usage.inputTokens, response.usage.outputTokens,
                                     QString()});
                           });
}

void AnthropicExecutionService::cancel()
{
    // The engine's rounds are the only calls made for this object.
    m_anthropicClient.cancel(this);
}

#include "moc_AnthropicExecutionService.cpp"
