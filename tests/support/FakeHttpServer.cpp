/*
 * Serves scripted replies over a loopback socket from a thread of its own. A new connection goes
 * to accept(), which gathers bytes until parseRequest() finds a whole request; nextReplyFor() then
 * records it and picks the reply, and serve() writes that reply at once, in timed pieces or
 * without end. Each connection carries one request. The test's thread shares the recorded
 * requests, the queue and the handler with the server's thread under one mutex, while sockets and
 * timers are touched on the server's thread only.
 */
#include "FakeHttpServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

// `mutex` guards `requests`, `replies` and `handler`. `port` needs no lock: it is written once,
// while the constructor is still blocked waiting for the server's thread.
struct FakeHttpServer::Private {
    QThread thread;
    QObject *context = nullptr; // lives on `thread`; owns the listening socket and connections
    quint16 port = 0;
    mutable QMutex mutex;
    QList<Request> requests;
    QList<Reply> replies;
    std::function<FakeHttpServer::Reply(const FakeHttpServer::Request &)> handler;

    void accept(QTcpServer *server);
    void serve(QTcpSocket *socket, const Reply &reply);
    Reply nextReplyFor(const Request &request);
};

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 529: return "Overloaded";
    default: return "Status";
    }
}

bool hasHeader(const FakeHttpServer::Reply &reply, const QByteArray &name)
{
    for (const auto &h : reply.headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Matches part of the value, so "text/event-stream; charset=utf-8" counts too.
bool isEventStream(const FakeHttpServer::Reply &reply)
{
    for (const auto &h : reply.headers)
        if (h.first.compare("content-type", Qt::CaseInsensitive) == 0 && h.second.contains("text/event-stream"))
            return true;
    return false;
}

// Returns the request once the head and the whole body (by Content-Length) are in `buffer`.
std::optional<FakeHttpServer::Request> parseRequest(const QByteArray &buffer)
{
    // A request may arrive in several reads, so nullopt means "call again with more bytes". With
    // "Content-Length: 5" and only "hel" after the blank line, 3 < 5 gives nullopt; two more bytes
    // complete it.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    FakeHttpServer::Request request;
    // Splitting on the newline alone leaves a carriage return on each line, which trimmed()
    // removes.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Lower-cased names let the length lookup below work however the client spells them. A
        // repeated header keeps its last value.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype bodyLength = request.headers.value("content-length", "0").toLongLong();
    const qsizetype bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < bodyLength)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, bodyLength);
    return request;
}

} // namespace

FakeHttpServer::Reply FakeHttpServer::Private::nextReplyFor(const Request &request)
{
    // The lock stays held while the handler runs, so a handler must not call requests(), enqueue()
    // or setHandler() on this server: the mutex is not recursive and the thread would wait for
    // itself.
    QMutexLocker lock(&mutex);
    // Recorded before a reply is chosen, so requests that are dropped or get the fallback 500 are
    // counted too.
    requests.append(request);
    if (!replies.isEmpty())
        return replies.takeFirst();
    if (handler)
        return handler(request);
    return json(500, R"({"error":"no reply scripted for this request"})");
}

void FakeHttpServer::Private::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared pointers keep this state alive between reads; the connected lambda holds them, so
        // they go away with the socket.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            if (*answered) {
                socket->readAll(); // one request per connection: we close after answering
                return;
            }
            buffer->append(socket->readAll());
            const std::optional<Request> request = parseRequest(*buffer);
            if (!request)
                return;
            *answered = true;
            serve(socket, nextReplyFor(*request));
        });
    }
}

void FakeHttpServer::Private::serve(QTcpSocket *socket, const Reply &reply)
{
    // abort() closes at once without sending anything, so the client sees the connection end
    // before any status line.
    if (reply.dropConnection) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    // A stream has no known length (the client reads until the close); a plain reply says
    // how long it is, so a client can tell a complete body from a cut one.
    if (!reply.endless && !isEventStream(reply) && !hasHeader(reply, "content-length")) {
        qsizetype total = 0;
        for (const QByteArray &chunk : reply.chunks)
            total += chunk.size();
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (reply.endless && !reply.chunks.isEmpty() && reply.chunkDelayMs <= 0) {
        // Written as fast as the client takes it, a little at a time, until it hangs up.
        for (const QByteArray &chunk : reply.chunks)
            socket->write(chunk);
        const QByteArray again = reply.chunks.last();
        // Each completed write triggers the next, which paces the stream to the client. The 256
        // KiB limit keeps a slow reader from making the socket's buffer grow without end.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, again] {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
                socket->write(again);
        });
        return;
    }

    // With no delay, or at most one chunk, no timer is needed. disconnectFromHost() lets the bytes
    // already written go out before it closes.
    if (!reply.endless && (reply.chunkDelayMs <= 0 || reply.chunks.size() <= 1)) {
        for (const QByteArray &chunk : reply.chunks)
            socket->write(chunk);
        socket->disconnectFromHost();
        return;
    }
    // The first piece goes out with the head; each later one a delay apart, as a network would
    // deliver them. The timer belongs to the socket, so a client that hangs up stops it.
    socket->write(reply.chunks.first());
    socket->flush();
    auto *timer = new QTimer(socket);
    timer->setInterval(reply.chunkDelayMs);
    // Index of the next chunk; chunk 0 has already been sent. With three chunks the ticks send 1
    // and 2, then the index reaches 3 and the connection closes. An endless reply goes on
    // counting, and qMin() holds it at the last chunk.
    auto next = std::make_shared<qsizetype>(1);
    const QList<QByteArray> chunks = reply.chunks;
    const bool endless = reply.endless;
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, next, chunks, endless] {
        socket->write(chunks.at(qMin(*next, chunks.size() - 1)));
        socket->flush();
        if (++*next >= chunks.size() && !endless) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

// The blocking call makes the constructor wait until the server listens, so port() and url() are
// valid on return. The listening socket is created inside the lambda because it must belong to the
// thread whose event loop serves it. If listening fails, the port stays 0.
FakeHttpServer::FakeHttpServer()
    : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("FakeHttpServer"));
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    Private *p = d.get();
    QMetaObject::invokeMethod(
        d->context,
        [p] {
            auto *server = new QTcpServer(p->context);
            QObject::connect(server, &QTcpServer::newConnection, server, [p, server] { p->accept(server); });
            if (server->listen(QHostAddress::LocalHost, 0))
                p->port = server->serverPort();
            else
                qWarning("FakeHttpServer: cannot listen: %s", qPrintable(server->errorString()));
        },
        Qt::BlockingQueuedConnection);
}

// The order matters: the children are deleted while the thread's event loop still runs, then the
// loop is ended and waited for, and only then is `context` deleted from here. The blocking call
// would deadlock if the destructor ran on the server's own thread.
FakeHttpServer::~FakeHttpServer()
{
    Private *p = d.get();
    // Sockets and timers must die on the thread that owns them.
    QMetaObject::invokeMethod(
        d->context, [p] { qDeleteAll(p->context->children()); }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete d->context;
}

quint16 FakeHttpServer::port() const { return d->port; }

QString FakeHttpServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

void FakeHttpServer::setHandler(std::function<Reply(const Request &)> handler)
{
    QMutexLocker lock(&d->mutex);
    d->handler = std::move(handler);
}

void FakeHttpServer::enqueue(const Reply &reply)
{
    QMutexLocker lock(&d->mutex);
    d->replies.append(reply);
}

FakeHttpServer::Reply FakeHttpServer::json(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    // A single chunk, so serve() sends it whole with its length and closes.
    reply.chunks = {body};
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::sse(const QList<QByteArray> &pieces, int delayMs)
{
    Reply reply;
    // This content type is what makes serve() leave out the length, so the client reads until the
    // close.
    reply.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    reply.chunks = pieces;
    reply.chunkDelayMs = delayMs;
    return reply;
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs) const
{
    // Requests are added on the server's thread without a signal, so the count is polled under the
    // lock.
    const auto arrived = [this, count] {
        QMutexLocker lock(&d->mutex);
        return d->requests.size() >= count;
    };
    if (arrived())
        return true;
    // Keep this thread's event loop running (the client usually lives here) and look
    // again every few milliseconds until the requests are in or the time is up.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (arrived())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked once more, since the loop also ends on the timeout and a request may have come in
    // after the last poll.
    return arrived();
}
