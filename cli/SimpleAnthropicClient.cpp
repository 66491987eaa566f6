/*
 * Sends a conversation to the Messages API and blocks until the reply is complete or has failed.
 * sendMessage wraps stream, which starts an exchange, waits in a local event loop and turns the
 * outcome into a return or an exception. Streamed events reach the caller while the loop runs; a
 * reply fetched whole is replayed by passOnWholeReply as similar events, so callers need one
 * handler for both. Failures leave through sendMessage, where the API key is removed from their
 * text.
 */
#include "SimpleAnthropicClient.h"

#include "ToolError.h"

#include <Http/ApiError.h>
#include <Http/KeyRedaction.h>
#include <Http/MessagesExchange.h>
#include <Http/MessagesRequest.h>
#include <Http/MessagesResponse.h>
#include <Platform/AnthropicEndpoint.h>
#include <Platform/Clock.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Limits the silence between arrivals, apart from the limit on the whole reply set beside it in
// stream().
constexpr int inactivityTimeoutMs = 60'000;

// The API's own explanation from an error body ({"error": {"message": ...}}), if there is one.
QString apiErrorMessage(const QByteArray &body)
{
    // A body that is not JSON, or lacks one of these members, yields empty objects along the way
    // and finally an empty string, so no step needs its own check.
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    return error.value(QLatin1String("message")).toString();
}

} // namespace

SimpleAnthropicClient::SimpleAnthropicClient(QString apiKey, QUrl root, QString model, Clock &clock,
                                             int replyLimitSeconds)
    : m_apiKey(std::move(apiKey))
    , m_root(std::move(root))
    , m_model(std::move(model))
    , m_clock(clock)
    , m_replyLimitSeconds(replyLimitSeconds)
{
}

SimpleAnthropicClient::~SimpleAnthropicClient() = default;

QUrl SimpleAnthropicClient::resolveRoot(const QString &environmentValue)
{
    // Turns a failed resolution into an exception, so a caller that gets a URL back needs no
    // further check.
    const AnthropicEndpoint::Resolution root = AnthropicEndpoint::resolveRoot(environmentValue);
    if (!root)
        throw ToolError(root.error());
    return root.value();
}

int SimpleAnthropicClient::replyLimitFromEnvironment(const std::optional<QByteArray> &environmentValue)
{
    // An unset variable gives the default; one that is set but empty is an error, as it fails the
    // number conversion below.
    if (!environmentValue)
        return defaultReplyLimitSeconds;
    bool ok = false;
    // Surrounding blanks are accepted, so " 90 " gives 90. "1.5" and "90s" fail to convert, and
    // "0" converts but is refused by the range test.
    const int seconds = environmentValue->trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > maxReplyLimitSeconds)
        throw ToolError(QStringLiteral("ZELTO_REPLY_TIMEOUT must be a whole number of seconds from 1 to %1, not \"%2\"")
                            .arg(maxReplyLimitSeconds)
                            .arg(QString::fromUtf8(*environmentValue)));
    return seconds;
}

QUrl SimpleAnthropicClient::messagesUrl() const
{
    return AnthropicEndpoint::messagesUrl(m_root);
}

QByteArray SimpleAnthropicClient::requestBody(const QList<Message> &messages) const
{
    // The members are given by position, so their order must match the declaration of
    // MessagesRequest.
    return MessagesRequest{m_model, messages, m_maxTokens, m_system, std::nullopt, m_streaming}.body();
}

void SimpleAnthropicClient::sendMessage(const QList<Message> &messages,
                                        const std::function<void(const StreamEvent &)> &onEvent)
{
    // A new ToolError is thrown rather than the caught one, so that just the redacted description
    // gets out. The errors stream() throws must derive from ToolError, or they would pass by this
    // handler.
    try {
        stream(messages, onEvent);
    } catch (const ToolError &error) {
        // Error bodies, stream error events and redirect targets are the server's words; a
        // proxy may have echoed the request with its key.
        throw ToolError(KeyRedaction::redact(error.description(), m_apiKey));
    }
}

void SimpleAnthropicClient::passOnWholeReply(const QByteArray &body,
                                             const std::function<void(const StreamEvent &)> &onEvent)
{
    QString why;
    // Parsed completely before the first event is sent, so a malformed body throws without the
    // caller having seen part of a reply.
    const std::optional<MessagesResponse> reply = MessagesResponse::fromJson(body, &why);
    if (!reply)
        throw APIError::invalidResponse(QStringLiteral("the reply is not a Messages reply: ") + why);
    // Input tokens go with the opening event and output tokens with message_delta, each leaving
    // the other count unset, so a caller that reads both has to combine the two events.
    onEvent({QStringLiteral("message_start"), std::nullopt, StreamEvent::Usage{reply->usage.inputTokens, std::nullopt}});
    for (const MessagesResponse::ContentBlock &block : reply->content) {
        // Blocks of another type, or without text, are passed over; each text block becomes one
        // delta holding its whole text.
        if (block.type == QLatin1String("text") && block.text)
            onEvent({QStringLiteral("content_block_delta"), StreamEvent::Delta{QStringLiteral("text_delta"), block.text},
                     std::nullopt});
    }
    onEvent({QStringLiteral("message_delta"), std::nullopt, StreamEvent::Usage{std::nullopt, reply->usage.outputTokens}});
    onEvent({QStringLiteral("message_stop"), std::nullopt, std::nullopt});
    // The whole reply counts as one arrival, so the hook runs once, after the last event.
    if (m_afterEachArrival)
        m_afterEachArrival();
}

void SimpleAnthropicClient::stream(const QList<Message> &messages,
                                   const std::function<void(const StreamEvent &)> &onEvent)
{
    const QUrl url = messagesUrl();
    // The display form is used in error messages, while the request itself goes to url.
    const QString shownUrl = AnthropicEndpoint::forDisplay(url);

    QEventLoop loop;
    MessagesExchange exchange(m_clock);
    std::optional<MessagesExchange::Outcome> outcome;
    MessagesExchange::Settings settings;
    settings.url = url;
    settings.apiKey = m_apiKey.toUtf8();
    settings.inactivityMs = inactivityTimeoutMs;
    // Seconds become milliseconds, so 600 gives 600000. The product is an int, so the limit has to
    // stay at or below 2147483 seconds.
    settings.replyLimitMs = m_replyLimitSeconds * 1000;
    // The callbacks refer to locals of this method, which stay alive because it does not leave
    // before loop.exec() returns.
    exchange.start(settings, requestBody(messages),
                   m_streaming ? MessagesExchange::Mode::stream : MessagesExchange::Mode::whole,
                   {{},
                    onEvent,
                    [&](const MessagesExchange::Outcome &done) {
                        // Stored before quitting, as the switch below dereferences the outcome
                        // without a test.
                        outcome = done;
                        loop.quit();
                    },
                    m_afterEachArrival});
    loop.exec();

    using Kind = MessagesExchange::Outcome::Kind;
    switch (outcome->kind) {
    case Kind::complete:
        // In streaming mode the events were already delivered during the loop, so nothing is left
        // to pass on.
        if (!m_streaming)
            passOnWholeReply(outcome->body, onEvent);
        return;
    // Handled apart from other statuses so the user learns where the server pointed; the target
    // may be missing, hence the substitute wording.
    case Kind::redirect:
        throw APIError::httpError(outcome->status,
                                  QStringLiteral("the server redirected the request to %1; redirects are not followed, "
                                                 "so the API key is not sent there")
                                      .arg(outcome->message.isEmpty() ? QStringLiteral("an address it did not name")
                                                                      : outcome->message));
    case Kind::notEventStream:
        throw APIError::invalidResponse(
            QStringLiteral("expected an event stream (text/event-stream), got %1; is ANTHROPIC_BASE_URL the API's address?")
                .arg(outcome->message.isEmpty() ? QStringLiteral("a reply without a content type") : outcome->message));
    case Kind::streamError:
    case Kind::incomplete:
        throw APIError::streamingError(outcome->message);
    case Kind::replyLimit:
        throw APIError::networkError(
            QStringLiteral("no complete reply within %1 seconds, the limit ZELTO_REPLY_TIMEOUT sets").arg(m_replyLimitSeconds),
            shownUrl);
    // Prefers the API's own words and falls back to a general text when the body holds none. For
    // 429, 503 and 529 a readable retry time is added: 30 turns the fallback into "HTTP Error. Try
    // again in 30 seconds.", and 1 takes the singular.
    case Kind::status: {
        QString message = apiErrorMessage(outcome->body);
        if (message.isEmpty())
            message = QStringLiteral("HTTP Error");
        // A busy or overloaded API says when to come back.
        if (outcome->status == 429 || outcome->status == 529 || outcome->status == 503)
            if (const auto seconds = ApiError::retryAfterFrom(outcome->retryAfter, QDateTime::currentDateTimeUtc()))
                message += QStringLiteral(". Try again in %1.").arg(*seconds == 1 ? QStringLiteral("1 second")
                                                                                   : QStringLiteral("%1 seconds").arg(*seconds));
        throw APIError::httpError(outcome->status, message);
    }
    case Kind::tooLarge:
        throw APIError::invalidResponse(outcome->message);
    // These three share the network error thrown after the switch, which names the address along
    // with the exchange's message.
    case Kind::transport:
    case Kind::protocol:
    case Kind::aborted:
        break;
    }
    throw APIError::networkError(outcome->message, shownUrl);
}
