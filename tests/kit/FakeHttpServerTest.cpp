/*
 * Checks the scripted HTTP server that stands in for a real one in tests. Replies are queued
 * before the client sends, used up one per request in order, and the received requests are kept
 * for inspection. When the queue is empty the server answers 500, so a test with too few replies
 * fails instead of waiting. The tests use Qt's network client for whole, dropped and streamed
 * replies, and a plain blocking socket to show that the server does not need the test thread's
 * event loop.
 */
#include "support/FakeHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

struct Result {
    // Stays 0 when the connection ended without a response, because the missing status attribute
    // converts to 0.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
};

Result fetch(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &method = "GET",
             const QByteArray &body = {})
{
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    // Attached before wait() starts the event loop that drives the request, so the signal cannot
    // be missed.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(5000));
    // Everything is copied out before the reply is handed over for deletion, so the result
    // outlives it.
    Result r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll(),
             reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return r;
}

} // namespace

TEST(FakeHttpServer, RecordsTheRequestAndAnswersWithTheScriptedJson)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::json(201, R"({"id":"msg_1"})"));
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.url() + "/v1/messages?beta=true"));
    request.setRawHeader("X-Api-Key", "test-key");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");

    const Result r = fetch(nam, request, "POST", R"({"model":"m"})");

    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"id":"msg_1"})");
    EXPECT_EQ(r.contentType, "application/json");
    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/messages?beta=true");
    // The client set "X-Api-Key", yet the lookup uses lower case: recorded headers are found by
    // their lower-case names.
    EXPECT_EQ(sent.headers.value("x-api-key"), "test-key");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_EQ(sent.body, R"({"model":"m"})");
}

TEST(FakeHttpServer, ServesRepliesInOrderThen500AndCanDropAConnection)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::json(200, "first"));
    server.enqueue(FakeHttpServer::json(429, "second"));
    FakeHttpServer::Reply dropped;
    dropped.dropConnection = true;
    server.enqueue(dropped);
    server.enqueue(dropped); // the client resends once on a connection closed without an answer
    QNetworkAccessManager nam;
    const QNetworkRequest request(QUrl(server.url() + "/x"));

    // POST, as the API clients send: a client may silently retry a GET on a dropped connection.
    const Result first = fetch(nam, request, "POST", "1");
    const Result second = fetch(nam, request, "POST", "2");
    const Result third = fetch(nam, request, "POST", "3");
    const Result fourth = fetch(nam, request, "POST", "4");

    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(second.status, 429);
    EXPECT_EQ(second.body, "second");
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(third.error, QNetworkReply::NoError);
    EXPECT_EQ(fourth.status, 500) << "no reply left is answered with an error, never a hang";
    // Four calls make five requests, with bodies 1, 2, 3, 3 and 4, because the dropped POST was
    // sent twice. Index 3 is therefore the repeat, and the fourth call finds the queue empty.
    ASSERT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.requests()[3].body, "3");
    EXPECT_EQ(server.requests()[4].body, "4");
}

TEST(FakeHttpServer, StreamsServerSentEventsInTimedPieces)
{
    FakeHttpServer server;
    // The second event is cut in the middle of the word "data", so a piece need not end where an
    // event or a line ends.
    const QList<QByteArray> pieces = {"event: a\ndata: {\"n\":1}\n\n", "event: b\nda", "ta: {\"n\":2}\n\n"};
    server.enqueue(FakeHttpServer::sse(pieces, 60));
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(server.url() + "/stream")));
    QList<QByteArray> reads;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { reads << reply->readAll(); });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5000));
    // Picks up whatever arrived after the last readyRead.
    reads << reply->readAll();

    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), "text/event-stream");
    // Joined before comparing, since the network may regroup the later pieces.
    EXPECT_EQ(reads.join(), pieces.join());
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.first(), pieces.first()) << "the client sees the first piece before the rest is sent";
    delete reply;
}

TEST(FakeHttpServer, AnswersWhileTheTestThreadIsBlocked)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::json(200, "{}"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The header promises five bytes but only "hel" comes with it. The server has to wait for the
    // other two before it answers.
    socket.write("PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhel");
    socket.write("lo");
    QByteArray answer;
    // Ends when the server closes the connection, or after five seconds without data.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();

    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
    EXPECT_TRUE(answer.contains("Connection: close\r\n"));
    EXPECT_TRUE(answer.endsWith("\r\n\r\n{}"));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().body, "hello") << "a body split over two writes is read whole";
}
