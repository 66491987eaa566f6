#pragma once

#include <QString>
#include <optional>

/// One event of a streamed Messages reply. Callers take the text of every event whose delta
/// carries one, whatever the event's type; the reply is the concatenation of those texts.
struct StreamEvent {
    struct Delta {
        QString type;
        std::optional<QString> text;
        friend bool operator==(const Delta &, const Delta &) = default;
    };
    QString type;
    std::optional<Delta> delta;

    /// The reply text this event adds, if any.
    std::optional<QString> text() const { return delta ? delta->text : std::nullopt; }
    friend bool operator==(const StreamEvent &, const StreamEvent &) = default;
};
