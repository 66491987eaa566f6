#include "SimpleAnthropicClient.h"
#include "ToolError.h"
#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <QElapsedTimer>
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

TEST(SimpleAnthropicClient, KeepAliveCommentsDoNotHoldAReplyPastItsLimit)
{
    // A server that sends only keep-alives for far longer than the test may take.
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::sse(QList<QByteArray>(500, ": ping\n\n"), 20));
    FakeClock clock;
    SimpleAnthropicClient client(QStringLiteral("k"), QUrl(server.url()), QStringLiteral("m"), clock);

    // Time on the fake clock passes a minute for each tick while the bytes keep arriving.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        clock.advance(60'000);
    });
    tick.start(10);

    QElapsedTimer elapsed;
    elapsed.start();
    QString failure;
    try {
        client.sendMessage({{QStringLiteral("user"), QStringLiteral("q")}}, [](const StreamEvent &) {});
    } catch (const ToolError &error) {
        failure = error.description();
    }
    EXPECT_EQ(failure, QStringLiteral("Network error: no complete reply within 600 seconds, the limit ZELTO_REPLY_TIMEOUT "
                                      "sets (POST %1/v1/messages)")
                           .arg(server.url()));
    EXPECT_EQ(ticks, 10); // the default limit is ten minutes
    EXPECT_LT(elapsed.elapsed(), 5000); // ended by the limit, not by the server
    EXPECT_EQ(clock.pendingCount(), 0);
}
