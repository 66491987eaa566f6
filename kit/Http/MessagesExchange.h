#pragma once

#include "HttpStream.h"
#include "SseDecoder.h"
#include "StreamEvent.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class Clock;

/// One POST to the Messages API and the reading of its reply, streamed or whole. Both
/// programs send every request through here: the tool blocks on it, the kit's client and
/// conversations follow it from the event loop.
///
/// The key goes only to the given address: redirects are never followed. The outcome carries
/// the server's facts (status, its words, an error body); each caller turns them into its own
/// sentences and keeps the key out of them (KeyRedaction).
///
/// Callbacks run from the event loop, never inside start() or abort(); onDone runs exactly
/// once unless the exchange is destroyed first. Destroy it with deleteLater() from a callback.
class MessagesExchange : public QObject {
public:
    enum class Mode {
        stream, ///< a text/event-stream reply, complete at "message_stop"
        whole,  ///< a JSON reply read whole (up to wholeBodyCap bytes)
    };

    struct Settings {
        QUrl url;
        QByteArray apiKey;
        QByteArray apiVersion = "2023-06-01";
        /// Silence longer than this fails the reply.
        int inactivityMs = 60'000;
        /// The longest the whole reply may take, whatever arrives meanwhile; 0 for no limit.
        int replyLimitMs = 0;
        /// Stream mode: the most body bytes one reply may hold. A reply of the largest token
        /// limit is a few megabytes; a server that streams on past this is not read further.
        qsizetype streamBodyCap = 64 * 1024 * 1024;
    };

    struct Outcome {
        enum class Kind {
            complete,       ///< stream: "message_stop" arrived; whole: `body` holds the 200 reply
            transport,      ///< connection, TLS, silence or a cut body; `message` has the transport's words
            protocol,       ///< the server's bytes are not an HTTP reply; `message` says why
            status,         ///< a status other than 200 and not a redirect; `body` holds (the start of) its body
            redirect,       ///< a 3xx; `message` is where it pointed, shown without credentials, or empty
            notEventStream, ///< stream mode, a 200 of another media type; `message` is that type, or empty
            streamError,    ///< an error event; `message` and `errorType` are the API's
            incomplete,     ///< the stream ended before "message_stop"; `message` says so
            replyLimit,     ///< Settings::replyLimitMs passed
            tooLarge,       ///< a reply over its cap (whole: wholeBodyCap; stream: streamBodyCap, or a
                            ///< line or event over SseDecoder's caps); `message` says which
            aborted,        ///< abort() was called
        };
        Kind kind = Kind::complete;
        int status = 0;
        QString message;
        QString errorType;
        QByteArray body;
        /// Kind::status: the reply's Retry-After header as sent (empty when it had none).
        QByteArray retryAfter;
        bool ok() const { return kind == Kind::complete; }
    };

    struct Callbacks {
        /// A 200 reply of the expected kind has begun.
        std::function<void()> onAccepted;
        /// Stream mode: each event, as soon as its line has arrived.
        std::function<void(const StreamEvent &)> onEvent;
        std::function<void(const Outcome &)> onDone;
        /// Stream mode: every event of the bytes that arrived together has been passed to
        /// onEvent. A writer can send on what it wrote for them in one go: nothing more is
        /// there to wait for until the next arrival.
        std::function<void()> onArrivalHandled;
    };

    /// A whole reply larger than this is refused: no Messages reply comes near it.
    static constexpr qsizetype wholeBodyCap = 16 * 1024 * 1024;
    /// An error body is read for its message only; a server that sends megabytes is not waited on.
    static constexpr qsizetype errorBodyCap = 64 * 1024;
    /// How long an error body may take after its head: a server that never ends one is
    /// reported with what arrived by then.
    static constexpr int errorBodyWaitMs = 5'000;

    /// Silence and the reply limit are measured on `clock`, which must outlive the exchange.
    explicit MessagesExchange(Clock &clock, QObject *parent = nullptr);
    ~MessagesExchange() override;

    /// Posts `body` (JSON) with the key, version and content-type headers. Call once.
    void start(const Settings &settings, const QByteArray &body, Mode mode, Callbacks callbacks);
    /// Stops at once: no more events; onDone follows with Kind::aborted unless already done.
    void abort();
    bool isDone() const { return m_done; }

private:
    void head(const HttpStream::Head &received);
    void bodyBytes(QByteArrayView bytes);
    void finished();
    void finish(Outcome::Kind kind, QString message = {});

    Clock &m_clock;
    QPointer<HttpStream> m_http;
    SseDecoder m_decoder;
    Settings m_settings;
    Mode m_mode = Mode::stream;
    Callbacks m_callbacks;
    int m_status = 0;
    QByteArray m_retryAfter;
    bool m_haveHead = false;
    QByteArray m_body;
    qint64 m_streamed = 0;
    quint64 m_limitTimer = 0;
    quint64 m_errorBodyTimer = 0;
    bool m_stopping = false;
    bool m_done = false;
};
