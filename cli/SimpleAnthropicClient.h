#pragma once

#include "StreamEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

/// The tool's client of the Messages API. Each call sends the given messages and streams the
/// reply back; it keeps no conversation of its own.
///
/// Needs a QCoreApplication. `sendMessage` runs a local event loop while the reply streams, so
/// the caller (a command-line worker) reads it as if it were a blocking call.
class SimpleAnthropicClient {
public:
    /// `baseUrl` is the server root, without "/v1" (see `resolveBaseUrl`).
    SimpleAnthropicClient(QString apiKey, QUrl baseUrl, QString model);
    ~SimpleAnthropicClient();

    /// Where requests go: ANTHROPIC_BASE_URL when set (the server root without "/v1", as the
    /// official SDKs read it), otherwise the public API. Throws ToolError for a value that is
    /// not an absolute http(s) URL, or a plain-http URL whose host is not loopback: the key
    /// must never travel unencrypted off this machine.
    static QUrl resolveBaseUrl(const std::optional<QByteArray> &environmentValue);

    /// Posts the messages to <root>/v1/messages with streaming on and calls `onEvent` for every
    /// event as soon as its line has arrived. Returns when the reply has ended normally
    /// ("[DONE]" or the end of the body). Throws ToolError: an HTTP status other than 200 (with
    /// the API's own error message when the body has one), a transport failure, or an error
    /// event inside the stream.
    void sendMessage(const QList<Message> &messages, const std::function<void(const StreamEvent &)> &onEvent);

    /// The request body, compact JSON: model, messages, max_tokens 4096, stream true.
    QByteArray requestBody(const QList<Message> &messages) const;
    /// The endpoint every request is posted to.
    QUrl messagesUrl() const;

private:
    QString m_apiKey;
    QUrl m_baseUrl;
    QString m_model;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
