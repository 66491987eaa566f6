#include <Http/HttpStream.h>
#include <Platform/Clock.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Failure = HttpStream::Failure;

struct Outcome {
    std::optional<HttpStream::Head> head;
    QByteArray body;
    QList<qsizetype> pieces;
    bool finished = false;
    Failure failure = Failure::none;
    QString error;
};

// Posts and runs the event loop until the stream has finished; the timer only guards the test
// against a stream that never ends.
Outcome post(const QString &url, Clock &clock = Clock::system(), const HttpStream::Headers &headers = {},
             std::function<void(HttpStream &, QByteArrayView)> onBody = {})
{
    Outcome outcome;
    HttpStream stream(clock);
    QEventLoop loop;
    stream.post(QUrl(url), headers, "{\"q\":1}", 60'000,
                {[&](const HttpStream::Head &head) { outcome.head = head; },
                 [&](QByteArrayView bytes) {
                     outcome.body += bytes;
                     outcome.pieces.append(bytes.size());
                     if (onBody)
                         onBody(stream, bytes);
                     if (stream.isFinished())
                         loop.quit(); // aborted: no other callback will come
                 },
                 [&] {
                     outcome.finished = true;
                     loop.quit();
                 }});
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    if (!stream.isFinished())
        loop.exec();
    outcome.failure = stream.failure();
    outcome.error = stream.errorString();
    return outcome;
}

FakeHttpServer::Reply raw(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QList<QByteArray> &chunks)
{
    FakeHttpServer::Reply reply;
    reply.status = status;
    // An event-stream type keeps the fake server from adding a Content-Length of its own.
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.headers += headers;
    reply.chunks = chunks;
    reply.chunkDelayMs = 5;
    return reply;
}

} // namespace

TEST(HttpStream, ReadsEveryFramingOfTheBody)
{
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        QByteArray body;
        Failure failure;
        QString error;
    };
    const Case cases[] = {
        {"Content-Length", FakeHttpServer::json(200, R"({"ok":true})"), R"({"ok":true})", Failure::none, {}},
        {"Content-Length, bytes beyond it are not the body", raw(200, {{"Content-Length", "5"}}, {"hello", " more"}),
         "hello", Failure::none, {}},
        {"until the connection closes", raw(200, {}, {"data: a\n", "\n", "data: b\n\n"}), "data: a\n\ndata: b\n\n",
         Failure::none, {}},
        {"chunked, lines split across reads, extensions and trailers",
         raw(200, {{"Transfer-Encoding", "chunked"}},
             {"5\r\nhel", "lo\r\n1", "0;name=x\r\n world, and ", "more\r\n0\r", "\nX-Trailer: y\r\n\r\n"}),
         "hello world, and more", Failure::none, {}},
        {"an empty body", FakeHttpServer::json(204, ""), "", Failure::none, {}},
        {"shorter than its Content-Length", raw(200, {{"Content-Length", "100"}}, {"only", " this"}), "only this",
         Failure::truncated, QStringLiteral("the connection closed after 9 of the 100 bytes the reply announced")},
        {"chunked, cut inside a chunk", raw(200, {{"Transfer-Encoding", "chunked"}}, {"a\r\n01234"}), "01234",
         Failure::truncated, QStringLiteral("the connection closed after 5 bytes, before the reply's last chunk")},
        {"chunked, a size that is not hex", raw(200, {{"Transfer-Encoding", "chunked"}}, {"zz\r\nabc\r\n"}), "",
         Failure::protocol, QStringLiteral("a chunk of the response is malformed")},
        {"an invalid Content-Length", raw(200, {{"Content-Length", "-3"}}, {"x"}), "", Failure::protocol,
         QStringLiteral("the response has an invalid Content-Length")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.enqueue(c.reply);
        const Outcome o = post(server.url() + QStringLiteral("/v1/messages"));
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(o.failure, c.failure);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.body, c.body);
        if (c.failure != Failure::protocol) {
            ASSERT_TRUE(o.head);
            EXPECT_EQ(o.head->status, c.reply.status);
        }
    }
}

TEST(HttpStream, SendsOnePostWithItsHeadersAndBody)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::json(401, R"({"error":{}})"));
    const Outcome o = post(server.url() + QStringLiteral("/root/v1/messages"), Clock::system(),
                           {{"x-api-key", "k-123"}, {"content-type", "application/json"}});
    ASSERT_TRUE(o.head);
    EXPECT_EQ(o.head->status, 401);
    EXPECT_EQ(o.head->header("content-type"), "application/json");
    EXPECT_EQ(o.failure, Failure::none); // an error status is still a whole response
    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/root/v1/messages");
    EXPECT_EQ(request.headers.value("host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
    EXPECT_EQ(request.headers.value("x-api-key"), "k-123");
    EXPECT_EQ(request.headers.value("content-length"), "7");
    EXPECT_EQ(request.body, "{\"q\":1}");
}

TEST(HttpStream, FailuresBeforeAResponse)
{
    quint16 closedPort;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    const Outcome refused = post(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
    EXPECT_EQ(refused.failure, Failure::transport);
    EXPECT_EQ(refused.error, QStringLiteral("Connection refused"));
    EXPECT_FALSE(refused.head);

    FakeHttpServer server;
    FakeHttpServer::Reply drop;
    drop.dropConnection = true;
    server.enqueue(drop);
    const Outcome dropped = post(server.url());
    EXPECT_EQ(dropped.failure, Failure::transport);
    EXPECT_FALSE(dropped.head);
    EXPECT_EQ(server.requests().size(), 1); // never sent twice

    // A key pasted with its line end must not become a header of its own.
    const Outcome injected = post(server.url(), Clock::system(), {{"x-api-key", "k\r\nHost: elsewhere"}});
    EXPECT_EQ(injected.failure, Failure::protocol);
    EXPECT_EQ(injected.error, QStringLiteral("the x-api-key header holds a line break"));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(HttpStream, AbortFromTheBodyEndsEverything)
{
    FakeHttpServer server;
    server.enqueue(raw(200, {}, {"first", "second", "third"}));
    const Outcome o = post(server.url(), Clock::system(), {}, [](HttpStream &stream, QByteArrayView) { stream.abort(); });
    EXPECT_FALSE(o.finished); // no callback after abort
    EXPECT_EQ(o.failure, Failure::aborted);
    EXPECT_EQ(o.pieces.size(), 1); // however the network grouped the pieces
    EXPECT_TRUE(o.body.startsWith("first"));
}

TEST(HttpStream, SilenceEndsTheStreamOnTheInjectedClock)
{
    FakeHttpServer server;
    // The first piece, then nothing for far longer than the test runs.
    FakeHttpServer::Reply slow = raw(200, {}, {"piece", "late"});
    slow.chunkDelayMs = 20'000;
    server.enqueue(slow);
    FakeClock clock;
    HttpStream stream(clock);
    QEventLoop loop;
    QByteArray body;
    bool openAfterAMinute = false;
    stream.post(QUrl(server.url()), {}, {}, 60'000,
                {{},
                 [&](QByteArrayView bytes) {
                     body += bytes;
                     QTimer::singleShot(0, &loop, [&] {
                         // Counted from the last data: the silence the message names ends it,
                         // not a moment later.
                         clock.advance(59'999);
                         openAfterAMinute = !stream.isFinished();
                         clock.advance(1);
                     });
                 },
                 [&] { loop.quit(); }});
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(openAfterAMinute);
    EXPECT_EQ(stream.failure(), Failure::timeout);
    EXPECT_EQ(stream.errorString(), QStringLiteral("no data for 60 seconds"));
    EXPECT_EQ(body, "piece");
}
