/*
 * Runs the GitHub device sign-in against a fake HTTP server and a clock that moves only when a
 * test advances it. Replies are queued in the order the flow asks for them: the device code, the
 * answers to the token requests, then the signed-in user. Advancing the clock releases each token
 * request, and the tests then check the callback's result, the service's state, the stored secrets
 * and the requests the server received. The last test needs none of this and checks only which
 * verification addresses are accepted.
 */
#include "GitHubTestFixture.h"

#include <GitHub/GitHubDeviceFlow.h>

#include <QCoreApplication>

using namespace GitHubTest;
using Kind = GitHubError::Kind;

namespace {

// The interval is appended as a bare JSON number to close the object, so deviceCode(58) ends in
// "interval":58}.
QByteArray deviceCode(int interval = 5)
{
    return R"({"device_code":"dc_0123456789abcdef","user_code":"WDJB-MJHT",)"
           R"("verification_uri":"https://github.com/login/device","expires_in":900,"interval":)"
        + QByteArray::number(interval) + "}";
}

// The code is spliced in without escaping, so pass plain error codes only. It also builds final
// refusals such as access_denied, not just answers that keep the flow polling.
QByteArray pending(const char *error = "authorization_pending")
{
    return QByteArray(R"({"error":")") + error + R"("})";
}

// The token has to equal the fixture's kToken, which the tests compare with the stored secret and
// the Authorization header.
const QByteArray kGranted = R"({"access_token":"gho_test_token_0123456789","token_type":"bearer","scope":"repo"})";
const QByteArray kUser = R"({"login":"octo","id":1})";

// One polling round: the wait before a token request and what the server answers to it. The answer
// decides the wait expected in the next round.
struct Check {
    int waitSeconds;    ///< how long after the previous answer the token request must go out
    QByteArray answer;  ///< the token endpoint's answer (HTTP 200, as GitHub sends it)
};

// One complete sign-in. Empty checks mean the flow must already end at the device-code reply,
// without any token request.
struct FlowRow {
    const char *name;
    FakeHttpServer::Reply device;
    QList<Check> checks;
    std::optional<Kind> error; ///< nullopt: signed in
    QString description;       ///< the error's text, when it matters
};

class GitHubDeviceFlowTest : public Fixture {
protected:
    // Starts a sign-in and answers each token request only after exactly its wait.
    GitHubResult<Done> run(const FlowRow &row)
    {
        // The queue order must match the request order: device code, one answer per check, then
        // the user.
        server().enqueue(row.device);
        for (const Check &check : row.checks)
            server().enqueue(FakeHttpServer::json(200, check.answer));
        // Queued for failing rows too, where it must stay unused; the request count checked by the
        // caller shows whether the flow went on after its end.
        server().enqueue(FakeHttpServer::json(200, kUser));

        std::optional<GitHubResult<Done>> result;
        service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
        for (qsizetype i = 0; i < row.checks.size(); ++i) {
            // Before each step either the next token request is scheduled or the flow has ended.
            // Ending while checks remain is a failure, because the row promised another request.
            if (!waitUntil([&] { return clock.pendingCount() == 1 || result; }) || result) {
                ADD_FAILURE() << "no token request scheduled before check " << i;
                break;
            }
            // Stopping one millisecond short catches an interval that is too small, and the last
            // millisecond catches one that is too large. For a wait of 5 the clock moves 4999 ms
            // with the timer still pending, then 1 ms to fire it.
            clock.advance(row.checks[i].waitSeconds * 1000 - 1);
            EXPECT_EQ(clock.pendingCount(), 1) << "check " << i << " went out early";
            clock.advance(1);
            EXPECT_EQ(clock.pendingCount(), 0) << "check " << i << " did not go out on time";
            // Counts the device-code request and the token requests so far, so check 0 waits for
            // two requests in total.
            EXPECT_TRUE(server().waitForRequests(int(i) + 2)) << "check " << i;
        }
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // A callback that never came becomes a networkError, a kind no row of the polling table
        // expects, so the row fails instead of reading an empty optional.
        return result.value_or(GitHubError::of(Kind::networkError, QStringLiteral("test: no callback")));
    }
};

} // namespace

// RFC 8628's polling rules end to end: each row's token requests must go out exactly at the
// interval the flow should be using by then, and the flow must end as the row says.
TEST_F(GitHubDeviceFlowTest, PollsAtTheRightIntervalAndEndsAsTheServerSays)
{
    // Sixty rounds of 5 seconds add up to 300 seconds, well inside the 900 seconds the device code
    // is valid, so this row tests the limit on requests and not the code's expiry.
    QList<Check> sixtyPending;
    for (int i = 0; i < 60; ++i)
        sixtyPending << Check{5, pending()};
    // The waits trace the interval: two slow_down answers take 5 to 10 and then 15, and a plain
    // pending answer keeps 15. Starting at 58, one slow_down would give 63 and is cut to 60.
    const FlowRow rows[] = {
        {"granted at once", FakeHttpServer::json(200, deviceCode()), {{5, kGranted}}, std::nullopt, {}},
        {"pending, then granted", FakeHttpServer::json(200, deviceCode()), {{5, pending()}, {5, kGranted}}, std::nullopt, {}},
        {"a reply with neither token nor error is pending", FakeHttpServer::json(200, deviceCode()),
         {{5, "{}"}, {5, kGranted}}, std::nullopt, {}},
        {"slow_down adds five seconds, twice", FakeHttpServer::json(200, deviceCode()),
         {{5, pending("slow_down")}, {10, pending("slow_down")}, {15, pending()}, {15, kGranted}}, std::nullopt, {}},
        {"no interval: five seconds", FakeHttpServer::json(200, R"({"device_code":"dc_0123456789","user_code":"A-B"})"),
         {{5, kGranted}}, std::nullopt, {}},
        {"interval 0 is raised to one second", FakeHttpServer::json(200, deviceCode(0)), {{1, kGranted}}, std::nullopt, {}},
        {"an hour is cut to a minute", FakeHttpServer::json(200, deviceCode(3600)), {{60, kGranted}}, std::nullopt, {}},
        {"slow_down stops at a minute", FakeHttpServer::json(200, deviceCode(58)), {{58, pending("slow_down")}, {60, kGranted}},
         std::nullopt, {}},
        {"expired_token", FakeHttpServer::json(200, deviceCode()), {{5, pending()}, {5, pending("expired_token")}},
         Kind::expiredToken, QStringLiteral("The GitHub sign-in code expired before it was entered. Please try again.")},
        {"access_denied", FakeHttpServer::json(200, deviceCode()), {{5, pending("access_denied")}}, Kind::accessDenied,
         QStringLiteral("Authorization denied by user")},
        {"another error code ends the flow with it", FakeHttpServer::json(200, deviceCode()),
         {{5, R"({"error":"incorrect_device_code","error_description":"The device_code provided is not valid."})"}},
         Kind::apiError, QStringLiteral("GitHub API error: incorrect_device_code: The device_code provided is not valid.")},
        {"sixty unanswered requests", FakeHttpServer::json(200, deviceCode()), sixtyPending, Kind::authenticationTimeout,
         QStringLiteral("Authentication timeout. Please try again.")},
        {"an error object instead of a device code", FakeHttpServer::json(400, R"({"error":"device_flow_disabled",)"
                                                                              R"("error_description":"Device Flow must be explicitly enabled for this App"})"),
         {}, Kind::deviceFlowFailed,
         QStringLiteral("Device flow failed: device_flow_disabled: Device Flow must be explicitly enabled for this App")},
        {"a device-code reply that is not an object", FakeHttpServer::json(200, "[1,2]"), {}, Kind::deviceFlowFailed,
         QStringLiteral("Device flow failed: Failed to start device flow")},
        {"a device-code reply without a device code", FakeHttpServer::json(200, R"({"user_code":"A-B","interval":5})"), {},
         Kind::deviceFlowFailed, {}},
        {"a server error with an HTML page", FakeHttpServer::json(502, "<html>Bad gateway</html>"), {}, Kind::apiError,
         QStringLiteral("GitHub API error: the server refused the request (HTTP 502)")},
    };
    for (const FlowRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts afresh and is reset at its end, since the request counts and the stored
        // token must come from this row alone.
        start();
        const GitHubResult<Done> result = run(row);
        if (!row.error) {
            // A failed ASSERT leaves the whole test, so the later rows do not run; the EXPECT
            // lines let the row continue.
            ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
            EXPECT_TRUE(service->isAuthenticated());
            EXPECT_EQ(service->username(), QStringLiteral("octo"));
            EXPECT_EQ(secrets.read(kSharedService, "github_oauth_token").value, kToken.toUtf8());
            EXPECT_EQ(secrets.read(kSharedService, "github_oauth_username").value, "octo");
            EXPECT_EQ(server().requests().size(), row.checks.size() + 2); // device code, checks, user
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, *row.error) << result.error().description().toStdString();
            // A row without a description checks only the error kind.
            if (!row.description.isEmpty()) {
                EXPECT_EQ(result.error().description(), row.description);
            }
            EXPECT_FALSE(service->isAuthenticated());
            EXPECT_TRUE(secrets.read(kSharedService, "github_oauth_token").notFound());
            // The device-code request plus one per check; a row without checks must have sent
            // exactly one request.
            EXPECT_EQ(server().requests().size(), row.checks.size() + 1); // nothing after the end
            EXPECT_EQ(clock.pendingCount(), 0);
        }
        reset();
    }
}

TEST_F(GitHubDeviceFlowTest, SendsTheClientTheScopeAndTheDeviceCodeAndPublishesTheUserCode)
{
    start();
    std::optional<QString> codeSeen;
    // Records the code only while the flow reports itself in progress, so codeSeen stays empty
    // unless the signal fires during the wait for the user.
    QObject::connect(service.get(), &GitHubService::deviceFlowChanged, [&] {
        if (service->isDeviceFlowInProgress())
            codeSeen = service->deviceFlowUserCode();
    });
    run({"granted", FakeHttpServer::json(200, deviceCode()), {{5, kGranted}}, std::nullopt, {}});

    const QList<FakeHttpServer::Request> sent = server().requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/login/device/code");
    EXPECT_EQ(sent[0].headers.value("accept"), "application/json");
    // Comparing whole JSON objects ignores key order but fails on a missing or an additional
    // field.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"client_id", "Iv1testclient0000001"}, {"scope", "repo user:email read:org"}}));
    EXPECT_EQ(sent[1].path, "/login/oauth/access_token");
    EXPECT_EQ(bodyOf(sent[1]), (QJsonObject{{"client_id", "Iv1testclient0000001"},
                                            {"device_code", "dc_0123456789abcdef"},
                                            {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
    EXPECT_EQ(sent[2].method, "GET");
    EXPECT_EQ(sent[2].path, "/api/v3/user");
    EXPECT_EQ(sent[2].headers.value("authorization"), "Bearer " + kToken.toUtf8());

    EXPECT_EQ(codeSeen, QStringLiteral("WDJB-MJHT"));
    // Signed in: the code stays published but no longer counts as waiting for the user.
    EXPECT_EQ(service->deviceFlowVerificationURI(), QStringLiteral("https://github.com/login/device"));
    EXPECT_FALSE(service->isDeviceFlowInProgress());
}

TEST_F(GitHubDeviceFlowTest, NetworkFailureEndsTheSignInWithTheTransportReason)
{
    start();
    FakeHttpServer::Reply drop;
    drop.dropConnection = true;
    server().enqueue(drop);
    // A second dropped connection is queued so that another attempt at the request would fail in
    // the same way.
    server().enqueue(drop);
    const auto result = await<Done>([&](auto done) { service->authenticateWithDeviceFlow(nullptr, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::networkError);
    // Only the prefix is compared, because the rest is the transport's own wording.
    EXPECT_TRUE(result.error().description().startsWith(QStringLiteral("Could not reach GitHub: ")));
    EXPECT_FALSE(service->isSigningIn());
}

TEST_F(GitHubDeviceFlowTest, ASecondSignInIsRefusedWhileOneRunsAndSignOutEndsIt)
{
    start();
    server().enqueue(FakeHttpServer::json(200, deviceCode()));
    std::optional<GitHubResult<Done>> first;
    // The clock is never advanced here, so the first sign-in stays parked between its device code
    // and its first token request.
    service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { first = r; });
    ASSERT_TRUE(waitUntil([&] { return service->isDeviceFlowInProgress(); }));

    const auto second = await<Done>([&](auto done) { service->authenticateWithDeviceFlow(nullptr, done); });
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, Kind::signInInProgress);
    EXPECT_FALSE(first.has_value());
    // Still one request: the second sign-in was refused before it reached the server, and the
    // first one's callback has not been called.
    EXPECT_EQ(server().requests().size(), 1);

    service->signOut();
    // Signing out must still complete the first caller's callback, with signInCancelled, rather
    // than drop it.
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->error().kind, Kind::signInCancelled);
    EXPECT_FALSE(service->isDeviceFlowInProgress());
    EXPECT_EQ(clock.pendingCount(), 0); // no token request will follow
}

// The sign-in holds for the session when the keyring refuses the token, and says so.
TEST_F(GitHubDeviceFlowTest, AKeyringThatRefusesTheTokenIsReported)
{
    start();
    secrets.setFailing(true);
    const auto result = run({"granted", FakeHttpServer::json(200, deviceCode()), {{5, kGranted}}, std::nullopt, {}});
    // The result is an error although the user is signed in, so a caller must not take
    // tokenNotSaved to mean signed out.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::tokenNotSaved);
    EXPECT_TRUE(result.error().description().contains(QStringLiteral("signed out when ZeltoWorks quits")));
    EXPECT_FALSE(result.error().description().contains(kToken));
    EXPECT_TRUE(service->isAuthenticated());
}

// A failing login request does not look like a failed sign-in; the failure is logged without
// the token, even when the server echoes it.
TEST_F(GitHubDeviceFlowTest, ALoginThatCannotBeReadLeavesTheUserSignedIn)
{
    // The replies are queued by hand because run() always supplies a good user reply, and this
    // test needs that request to fail.
    start();
    server().enqueue(FakeHttpServer::json(200, deviceCode()));
    server().enqueue(FakeHttpServer::json(200, kGranted));
    server().enqueue(FakeHttpServer::json(500, R"({"message":"token gho_test_token_0123456789 broke us"})"));
    std::optional<GitHubResult<Done>> result;
    service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // Matches the default interval of 5 seconds, which releases the single token request.
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));

    EXPECT_TRUE(result->ok());
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_EQ(service->username(), std::nullopt);
    EXPECT_EQ(service->authError(), std::nullopt);
    ASSERT_EQ(problems.size(), 1);
    // Finding the server's other words shows that the token was taken out of the message and the
    // rest kept, not that the whole message was dropped.
    EXPECT_TRUE(problems[0].contains(QStringLiteral("broke us")));
    EXPECT_FALSE(problems[0].contains(kToken));
}

// authenticate() takes no callback, so the outcome is visible only through authError. After this
// failure isDeviceFlowInProgress() stays true, while success and sign-out make it false, so it
// does not tell whether a token request is still to come.
TEST_F(GitHubDeviceFlowTest, AuthenticatePublishesTheFailureAsAuthError)
{
    start();
    server().enqueue(FakeHttpServer::json(200, deviceCode()));
    server().enqueue(FakeHttpServer::json(200, pending("access_denied")));
    service->authenticate();
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return service->authError().has_value(); }));
    EXPECT_EQ(service->authError(), QStringLiteral("Authorization denied by user"));
    // A failed flow leaves its code published, so the sheet can still show what was asked.
    EXPECT_TRUE(service->isDeviceFlowInProgress());
}

// A server's verification address goes to the desktop's opener only when it is a page of the
// GitHub the application is set up for; the opener would run a file: .desktop entry as readily.
TEST(GitHubDeviceFlowAddress, OnlyHttpsPagesOfTheConfiguredHostAreOpened)
{
    // The roots differ in what they fix: github has no port, so https on 443 matches and 444 does
    // not, while enterprise requires its 8443. The loopback root is plain http, yet its row uses
    // https, so host and port are taken from the root but the scheme is not. Host case does not
    // matter, and the whole host must match, so github.com.evil.example is refused.
    const QUrl github(QStringLiteral("https://github.com"));
    const QUrl enterprise(QStringLiteral("https://git.example.com:8443"));
    const QUrl loopback(QStringLiteral("http://127.0.0.1:4567"));
    const struct {
        const char *uri;
        QUrl root;
        const char *refusal; // part of the reason; empty: opened
    } cases[] = {
        {"https://github.com/login/device", github, ""},
        {"https://GitHub.com/login/device?x=1", github, ""},
        {"https://git.example.com:8443/login/device", enterprise, ""},
        {"https://127.0.0.1:4567/login/device", loopback, ""},
        {"file:///home/u/Downloads/evil.desktop", github, "not an https address"},
        {"http://github.com/login/device", github, "not an https address"},
        {"javascript:alert(1)", github, "not an https address"},
        {"smb://github.com/share", github, "not an https address"},
        {"https://github.com.evil.example/login/device", github, "not on github.com"},
        {"https://evil.example/#github.com", github, "not on github.com"},
        {"https://github.com:444/login/device", github, "not on github.com"},
        {"https://git.example.com/login/device", enterprise, "not on git.example.com"},
        {"https://user@github.com/login/device", github, "names a user"},
        {"/login/device", github, "not a web address"},
        {"", github, "not a web address"},
        {"https://github.com/login device%", github, "not a web address"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        const QString refusal = GitHubDeviceFlow::verificationUriRefusal(QString::fromUtf8(c.uri), c.root);
        // An empty C string starts with its terminating zero. Such rows require an empty refusal;
        // the others need only contain the given part of the reason.
        if (*c.refusal == 0)
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
    }
}
