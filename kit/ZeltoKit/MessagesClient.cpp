/*
 * Sends chat messages to the Messages API, whole or streamed, and records the outcome in a
 * conversation. Both ways check the configuration and address, copy the history, add the new
 * message and hand callbacks to a shared start function. A whole reply is recorded together with
 * its question after success, whereas a stream records the question on acceptance and the reply at
 * the end. Failures are translated into ApiError values, and those found before any request starts
 * are reported from the event loop.
 */
#include "MessagesClient.h"

#include "Conversation.h"

#include <Http/KeyRedaction.h>
#include <Http/MessagesRequest.h>
#include <Platform/AnthropicEndpoint.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

MessagesClient::MessagesClient(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

void MessagesClient::configure(Configuration configuration)
{
    m_configuration = std::move(configuration);
}

// The queued call runs after the sender has returned, so a caller does not get its result in the
// middle of its own call. It is dropped if this client is destroyed first.
void MessagesClient::later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

ApiResult<QUrl> MessagesClient::messagesUrl(const Configuration &configuration)
{
    // The same rule as everywhere the key is sent: https, or http to this machine only.
    const AnthropicEndpoint::Resolution root =
        AnthropicEndpoint::resolveRoot(configuration.root.toString(QUrl::FullyEncoded));
    // There are two ways to fail here: an empty address, which gets a fixed sentence if the
    // resolver accepted it, and an address the resolver refused, which brings its own reason.
    if (configuration.root.isEmpty() || !root)
        return ApiError::of(ApiError::Kind::invalidURL)
            .withDetail(root ? QStringLiteral("no API address is configured") : root.error());
    return AnthropicEndpoint::messagesUrl(root.value());
}

MessagesExchange *MessagesClient::startExchange(const Configuration &configuration, const QUrl &url,
                                                const QList<Message> &history, const Overrides &overrides,
                                                MessagesExchange::Mode mode, MessagesExchange::Callbacks callbacks)
{
    // An override wins over the configured value: with 1000 tokens configured and an override of
    // 500, the request asks for 500. Temperature comes from the configuration alone, and the mode
    // decides whether a stream is requested.
    const MessagesRequest request{overrides.model.value_or(configuration.defaultModel), history,
                                  overrides.maxTokens.value_or(configuration.maxTokens), overrides.systemPrompt,
                                  configuration.temperature, mode == MessagesExchange::Mode::stream};
    MessagesExchange::Settings settings;
    settings.url = url;
    settings.apiKey = configuration.apiKey.toUtf8();
    // The exchange is a child of this client, so it is deleted with the client if it has not
    // finished by then.
    auto *exchange = new MessagesExchange(m_clock, this);
    // The caller's callback is wrapped so that the exchange disposes of itself. deleteLater() is
    // needed because this runs from within the exchange, which must survive until the callback has
    // returned.
    callbacks.onDone = [exchange, done = std::move(callbacks.onDone)](const MessagesExchange::Outcome &outcome) {
        exchange->deleteLater();
        done(outcome);
    };
    exchange->start(settings, request.body(), mode, std::move(callbacks));
    return exchange;
}

// The conversation may be null: the message then goes out without history and nothing is recorded.
void MessagesClient::sendMessage(const QString &content, Conversation *conversation, const Overrides &overrides,
                                 SendDone done)
{
    if (!m_configuration) {
        later([done] { done(ApiError::of(ApiError::Kind::invalidAPIKey)); });
        return;
    }
    const Configuration configuration = *m_configuration;
    const ApiResult<QUrl> url = messagesUrl(configuration);
    if (!url.ok()) {
        later([done, error = url.error()] { done(error); });
        return;
    }
    // This is a copy. The new message is added to it alone, so a failed send leaves the
    // conversation as it was.
    QList<Message> history = conversation ? conversation->messages() : QList<Message>();
    history.append({QStringLiteral("user"), content});

    MessagesExchange::Callbacks callbacks;
    // The key is captured by value, so redaction uses the key this request was sent with even if
    // configure() is called meanwhile. The guarded pointer covers a conversation deleted while the
    // request runs.
    callbacks.onDone = [done, content, key = configuration.apiKey,
                        target = QPointer<Conversation>(conversation)](const MessagesExchange::Outcome &outcome) {
        if (!outcome.ok()) {
            done(errorFor(outcome, key));
            return;
        }
        QString why;
        const std::optional<MessagesResponse> response = MessagesResponse::fromJson(outcome.body, &why);
        if (!response) {
            done(ApiError::decodingError(KeyRedaction::redact(why, key)));
            return;
        }
        if (target) {
            // Question and answer are added together, only after the reply could be decoded. The
            // answer is the text of the first content block; if that has none, the question is
            // recorded alone.
            target->addMessage({QStringLiteral("user"), content});
            if (!response->content.isEmpty() && response->content.first().text)
                target->addMessage({QStringLiteral("assistant"), *response->content.first().text});
            target->addTokens(response->usage.inputTokens, response->usage.outputTokens);
        }
        // Called last, so that the caller already finds the messages and counts in the
        // conversation.
        done(*response);
    };
    startExchange(configuration, url.value(), history, overrides, MessagesExchange::Mode::whole, std::move(callbacks));
}

void MessagesClient::streamMessage(const QString &content, Conversation &conversation, const Overrides &overrides,
                                   std::function<void(const QString &)> onToken, StreamDone done)
{
    if (!m_configuration) {
        later([done] { done(ApiError::of(ApiError::Kind::invalidAPIKey)); });
        return;
    }
    const Configuration configuration = *m_configuration;
    // From here on each way out has to go through settle(), or the conversation would keep showing
    // a running stream. The missing configuration is handled earlier, before anything is changed.
    conversation.setStreaming(true);
    conversation.setStreamingText(QString());
    QPointer<Conversation> target(&conversation);

    // Whichever way the stream ends, the conversation must not be left looking busy; an
    // older stream that ends after a newer one started leaves the newer one's state alone.
    struct Progress {
        QString reply;
        qint64 input = 0;  ///< the counts the API reported so far (running totals)
        qint64 output = 0;
        MessagesExchange *exchange = nullptr;
    };
    // Shared because settle() and the callbacks each hold a copy and must see the same reply,
    // counts and exchange after this function has returned.
    auto progress = std::make_shared<Progress>();
    const auto settle = [target, progress] {
        // If stream B starts while A runs, the current exchange is B; when A ends, B differs from
        // A and nothing is touched. No current exchange at all counts as this stream's own case,
        // so a rejected address still resets the state.
        if (!target || (target->currentExchange() && target->currentExchange() != progress->exchange))
            return;
        target->setStreaming(false);
        target->setStreamingText(QString());
    };

    const ApiResult<QUrl> url = messagesUrl(configuration);
    if (!url.ok()) {
        later([done, settle, error = url.error()] {
            settle();
            done(error);
        });
        return;
    }
    // Copied before onAccepted adds the question to the conversation, so the request contains it
    // once.
    QList<Message> history = conversation.messages();
    history.append({QStringLiteral("user"), content});

    MessagesExchange::Callbacks callbacks;
    // The question is recorded when the exchange reports acceptance, so a request refused before
    // that adds no message.
    callbacks.onAccepted = [target, content] {
        if (target)
            target->addMessage({QStringLiteral("user"), content});
    };
    callbacks.onEvent = [target, progress, onToken](const StreamEvent &event) {
        if (const std::optional<QString> text = event.text()) {
            // The reply is collected here as well as in the conversation, because clear() or a
            // newer stream can empty the streaming text while this one still runs.
            progress->reply += *text;
            if (target)
                target->appendStreamingText(*text);
            if (onToken)
                onToken(*text);
        }
        if (event.usage && target) {
            // Running totals: only what grew since the last report is added.
            const qint64 input = event.usage->inputTokens.value_or(progress->input);
            // A count missing from a report keeps its previous value, so it adds nothing.
            const qint64 output = event.usage->outputTokens.value_or(progress->output);
            // If the first report says 25 input and 1 output and the next only 40 output, the
            // calls add 25 and 1, then 0 and 39, for a total of 25 and 40.
            target->addTokens(input - progress->input, output - progress->output);
            progress->input = input;
            progress->output = output;
        }
    };
    callbacks.onDone = [target, progress, settle, done, key = configuration.apiKey](const MessagesExchange::Outcome &outcome) {
        // The finished message is added before settle() empties the streaming text, so the reply
        // does not vanish from the conversation in between. A stream that failed or delivered no
        // text records no reply.
        if (outcome.ok() && target && !progress->reply.isEmpty())
            target->addMessage({QStringLiteral("assistant"), progress->reply});
        settle();
        // A stopped stream is reported without an error, since stopping it was requested.
        if (outcome.ok() || outcome.kind == MessagesExchange::Outcome::Kind::aborted)
            done(std::nullopt);
        else
            done(errorFor(outcome, key));
    };
    progress->exchange =
        startExchange(configuration, url.value(), history, overrides, MessagesExchange::Mode::stream, std::move(callbacks));
    // settle() compares this pointer with the one in progress, so both have to name the same
    // exchange.
    conversation.setCurrentExchange(progress->exchange);
}

ApiError MessagesClient::parseError(QByteArrayView body, int status)
{
    // A body that is not JSON, or lacks these fields, passes through as empty objects and ends
    // with a type that is not a string, which leads to the status fallback.
    const QJsonObject error = QJsonDocument::fromJson(body.toByteArray()).object().value(QLatin1String("error")).toObject();
    const QJsonValue type = error.value(QLatin1String("type"));
    const QJsonValue message = error.value(QLatin1String("message"));
    if (!type.isString() || !message.isString()) {
        // A proxy or gateway in front of the API answers without its words; the status the
        // API gives these cases still says what the user can do about it.
        switch (status) {
        case 401: return ApiError::of(ApiError::Kind::invalidAPIKey);
        case 402: return ApiError::of(ApiError::Kind::insufficientCredits);
        case 429: return ApiError::of(ApiError::Kind::rateLimitExceeded);
        // A gateway's HTML page with status 502 becomes the network error "HTTP 502".
        default: return ApiError::networkError(QStringLiteral("HTTP %1").arg(status));
        }
    }
    const QString kind = type.toString();
    if (kind == QLatin1String("rate_limit_error"))
        return ApiError::of(ApiError::Kind::rateLimitExceeded);
    if (kind == QLatin1String("insufficient_credit_error"))
        return ApiError::of(ApiError::Kind::insufficientCredits);
    if (kind == QLatin1String("authentication_error"))
        return ApiError::of(ApiError::Kind::invalidAPIKey);
    // Other types keep the API's own type and message; the kinds above replace them.
    return ApiError::apiError(kind, message.toString());
}

ApiError MessagesClient::errorFor(const MessagesExchange::Outcome &outcome, const QString &apiKey)
{
    using Kind = MessagesExchange::Outcome::Kind;
    const auto clean = [&](const QString &text) { return KeyRedaction::redact(text, apiKey); };
    switch (outcome.kind) {
    // Callers come here only when the outcome is not ok; this case falls to the general error at
    // the end.
    case Kind::complete:
        break;
    case Kind::status: {
        const ApiError error = parseError(outcome.body, outcome.status);
        // An apiError carries words from the server, which could repeat the key, so its code and
        // detail are redacted. The other kinds from parseError() hold no server text and pass
        // unchanged.
        const ApiError said =
            (error.kind() == ApiError::Kind::apiError ? ApiError::apiError(clean(error.code()), clean(error.detail())) : error)
                .withStatus(outcome.status);
        // A busy or overloaded API says when to come back; the user is told, not left to guess.
        if (outcome.status == 429 || outcome.status == 529 || outcome.status == 503)
            if (const auto seconds = ApiError::retryAfterFrom(outcome.retryAfter, QDateTime::currentDateTimeUtc()))
                return said.withRetryAfter(*seconds);
        // Reached for other statuses, and for those three when no waiting time could be read.
        // Retry-After may be a number of seconds or a date, hence the current time passed above.
        return said;
    }
    case Kind::redirect:
        // The target is named only if it is known; otherwise the sentence continues straight after
        // "request".
        return ApiError::networkError(QStringLiteral("HTTP %1: the server redirected the request%2; redirects are not "
                                                "followed, so the API key is not sent there")
                                     .arg(outcome.status)
                                     .arg(outcome.message.isEmpty() ? QString() : QStringLiteral(" to ") + clean(outcome.message)));
    case Kind::transport:
        return ApiError::networkError(clean(outcome.message));
    case Kind::protocol:
        return ApiError::of(ApiError::Kind::invalidResponse).withDetail(clean(outcome.message));
    case Kind::notEventStream:
        return ApiError::of(ApiError::Kind::invalidResponse)
            .withDetail(QStringLiteral("expected an event stream, got %1")
                            .arg(outcome.message.isEmpty() ? QStringLiteral("a reply without a content type")
                                                           : outcome.message));
    // The error arrived inside the stream. An empty type is replaced by "error", so the code is
    // not blank.
    case Kind::streamError:
        return ApiError::apiError(outcome.errorType.isEmpty() ? QStringLiteral("error") : clean(outcome.errorType),
                             clean(outcome.message));
    case Kind::incomplete:
        return ApiError::networkError(outcome.message);
    case Kind::replyLimit:
        return ApiError::networkError(QStringLiteral("the reply took too long"));
    case Kind::tooLarge:
        return ApiError::of(ApiError::Kind::invalidResponse).withDetail(outcome.message);
    // Whole-message sends get here when aborted; streamMessage() handles that outcome itself.
    case Kind::aborted:
        return ApiError::of(ApiError::Kind::cancelled);
    }
    return ApiError::networkError(QStringLiteral("unknown failure"));
}
