#pragma once

#include "FakeHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

/// Replies of the Messages API for a FakeHttpServer, in both of its forms: one JSON message
/// (the desktop client) and a server-sent event stream (the command-line tool).
namespace FakeMessages {

/// A 200 JSON message whose one text block is `text`, with the given usage.
inline FakeHttpServer::Reply json(const QString &text, qint64 inputTokens = 10, qint64 outputTokens = 5)
{
    const QJsonObject body{
        {QStringLiteral("id"), QStringLiteral("msg_fake")},
        {QStringLiteral("type"), QStringLiteral("message")},
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("model"), QStringLiteral("claude-3-haiku-20240307")},
        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                            {QStringLiteral("text"), text}}}},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), inputTokens},
                                              {QStringLiteral("output_tokens"), outputTokens}}},
    };
    return FakeHttpServer::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

/// A 200 event stream that carries `text` in one delta and ends properly.
inline FakeHttpServer::Reply stream(const QString &text)
{
    const QJsonObject delta{{QStringLiteral("type"), QStringLiteral("content_block_delta")},
                            {QStringLiteral("index"), 0},
                            {QStringLiteral("delta"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                                                  {QStringLiteral("text"), text}}}};
    return FakeHttpServer::sse({
        "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{}}\n\n",
        "event: content_block_delta\ndata: " + QJsonDocument(delta).toJson(QJsonDocument::Compact) + "\n\n",
        "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
    });
}

/// The JSON body of a recorded request.
inline QJsonObject body(const FakeHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace FakeMessages
