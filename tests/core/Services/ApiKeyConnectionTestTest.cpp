#include "AnthropicTestFixture.h"

#include "Services/ApiKeyConnectionTest.h"
#include "Services/NetworkActivityTracker.h"

namespace {

using namespace anthropic_test;

// The typed key is tried against the server; the outcome reads as the user will see it, the
// activity indicator ends with the same status, and the application's stored key is untouched.
TEST_F(AnthropicFixture, KeyConnectionTestReportsEachOutcomeWithoutStoringTheTypedKey)
{
    struct Case {
        const char *name;
        QList<FakeHttpServer::Reply> replies;
        bool succeeded;
        QString message;
    };
    FakeHttpServer::Reply drop;
    drop.dropConnection = true;
    const Case cases[] = {
        {"accepted", {FakeHttpServer::json(200, textReply("test successful"))}, true,
         "Connection successful! Your API key is valid."},
        {"refused key", {FakeHttpServer::json(401, R"({"error":{"type":"authentication_error"}})")}, false,
         "Connection failed: Invalid API key"},
        {"no answer", {drop, drop}, false, "Connection failed: "},
    };
    keychain.saveAPIKey(QStringLiteral("sk-ant-the-saved-one"), anthropicAccount());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const FakeHttpServer::Reply &reply : c.replies)
            server.enqueue(reply);
        NetworkActivityTracker activity(clock);
        ApiKeyConnectionTest test(prefs, tracker, activity, logger, clock, server.url());
        std::optional<std::pair<bool, QString>> outcome;
        QObject::connect(&test, &ApiKeyConnectionTest::finished,
                         [&](bool ok, const QString &message) { outcome = {ok, message}; });
        const qsizetype before = server.requests().size();
        test.start(kKey, QStringLiteral("claude-3-5-sonnet-20241022"));
        EXPECT_TRUE(test.isRunning());
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->first, c.succeeded);
        EXPECT_TRUE(outcome->second.startsWith(c.message)) << outcome->second.toStdString();
        EXPECT_FALSE(outcome->second.contains(kKey));
        EXPECT_FALSE(test.isRunning());

        ASSERT_GT(server.requests().size(), before);
        const FakeHttpServer::Request sent = server.requests().last();
        EXPECT_EQ(sent.headers.value("x-api-key"), kKey.toUtf8());
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        EXPECT_EQ(body.value("model").toString(), "claude-3-5-sonnet-20241022");
        EXPECT_EQ(body.value("max_tokens").toInteger(), 50);

        EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), QStringLiteral("sk-ant-the-saved-one"));
        EXPECT_TRUE(activity.activeOperations().isEmpty());
        EXPECT_EQ(activity.lastOperationStatus(), c.succeeded ? NetworkActivityTracker::OperationStatus::success
                                                              : NetworkActivityTracker::OperationStatus::error);
        EXPECT_EQ(activity.lastCompletedMessage().value_or(QString()).left(18), outcome->second.left(18));
    }
}

} // namespace
