#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

/// The reply to a request that did not stream.
struct MessagesResponse {
    struct ContentBlock {
        QString type;
        std::optional<QString> text;
        friend bool operator==(const ContentBlock &, const ContentBlock &) = default;
    };
    struct Usage {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        friend bool operator==(const Usage &, const Usage &) = default;
    };

    QString id;
    QString model;
    QString role;
    QList<ContentBlock> content;
    std::optional<QString> stopReason;
    std::optional<QString> stopSequence;
    Usage usage;

    /// The text of the first content block; empty when there is none or it has no text. Later
    /// blocks are not part of the answer callers use.
    QString text() const;
    /// The same text, or nullopt when there is no block or the first one has no text, for
    /// callers that put their own words in its place.
    std::optional<QString> firstText() const;

    /// Reads a reply body. Required: string "id", "model", "role", an array "content" whose
    /// entries each have a string "type", and "usage" with both whole-number counts. Other
    /// members are ignored. On failure `error` (when given) says what was missing.
    static std::optional<MessagesResponse> fromJson(QByteArrayView json, QString *error = nullptr);

    friend bool operator==(const MessagesResponse &, const MessagesResponse &) = default;
};
