#include "SimpleAnthropicClient.h"

#include "ToolError.h"

#include <Http/HttpStream.h>
#include <Http/KeyRedaction.h>
#include <Http/SseDecoder.h>
#include <Platform/AnthropicEndpoint.h>
#include <Platform/Clock.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int inactivityTimeoutMs = 60'000;
// An error body is read for its message only; a server that sends megabytes is not waited on.
constexpr qsizetype errorBodyCap = 64 * 1024;

// The API's own explanation from an error body ({"error": {"message": ...}}), if there is one.
QString apiErrorMessage(const QByteArray &body)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    return error.value(QLatin1String("message")).toString();
}

// The media type of the reply, lower-cased, without parameters ("text/event-stream").
QByteArray mediaType(const HttpStream::Head &head)
{
    const QByteArray header = head.header("Content-Type");
    const qsizetype semicolon = header.indexOf(';');
    return (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
}

ToolError notAnEventStream(const HttpStream::Head &head)
{
    const QByteArray type = mediaType(head);
    return APIError::invalidResponse(
        QStringLiteral("expected an event stream (text/event-stream), got %1; is ANTHROPIC_BASE_URL the API's address?")
            .arg(type.isEmpty() ? QStringLiteral("a reply without a content type") : QString::fromLatin1(type)));
}

ToolError redirectRefused(const HttpStream::Head &head, const QUrl &requestUrl)
{
    const QUrl target = QUrl::fromEncoded(head.header("Location"));
    const QString where = target.isEmpty() ? QStringLiteral("an address it did not name")
                                           : AnthropicEndpoint::forDisplay(requestUrl.resolved(target));
    return APIError::httpError(head.status, QStringLiteral("the server redirected the request to %1; redirects are not "
                                                           "followed, so the API key is not sent there")
                                                .arg(where));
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
    const AnthropicEndpoint::Resolution root = AnthropicEndpoint::resolveRoot(environmentValue);
    if (!root)
        throw ToolError(root.error());
    return root.value();
}

int SimpleAnthropicClient::replyLimitFromEnvironment(const std::optional<QByteArray> &environmentValue)
{
    if (!environmentValue)
        return defaultReplyLimitSeconds;
    bool ok = false;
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
    QJsonArray array;
    for (const Message &m : messages)
        array.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    QJsonObject body{
        {QStringLiteral("model"), m_model},
        {QStringLiteral("messages"), array},
        {QStringLiteral("max_tokens"), m_maxTokens},
        {QStringLiteral("stream"), true},
    };
    if (m_system)
        body.insert(QStringLiteral("system"), *m_system);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void SimpleAnthropicClient::sendMessage(const QList<Message> &messages,
                                        const std::function<void(const StreamEvent &)> &onEvent)
{
    try {
        stream(messages, onEvent);
    } catch (const ToolError &error) {
        // Error bodies, stream error events and redirect targets are the server's words; a
        // proxy may have echoed the request with its key.
        throw ToolError(KeyRedaction::redact(error.description(), m_apiKey));
    }
}

void SimpleAnthropicClient::stream(const QList<Message> &messages,
                                   const std::function<void(const StreamEvent &)> &onEvent)
{
    const QUrl url = messagesUrl();
    const QString shownUrl = AnthropicEndpoint::forDisplay(url);
    const HttpStream::Headers headers{
        {"x-api-key", m_apiKey.toUtf8()},
        {"anthropic-version", "2023-06-01"},
        {"content-type", "application/json"},
    };

    QEventLoop loop;
    HttpStream http(m_clock);
    SseDecoder decoder;
    std::optional<HttpStream::Head> head;
    std::optional<ToolError> failure;
    QByteArray errorBody;
    bool limitReached = false;

    const auto stop = [&](ToolError error) {
        failure = std::move(error);
        http.abort();
        loop.quit();
    };
    const auto onHead = [&](const HttpStream::Head &received) {
        head = received;
        if (received.status >= 300 && received.status < 400)
            stop(redirectRefused(received, url));
        else if (received.status == 200 && mediaType(received) != "text/event-stream")
            stop(notAnEventStream(received)); // an HTML page or a plain JSON answer, however long
    };
    const auto onBody = [&](QByteArrayView bytes) {
        if (head->status != 200) {
            errorBody += bytes.first(qMin(bytes.size(), errorBodyCap - errorBody.size()));
            return;
        }
        for (const StreamEvent &event : decoder.feed(bytes)) {
            if (http.isFinished())
                return; // stopped by the reply limit meanwhile
            onEvent(event);
        }
        if (decoder.state() != SseDecoder::State::Streaming) {
            // Complete, or an error event: whatever follows is not part of the reply.
            http.abort();
            loop.quit();
        }
    };
    http.post(url, headers, requestBody(messages), inactivityTimeoutMs, {onHead, onBody, [&] { loop.quit(); }});

    // Activity does not extend this limit: a server that only sends keep-alive comments
    // would otherwise hold the tool open for ever.
    const quint64 limitTimer = m_clock.schedule(m_replyLimitSeconds * 1000, &loop, [&] {
        limitReached = true;
        http.abort();
        loop.quit();
    });
    // A socket can fail inside post(), before the loop runs; a quit then would be lost.
    if (!http.isFinished())
        loop.exec();
    m_clock.cancel(limitTimer);

    if (failure)
        throw *failure;
    if (decoder.state() == SseDecoder::State::Complete)
        return;
    if (decoder.state() == SseDecoder::State::Failed)
        throw APIError::streamingError(decoder.errorMessage());
    if (limitReached) {
        throw APIError::networkError(QStringLiteral("no complete reply within %1 seconds, the limit ZELTO_REPLY_TIMEOUT "
                                                    "sets")
                                         .arg(m_replyLimitSeconds),
                                     shownUrl);
    }
    if (!head)
        throw APIError::networkError(http.errorString(), shownUrl);
    if (head->status != 200) {
        const QString message = apiErrorMessage(errorBody);
        throw APIError::httpError(head->status, message.isEmpty() ? QStringLiteral("HTTP Error") : message);
    }
    // A 200 event stream that ended, or broke off, before its last event.
    if (http.failure() != HttpStream::Failure::none)
        throw APIError::networkError(http.errorString(), shownUrl);
    for (const StreamEvent &event : decoder.finish())
        onEvent(event);
    if (decoder.state() == SseDecoder::State::Complete)
        return;
    throw APIError::streamingError(decoder.errorMessage());
}
