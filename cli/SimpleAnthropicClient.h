#pragma once

#include <Http/Message.h>

#include <Http/StreamEvent.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class Clock;

/// The tool's client of the Messages API. Each call sends the given messages and streams the
/// reply back; it keeps no conversation of its own.
///
/// Needs a QCoreApplication. `sendMessage` runs a local event loop while the reply streams, so
/// the caller (a command-line worker) reads it as if it were a blocking call. The reply is read
/// through the kit's MessagesExchange, a piece at a time, so its length does not show in memory.
///
/// The key goes only to the endpoint the shared rule accepted: redirects are never followed,
/// and no text the client throws repeats the key, even when a server echoes it.
class SimpleAnthropicClient {
public:
    /// The longest a reply may take, whatever arrives meanwhile, unless ZELTO_REPLY_TIMEOUT
    /// says otherwise.
    static constexpr int defaultReplyLimitSeconds = 600;
    /// The largest limit ZELTO_REPLY_TIMEOUT may set (a day).
    static constexpr int maxReplyLimitSeconds = 24 * 60 * 60;

    /// `root` is the server root, without "/v1" (see `resolveRoot`). The reply limit is
    /// measured on `clock`, which must outlive the client.
    SimpleAnthropicClient(QString apiKey, QUrl root, QString model, Clock &clock,
                          int replyLimitSeconds = defaultReplyLimitSeconds);
    ~SimpleAnthropicClient();

    /// Where requests go: the root the shared endpoint rule makes of ANTHROPIC_BASE_URL (unset
    /// or blank: the public API). Throws ToolError with the rule's reason when it refuses.
    static QUrl resolveRoot(const QString &environmentValue);

    /// The reply limit ZELTO_REPLY_TIMEOUT sets, in seconds: the default when unset, else a
    /// whole number from 1 to maxReplyLimitSeconds. Throws ToolError for anything else.
    static int replyLimitFromEnvironment(const std::optional<QByteArray> &environmentValue);

    /// Posts the messages to <root>/v1/messages with streaming on and calls `onEvent` for every
    /// event as soon as its line has arrived. Returns once the reply is complete: a 200
    /// text/event-stream reply whose "message_stop" event arrived. Throws ToolError for
    /// anything else: another status (a redirect names where it pointed; other errors carry
    /// the API's own message when the body has one), a reply that is not an event stream, a
    /// stream that ends or breaks off before "message_stop", an error event, a transport
    /// failure or silence of 60 seconds (naming the URL tried), or a reply that takes longer
    /// than the reply limit. Events delivered before a failure stay delivered.
    void sendMessage(const QList<Message> &messages, const std::function<void(const StreamEvent &)> &onEvent);

    /// A system prompt for every later request (the request's top-level "system" member);
    /// nullopt, the default, sends none.
    void setSystemPrompt(std::optional<QString> system) { m_system = std::move(system); }
    /// Whether later requests ask for a streamed reply (the default) or a whole one. A whole
    /// reply is read at once and passed on as the events a stream of it would have had
    /// (message_start, one text delta per text block, message_delta, message_stop), so callers
    /// read both alike.
    void setStreaming(bool streaming) { m_streaming = streaming; }
    /// The reply size limit of every later request (4096 unless set).
    void setMaxTokens(int maxTokens) { m_maxTokens = maxTokens; }
    /// Runs after the events of each arrival of bytes were passed on, so the output they made
    /// goes out once per arrival rather than once per event.
    void setAfterEachArrival(std::function<void()> after) { m_afterEachArrival = std::move(after); }

    /// The request body, compact JSON: model, messages, max_tokens (4096 unless set), stream
    /// (true unless setStreaming(false)), and "system" when one is set.
    QByteArray requestBody(const QList<Message> &messages) const;
    /// The endpoint every request is posted to.
    QUrl messagesUrl() const;

private:
    void stream(const QList<Message> &messages, const std::function<void(const StreamEvent &)> &onEvent);
    void passOnWholeReply(const QByteArray &body, const std::function<void(const StreamEvent &)> &onEvent);

    QString m_apiKey;
    QUrl m_root;
    QString m_model;
    std::optional<QString> m_system;
    std::function<void()> m_afterEachArrival;
    int m_maxTokens = 4096;
    bool m_streaming = true;
    Clock &m_clock;
    int m_replyLimitSeconds;
};
