#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

/// One message of a conversation sent to the Messages API.
struct AnthropicMessage {
    QString role; ///< "user", "assistant", or "system" (sent as the request's "system" member)
    QString content;
    bool operator==(const AnthropicMessage &) const = default;
};

/// The decoded reply of the Messages API. Members of the reply not listed here are ignored.
struct AnthropicResponse {
    struct Content {
        QString type;
        QString text;
        bool operator==(const Content &) const = default;
    };
    struct Usage {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        bool operator==(const Usage &) const = default;
    };

    QString id;
    QList<Content> content; ///< in reply order; may be empty
    QString model;
    Usage usage;

    /// Decodes strictly: "id" and "model" strings, "content" an array of blocks that each have
    /// "type" and "text" strings, "usage" with whole-number "input_tokens" and "output_tokens".
    /// Anything missing or of another type fails the whole reply; `error` then says what.
    static std::optional<AnthropicResponse> decode(const QByteArray &json, QString *error = nullptr);

    /// The first content block's text, whatever its type; nullopt when there is no block.
    std::optional<QString> firstText() const;
};
