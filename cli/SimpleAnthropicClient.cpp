#include "SimpleAnthropicClient.h"

#include "ToolError.h"

#include <Http/KeyRedaction.h>
#include <Http/SseDecoder.h>
#include <Platform/AnthropicEndpoint.h>
#include <Platform/Clock.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int inactivityTimeoutMs = 60'000;
constexpr qsizetype readBufferBytes = 64 * 1024;
// An error body is read for its message only; a server that sends megabytes is not waited on.
constexpr qsizetype errorBodyCap = 64 * 1024;

// The API's own explanation from an error body ({"error": {"message": ...}}), if there is one.
QString apiErrorMessage(const QByteArray &body)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    return error.value(QLatin1String("message")).toString();
}

// The media type of the reply, lower-cased, without parameters ("text/event-stream").
QByteArray mediaType(const QNetworkReply &reply)
{
    const QByteArray header = reply.rawHeader("Content-Type");
    const qsizetype semicolon = header.indexOf(';');
    return (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
}

bool isEventStream(const QNetworkReply &reply)
{
    return mediaType(reply) == "text/event-stream";
}

ToolError notAnEventStream(const QNetworkReply &reply)
{
    const QByteArray type = mediaType(reply);
    return APIError::invalidResponse(
        QStringLiteral("expected an event stream (text/event-stream), got %1; is ANTHROPIC_BASE_URL the API's address?")
            .arg(type.isEmpty() ? QStringLiteral("a reply without a content type") : QString::fromLatin1(type)));
}

// Nothing but the transfer timeout cancels a request, so a cancel means the server went quiet.
ToolError transportFailure(const QNetworkReply &reply, const QString &url)
{
    const auto error = reply.error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return APIError::networkError(QStringLiteral("no data for %1 seconds").arg(inactivityTimeoutMs / 1000), url);
    return APIError::networkError(reply.errorString(), url);
}

ToolError redirectRefused(const QNetworkReply &reply, int status, const QUrl &requestUrl)
{
    QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        target = QUrl::fromEncoded(reply.rawHeader("Location"));
    const QString where = target.isEmpty() ? QStringLiteral("an address it did not name")
                                           : AnthropicEndpoint::forDisplay(requestUrl.resolved(target));
    return APIError::httpError(status, QStringLiteral("the server redirected the request to %1; redirects are not "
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
    const QJsonObject body{
        {QStringLiteral("model"), m_model},
        {QStringLiteral("messages"), array},
        {QStringLiteral("max_tokens"), 4096},
        {QStringLiteral("stream"), true},
    };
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
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // A redirect would carry the key to wherever the server points.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    const QUrl url = messagesUrl();
    const QString shownUrl = AnthropicEndpoint::forDisplay(url);
    QNetworkRequest request(url);
    request.setTransferTimeout(inactivityTimeoutMs);
    request.setRawHeader("x-api-key", m_apiKey.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
    request.setRawHeader("content-type", "application/json");

    QNetworkReply *reply = m_network->post(request, requestBody(messages));
    std::unique_ptr<QNetworkReply> owner(reply);

    QEventLoop loop;
    SseDecoder decoder;
    enum class Head { unread, eventStream, other } head = Head::unread;
    std::optional<ToolError> failure;
    QByteArray errorBody;
    qint64 received = 0;
    bool limitReached = false;

    const auto deliver = [&](const QList<StreamEvent> &events) {
        for (const StreamEvent &event : events)
            onEvent(event);
    };

    // One buffer for every read, so a long reply does not allocate per read.
    QByteArray readBuffer(readBufferBytes, Qt::Uninitialized);
    const auto readStream = [&] {
        while (decoder.state() == SseDecoder::State::Streaming) {
            const qint64 n = reply->read(readBuffer.data(), readBuffer.size());
            if (n <= 0)
                break;
            received += n;
            deliver(decoder.feed(QByteArrayView(readBuffer.constData(), n)));
        }
    };
    const auto readErrorBody = [&] {
        if (errorBody.size() < errorBodyCap)
            errorBody += reply->read(errorBodyCap - errorBody.size());
        reply->skip(reply->bytesAvailable());
    };

    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (head == Head::unread) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            head = status == 200 && isEventStream(*reply) ? Head::eventStream : Head::other;
            if (status == 200 && head == Head::other) {
                // An HTML page or a plain JSON answer is not the reply, however long it is.
                failure = notAnEventStream(*reply);
                loop.quit();
                return;
            }
        }
        if (head == Head::other) {
            readErrorBody();
            return;
        }
        readStream();
        if (decoder.state() != SseDecoder::State::Streaming)
            loop.quit(); // complete, or an error event: whatever follows is not part of the reply
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // Activity does not extend this limit: a server that only sends keep-alive comments
    // would otherwise hold the tool open for ever.
    const quint64 limitTimer = m_clock.schedule(m_replyLimitSeconds * 1000, &loop, [&] {
        limitReached = true;
        loop.quit();
    });
    loop.exec();
    m_clock.cancel(limitTimer);

    if (!reply->isFinished()) {
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
    }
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

    // The reply has finished without completing the stream.
    const QNetworkReply::NetworkError networkError = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw transportFailure(*reply, shownUrl);
    const int status = statusAttribute.toInt();
    if (status >= 300 && status < 400)
        throw redirectRefused(*reply, status, url);
    if (status != 200) {
        readErrorBody();
        const QString message = apiErrorMessage(errorBody);
        throw APIError::httpError(status, message.isEmpty() ? QStringLiteral("HTTP Error") : message);
    }
    if (!isEventStream(*reply))
        throw notAnEventStream(*reply);
    readStream();
    if (decoder.state() == SseDecoder::State::Complete)
        return;
    if (decoder.state() == SseDecoder::State::Failed)
        throw APIError::streamingError(decoder.errorMessage());
    if (networkError != QNetworkReply::NoError) {
        bool known = false;
        const qint64 announced = reply->rawHeader("Content-Length").toLongLong(&known);
        if (known && received < announced) {
            throw APIError::networkError(
                QStringLiteral("the connection closed after %1 of the %2 bytes the reply announced").arg(received).arg(announced),
                shownUrl);
        }
        throw transportFailure(*reply, shownUrl);
    }
    deliver(decoder.finish());
    if (decoder.state() == SseDecoder::State::Complete)
        return;
    throw APIError::streamingError(decoder.errorMessage());
}
