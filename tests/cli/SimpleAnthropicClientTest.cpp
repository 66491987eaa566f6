#include "SimpleAnthropicClient.h"
#include "ToolError.h"
#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(SimpleAnthropicClient, ReplyLimitFromTheEnvironment)
{
    struct Case {
        std::optional<QByteArray> value;
        std::optional<int> seconds; ///< nothing: refused
    };
    const Case cases[] = {
        {std::nullopt, 600}, {"30", 30}, {" 45 ", 45}, {"86400", 86400}, {"0", std::nullopt}, {"-5", std::nullopt},
        {"86401", std::nullopt}, {"1.5", std::nullopt}, {"10m", std::nullopt}, {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value->toStdString() : "unset");
        std::optional<int> seconds;
        try {
            seconds = SimpleAnthropicClient::replyLimitFromEnvironment(c.value);
        } catch (const ToolError &error) {
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("ZELTO_REPLY_TIMEOUT must be a whole number")));
        }
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(SimpleAnthropicClient, KeepAlivesDoNotHoldAReplyPastItsLimit)
{
    // A server that sends only keep-alives, a few milliseconds apart, for far longer than the
    // test takes.
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::sse(QList<QByteArray>(2000, ": ping\n\n"), 5));
    FakeClock clock;
    SimpleAnthropicClient client(QStringLiteral("k"), QUrl(server.url()), QStringLiteral("m"), clock);

    // Fifteen seconds pass on the fake clock with each tick, while keep-alives keep arriving
    // in between: the server is never silent for long, but the reply never ends either.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        clock.advance(15'000);
    });
    tick.start(30);
    QString failure;
    try {
        client.sendMessage({{QStringLiteral("user"), QStringLiteral("q")}}, [](const StreamEvent &) {});
    } catch (const ToolError &error) {
        failure = error.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Network error: no complete reply within 600 seconds, the limit ZELTO_REPLY_TIMEOUT "
                                      "sets (POST %1/v1/messages)")
                           .arg(server.url()));
    EXPECT_EQ(ticks, 40); // the default limit is ten minutes
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SimpleAnthropicClient, ASilentServerIsGivenUpAfterAMinute)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::sse({"data: {\"type\":\"message_start\"}\n\n", "never"}, 20'000));
    FakeClock clock;
    SimpleAnthropicClient client(QStringLiteral("k"), QUrl(server.url()), QStringLiteral("m"), clock);
    QString failure;
    try {
        client.sendMessage({{QStringLiteral("user"), QStringLiteral("q")}}, [&](const StreamEvent &) {
            QTimer::singleShot(0, [&] { clock.advance(75'000); });
        });
    } catch (const ToolError &error) {
        failure = error.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Network error: no data for 60 seconds (POST %1/v1/messages)").arg(server.url()));
}

// A server that streams text for ever, as fast as it is read: the reply ends at its size cap
// and says so, rather than being read (and printed) until the time limit.
TEST(SimpleAnthropicClient, AnEndlessStreamEndsAtTheSizeCapAndSaysSo)
{
    QByteArray deltas;
    while (deltas.size() < 64 * 1024)
        deltas += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
                  "\"delta\":{\"type\":\"text_delta\",\"text\":\"more \"}}\n\n";
    FakeHttpServer::Reply endless = FakeHttpServer::sse(
        {"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":1}}}\n\n",
         deltas});
    endless.endless = true;
    FakeHttpServer server;
    server.enqueue(endless);
    FakeClock clock;
    SimpleAnthropicClient client(QStringLiteral("k"), QUrl(server.url()), QStringLiteral("m"), clock);
    qint64 events = 0;
    QString failure;
    try {
        client.sendMessage({{QStringLiteral("user"), QStringLiteral("q")}}, [&](const StreamEvent &) { ++events; });
    } catch (const ToolError &error) {
        failure = error.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Invalid response from API: the reply went on past 64 MB, the most one reply may hold"));
    EXPECT_GT(events, 0);
}
