// Which user notifications the application delivers, and when: the GitHub sign-in's two, and
// the create-repository dialog's. The delivery itself is tested on a real bus (session_bus).
#include "Services/DesktopNotifier.h"
#include "Services/GitHubServiceFactory.h"
#include "Services/NetworkActivityTracker.h"
#include "kit/GitHubTestFixture.h"

#include <QDBusConnection>

using namespace GitHubTest;

namespace {

// The interval of 5 seconds is why the tests move the clock by 5000 milliseconds for each poll.
const QByteArray kDeviceCode = R"({"device_code":"dc_0123456789abcdef","user_code":"WDJB-MJHT",)"
                               R"("verification_uri":"https://github.com/login/device","interval":5})";
const QByteArray kGranted = R"({"access_token":"gho_test_token_0123456789","token_type":"bearer"})";

using Note = std::pair<QString, QString>;

class UserNotificationsTest : public Fixture {
protected:
    // On the wall clock: the sign-in's polls are the only calls waiting on the fake one.
    NetworkActivityTracker tracker;
    // No connection is opened under this name, so there is no bus to deliver on and the text goes
    // to the status line. The tracker is declared first because it is passed in here.
    DesktopNotifier notifier{{.bus = QDBusConnection(QStringLiteral("no-bus")), .statusLine = tracker}};
    QList<Note> notes;

    void SetUp() override
    {
        QObject::connect(&notifier, &DesktopNotifier::notified, &notifier,
                         [this](const QString &title, const QString &body) { notes.append({title, body}); });
    }
};

} // namespace

TEST_F(UserNotificationsTest, ADeviceFlowSignInAnnouncesItsCodeOnceAndItsSuccess)
{
    start();
    GitHubServiceFactory::announceSignIns(*service, notifier);
    // Replies are queued in the order of the requests: the device code, a first poll still
    // pending, a second poll granted, then the user's login.
    server().enqueue(FakeHttpServer::json(200, kDeviceCode));
    server().enqueue(FakeHttpServer::json(200, R"({"error":"authorization_pending"})"));
    server().enqueue(FakeHttpServer::json(200, kGranted));
    server().enqueue(FakeHttpServer::json(200, R"({"login":"octo"})"));
    std::optional<GitHubResult<Done>> result;
    service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
    // One pending call means the flow has set its next poll on the fake clock. Advancing earlier
    // would trigger nothing, and the poll would then wait for time that never passes.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5000);
    // The pending answer has to arrive and a new wait has to be set before the clock moves again.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok());

    // The pending answer republished the flow's state; the code is announced once all the same.
    EXPECT_EQ(notes, (QList<Note>{
                         {QStringLiteral("GitHub Device Authorization"),
                          QStringLiteral("Code WDJB-MJHT copied to clipboard. Opening GitHub...")},
                         {QStringLiteral("GitHub Authentication Successful"),
                          QStringLiteral("You are now authenticated with GitHub!")},
                     }));
    // Without a notification service the status line says it.
    EXPECT_EQ(tracker.lastCompletedMessage(),
              QStringLiteral("GitHub Authentication Successful: You are now authenticated with GitHub!"));
}

TEST_F(UserNotificationsTest, TheSignInReadBackAtStartUpAndAFailedFlowAnnounceNoSuccess)
{
    // The token must be in the store before the service is built, as this case is about a sign-in
    // read back, not a new one.
    secrets.write(kSharedService, QStringLiteral("github_oauth_token"), kToken.toUtf8());
    service = std::make_unique<GitHubService>(options());
    // Connected before waiting for the credentials, so the notifier is already listening when they
    // are reported as loaded.
    GitHubServiceFactory::announceSignIns(*service, notifier);
    ASSERT_TRUE(waitUntil([&] { return service->credentialsLoaded(); }));
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_TRUE(notes.isEmpty());

    reset();
    start();
    GitHubServiceFactory::announceSignIns(*service, notifier);
    server().enqueue(FakeHttpServer::json(200, kDeviceCode));
    // A refusal ends the flow at the first poll, so one step of the clock is enough and no login
    // reply is queued.
    server().enqueue(FakeHttpServer::json(200, R"({"error":"access_denied"})"));
    std::optional<GitHubResult<Done>> result;
    service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The list is not emptied between the two halves, so its single entry covers both. The size is
    // asserted first because the next line reads entry 0.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].first, QStringLiteral("GitHub Device Authorization"));
}
