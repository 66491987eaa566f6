#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

/// A scripted HTTP/1.1 server on 127.0.0.1 with an ephemeral port. It runs on its own
/// thread, so a test may block (waiting for a child process, say) while it answers.
/// Replies are served in the order they were enqueued; with none left it answers 500.
class FakeHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                       ///< path and query as sent
        QMap<QByteArray, QByteArray> headers;  ///< names lower-cased
        QByteArray body;
    };

    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QList<QByteArray> chunks;  ///< written one by one, `chunkDelayMs` apart (no chunked encoding: the connection closes at the end)
        int chunkDelayMs = 0;
        /// Close without answering. QNetworkAccessManager resends a request once when the
        /// connection closes before any answer, so enqueue two drops to make its request fail.
        bool dropConnection = false;
        /// After the chunks, the last chunk again and again until the client hangs up (a
        /// server that never ends its reply); sent with no Content-Length.
        bool endless = false;
    };

    FakeHttpServer();
    ~FakeHttpServer();

    quint16 port() const;
    /// "http://127.0.0.1:<port>"
    QString url() const;

    void enqueue(const Reply &reply);
    /// Answers every request not served by an enqueued reply (runs on the server's thread).
    void setHandler(std::function<Reply(const Request &)> handler);
    /// A JSON reply with the given status.
    static Reply json(int status, const QByteArray &body);
    /// A server-sent-event stream: each piece written as given, `delayMs` apart.
    static Reply sse(const QList<QByteArray> &pieces, int delayMs = 0);

    /// Requests received so far, in order.
    QList<Request> requests() const;
    /// Waits (processing this thread's events) until `count` requests arrived; false on timeout.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
