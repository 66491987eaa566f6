#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

/// One event of a streamed Messages reply. Callers take the text of every event whose delta
/// carries one, whatever the event's type; the reply is the concatenation of those texts.
struct StreamEvent {
    struct Delta {
        QString type; ///< empty when the delta names none (a message_delta's never does)
        std::optional<QString> text;
        friend bool operator==(const Delta &, const Delta &) = default;
    };
    /// Token counts the event reports, from its own "usage" or its message's. The API reports
    /// running totals for the reply (message_start the input, message_delta the output so
    /// far), so each count replaces the last one seen, never adds to it.
    struct Usage {
        std::optional<qint64> inputTokens;
        std::optional<qint64> outputTokens;
        friend bool operator==(const Usage &, const Usage &) = default;
    };
    QString type;
    std::optional<Delta> delta;
    std::optional<Usage> usage;

    /// The reply text this event adds, if any.
    std::optional<QString> text() const { return delta ? delta->text : std::nullopt; }
    friend bool operator==(const StreamEvent &, const StreamEvent &) = default;
};
