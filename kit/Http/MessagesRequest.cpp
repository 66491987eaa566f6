/*
 * Builds the JSON body of a request from its fields, adding the optional ones only when set.
 */
#include "MessagesRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray MessagesRequest::body() const
{
    QJsonArray array;
    for (const Message &m : messages)
        array.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    QJsonObject object{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), array},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("stream"), stream},
    };
    if (system)
        object.insert(QStringLiteral("system"), *system);
    if (temperature)
        object.insert(QStringLiteral("temperature"), *temperature);
    // QJsonObject keeps its keys sorted, so "max_tokens" is written first, whatever the order of
    // insertion above.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
