#include "SimpleAnthropicClient.h"

#include "SseDecoder.h"
#include "ToolError.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int requestTimeoutMs = 60'000;
constexpr qsizetype readBufferBytes = 64 * 1024;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The API's own explanation from an error body ({"error": {"message": ...}}), if there is one.
QString apiErrorMessage(const QByteArray &body)
{
    const QJsonObject error = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    return error.value(QLatin1String("message")).toString();
}

// Nothing but the transfer timeout cancels a request, so a cancel means the server went quiet.
ToolError transportFailure(const QNetworkReply &reply)
{
    const auto error = reply.error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return APIError::networkError(QStringLiteral("the request timed out"));
    return APIError::networkError(reply.errorString());
}

} // namespace

SimpleAnthropicClient::SimpleAnthropicClient(QString apiKey, QUrl baseUrl, QString model)
    : m_apiKey(std::move(apiKey)), m_baseUrl(std::move(baseUrl)), m_model(std::move(model))
{
}

SimpleAnthropicClient::~SimpleAnthropicClient() = default;

QUrl SimpleAnthropicClient::resolveBaseUrl(const std::optional<QByteArray> &environmentValue)
{
    if (!environmentValue || environmentValue->trimmed().isEmpty())
        return QUrl(QStringLiteral("https://api.anthropic.com"));
    const QString text = QString::fromUtf8(environmentValue->trimmed());
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw ToolError(QStringLiteral("ANTHROPIC_BASE_URL is not a valid http or https address: ") + text);
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        throw ToolError(QStringLiteral("ANTHROPIC_BASE_URL must use https unless it points at this machine: ") + text);
    return url;
}

QUrl SimpleAnthropicClient::messagesUrl() const
{
    QUrl url = m_baseUrl;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/messages"));
    return url;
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
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(messagesUrl());
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("x-api-key", m_apiKey.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
    request.setRawHeader("content-type", "application/json");

    QNetworkReply *reply = m_network->post(request, requestBody(messages));
    std::unique_ptr<QNetworkReply> owner(reply);

    QEventLoop loop;
    SseDecoder decoder;
    std::optional<int> status;
    QByteArray errorBody;
    bool stoppedEarly = false;

    const auto deliver = [&](const QList<StreamEvent> &events) {
        for (const StreamEvent &event : events)
            onEvent(event);
    };

    // One buffer for every read, so a long reply does not allocate per read.
    QByteArray readBuffer(readBufferBytes, Qt::Uninitialized);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!status)
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*status != 200) {
            errorBody += reply->readAll();
            return;
        }
        while (decoder.state() == SseDecoder::State::Streaming) {
            const qint64 n = reply->read(readBuffer.data(), readBuffer.size());
            if (n <= 0)
                break;
            deliver(decoder.feed(QByteArrayView(readBuffer.constData(), n)));
        }
        if (decoder.state() != SseDecoder::State::Streaming) {
            // "[DONE]" or an error event: whatever follows is not part of the reply.
            stoppedEarly = true;
            loop.quit();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    if (stoppedEarly) {
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
    } else {
        const QNetworkReply::NetworkError networkError = reply->error();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid()) {
            throw transportFailure(*reply);
        }
        status = statusAttribute.toInt();
        if (*status != 200) {
            errorBody += reply->readAll();
            const QString message = apiErrorMessage(errorBody);
            throw APIError::httpError(*status, message.isEmpty() ? QStringLiteral("HTTP Error") : message);
        }
        deliver(decoder.feed(reply->readAll()));
        if (decoder.state() == SseDecoder::State::Streaming) {
            // A transfer cut off mid-body is a failure, not a short reply.
            if (networkError != QNetworkReply::NoError
                && networkError != QNetworkReply::RemoteHostClosedError) {
                throw transportFailure(*reply);
            }
            deliver(decoder.finish());
        }
    }
    if (decoder.state() == SseDecoder::State::Failed)
        throw APIError::streamingError(decoder.errorMessage());
}
