#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class Clock;
class QTcpSocket;

/// One HTTP/1.1 POST whose response body is handed over piece by piece as it arrives, on the
/// thread the object lives on, for streamed replies of any length.
///
/// The socket is read through a fixed buffer, so a long response costs no more memory than a
/// short one and no byte is copied between threads. Nothing is done behind the caller's back:
/// no redirect is followed, no cookie kept, no compression asked for, no request repeated.
/// "https" URLs use TLS with the system's certificate checks; "http" goes in the clear.
///
/// Callbacks run from the event loop, never inside `post`. Each may call `abort`; after that no
/// callback runs again.
class HttpStream : public QObject {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    /// The status line and header fields of the response.
    struct Head {
        int status = 0;
        Headers headers;
        /// The first field named `name` (compared without case); empty when absent.
        QByteArray header(QByteArrayView name) const;
    };

    enum class Failure {
        none,
        transport, ///< connection, TLS or socket failure, or closed before a whole head arrived
        timeout,   ///< nothing arrived for the inactivity limit
        truncated, ///< the body ended before its Content-Length or its last chunk
        protocol,  ///< the server's bytes are not an HTTP/1.1 response
        aborted,   ///< the caller called abort()
    };

    struct Callbacks {
        std::function<void(const Head &)> onHead;
        /// The next bytes of the body (chunked framing removed); valid only during the call.
        std::function<void(QByteArrayView)> onBody;
        /// The response is over: whole (failure() == none) or not. Not called after abort().
        std::function<void()> onFinished;
    };

    /// Silence is measured on `clock`, which must outlive the stream.
    explicit HttpStream(Clock &clock, QObject *parent = nullptr);
    ~HttpStream() override;

    /// Sends `body` to `url` (http or https) with `headers` after Host, Content-Length and
    /// "Connection: close". The response fails with `timeout` when nothing arrives for
    /// `inactivityMs`, measured from the last bytes received on the injected clock.
    void post(const QUrl &url, const Headers &headers, const QByteArray &body, int inactivityMs, Callbacks callbacks);

    /// Stops at once and closes the connection; no callback runs afterwards.
    void abort();

    bool isFinished() const { return m_state == State::finished; }
    Failure failure() const { return m_failure; }
    /// For a failure: what went wrong, in words for the user (the socket's own for transport).
    const QString &errorString() const { return m_error; }
    /// Body bytes received so far (after chunked framing).
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class State { idle, head, body, finished };
    enum class Framing { length, chunked, close };
    enum class ChunkPart { size, data, dataEnd, trailer };

    void readAvailable();
    void take(QByteArrayView bytes);
    qsizetype takeHead(QByteArrayView bytes);
    qsizetype takeChunked(QByteArrayView bytes);
    void deliver(QByteArrayView bytes);
    void closed();
    void finish(Failure failure, QString error = {});
    void checkActivity();

    Clock &m_clock;
    QTcpSocket *m_socket = nullptr;
    Callbacks m_callbacks;
    State m_state = State::idle;
    Failure m_failure = Failure::none;
    QString m_error;
    QByteArray m_readBuffer;
    QByteArray m_pending; ///< a head or chunk-size line still incomplete
    Framing m_framing = Framing::close;
    ChunkPart m_chunkPart = ChunkPart::size;
    qint64 m_remaining = 0; ///< of the body (length framing) or of the current chunk
    qint64 m_bodyBytes = 0;
    std::optional<qint64> m_contentLength;
    int m_inactivityMs = 0;
    QDateTime m_lastActivity; ///< on the injected clock: when bytes last came
    quint64 m_timer = 0;
};
