#pragma once

#include "Message.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

/// What one Messages request asks for; body() is the JSON both programs post.
struct MessagesRequest {
    QString model;
    QList<Message> messages;
    int maxTokens = 4096;
    /// Sent when set, also when empty: an empty system text is still the caller's choice.
    std::optional<QString> system;
    /// Left to the API's default when unset.
    std::optional<double> temperature;
    bool stream = true;

    /// Compact JSON: "model", "messages" (each exactly "role" and "content"), "max_tokens",
    /// "stream", and "system" and "temperature" when set.
    QByteArray body() const;
};
