#include "GitHubTestFixture.h"

#include <GitHub/GitHubRepository.h>

using namespace GitHubTest;
using Kind = GitHubError::Kind;

namespace {

// A server that never ends its answer: the start of a JSON value, then filler for ever.
FakeHttpServer::Reply endless(int chunkDelayMs = 0)
{
    FakeHttpServer::Reply reply;
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.chunks = {"[", QByteArray(16 * 1024, ' ')};
    reply.chunkDelayMs = chunkDelayMs;
    reply.endless = true;
    return reply;
}

class GitHubReplyLimitsTest : public Fixture {};

// Every request of the account reads its answer through the one capped reader: a reply that
// never ends fails the request with the limit's words instead of growing without end.
TEST_F(GitHubReplyLimitsTest, AnEndlessReplyFailsEveryRequestAtTheCap)
{
    const QString tooLarge = QStringLiteral(
        "GitHub sent a reply that could not be read: the reply was larger than 64 KB, so it was not read further");
    replyLimits.maxBytes = 64 * 1024;

    {
        SCOPED_TRACE("device code");
        reset();
        start();
        server().enqueue(endless());
        const auto result = await<Done>([&](auto done) { service->authenticateWithDeviceFlow(nullptr, done); });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().description(), tooLarge);
    }
    {
        SCOPED_TRACE("repository list");
        reset();
        startSignedIn();
        server().enqueue(endless());
        const auto listed = await<QList<GitHubRepository>>([&](auto done) { service->listRepositories(nullptr, done); });
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error().description(), tooLarge);
    }
    {
        SCOPED_TRACE("create repository");
        reset();
        startSignedIn();
        server().enqueue(endless());
        const auto created = await<GitHubRepository>(
            [&](auto done) { service->createRepository(QStringLiteral("fresh"), std::nullopt, true, nullptr, done); });
        ASSERT_FALSE(created.ok());
        EXPECT_EQ(created.error().description(), tooLarge);
    }
    {
        SCOPED_TRACE("the signed-in user");
        reset();
        start();
        server().enqueue(FakeHttpServer::json(
            200, R"({"device_code":"dc_1","user_code":"WDJB-MJHT","verification_uri":"https://x/","interval":5})"));
        server().enqueue(FakeHttpServer::json(200, R"({"access_token":"gho_test_token_0123456789"})"));
        server().enqueue(endless());
        std::optional<GitHubResult<Done>> result;
        service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
        clock.advance(5000);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->ok()); // signed in; only the name to show is unknown
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].endsWith(tooLarge)) << problems[0].toStdString();
    }
}

// Data that keeps trickling in never lets the transfer timeout fire; the overall deadline,
// measured on the injected clock, ends the request all the same.
TEST_F(GitHubReplyLimitsTest, AReplyThatKeepsTricklingFailsAtTheDeadline)
{
    replyLimits.deadlineMs = 30'000;
    startSignedIn();
    server().enqueue(endless(5));
    std::optional<GitHubResult<GitHubRepository>> created;
    service->createRepository(QStringLiteral("fresh"), std::nullopt, true, nullptr,
                              [&](const GitHubResult<GitHubRepository> &r) { created = r; });
    ASSERT_TRUE(server().waitForRequests(1));
    replyClock.advance(29'999);
    EXPECT_FALSE(created.has_value());
    replyClock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    ASSERT_FALSE(created->ok());
    EXPECT_EQ(created->error().description(),
              QStringLiteral("GitHub sent a reply that could not be read: the reply did not finish within 30 seconds"));
}

// A creation nobody waits for any more (its dialog cancelled or closed) is aborted when its
// stop says so, not left reading a reply that may never end.
TEST_F(GitHubReplyLimitsTest, AStoppedCreationIsAbortedAtOnce)
{
    // Neither limit would end this reply while the test waits.
    replyLimits.maxBytes = qint64(1) << 40;
    startSignedIn();
    server().enqueue(endless(5));
    std::stop_source stop;
    std::optional<GitHubResult<GitHubRepository>> created;
    service->createRepository(
        QStringLiteral("fresh"), std::nullopt, true, nullptr,
        [&](const GitHubResult<GitHubRepository> &r) { created = r; }, stop.get_token());
    ASSERT_TRUE(server().waitForRequests(1));
    EXPECT_FALSE(created.has_value());
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); })) << "the request went on after its stop";
    EXPECT_FALSE(created->ok());
}

} // namespace
