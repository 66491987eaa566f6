#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

/// One request of a spec run: the system prompt and the conversation so far.
struct ExecutionRequest {
    struct Message {
        QString role; ///< "user" or "assistant"
        QString content;
        friend bool operator==(const Message &, const Message &) = default;
    };
    QString model;
    QString system;
    QList<Message> messages; ///< oldest first, starting with the opening request
    qint64 maxTokens = 4000;
};

/// What came back for one request: the reply, or why there is none.
struct ExecutionReply {
    std::optional<QString> text; ///< the first content block's text; nullopt: the reply had no content
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    QString error;               ///< non-empty: the request failed, with the text the user sees

    bool failed() const { return !error.isEmpty(); }
};

/// Sends one round of a spec run to a model. The desktop application and the command-line
/// tool each bring their own client; the engine only needs this.
class ExecutionTransport {
public:
    virtual ~ExecutionTransport() = default;
    /// Sends `request`; calls `done` exactly once, later, on the caller's thread (never from
    /// inside send()).
    virtual void send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done) = 0;
    /// Ends the request in flight, if any, at once: the connection is closed and its `done` is
    /// never called.
    virtual void cancel() = 0;
};
