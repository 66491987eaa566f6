#pragma once

#include <QString>

/// One message of a request: its role ("user" or "assistant") and its text.
struct Message {
    QString role;
    QString content;
    friend bool operator==(const Message &, const Message &) = default;
};
