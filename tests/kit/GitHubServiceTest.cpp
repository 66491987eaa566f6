/*
 * Checks how GitHubService settles who is signed in and which token it uses, and how endpoint
 * roots and client ids are accepted. The service tests fill the in-memory keyring first, then call
 * start(), which builds a service and waits until it has read the stored credentials. The keyring
 * belongs to the fixture and outlives the service, so a second start() behaves like a new process.
 * The tests for roots and client ids call static functions and need no fixture.
 */
#include "GitHubTestFixture.h"

#include <GitHub/GitHubEndpoints.h>

#include <QCoreApplication>

using namespace GitHubTest;
using GitHubKind = GitHubError::Kind;

namespace {

// Holds the personal token the settings save. The device-flow token and login are kept under
// kSharedService instead, so the two kinds of sign-in never share an item.
const QString kApplicationService = QStringLiteral("com.northmeadow.ZeltoWorks");

class GitHubServiceTest : public Fixture {};

} // namespace

TEST_F(GitHubServiceTest, StartsFromWhatTheKeyringHolds)
{
    struct Row {
        const char *name;
        // For both items nullopt means that nothing is written to the keyring.
        std::optional<QByteArray> token;
        std::optional<QByteArray> login;
        bool keyringFails;
        bool authenticated;
        std::optional<QString> username;
        bool problemLogged;
    };
    // The unreadable row stores a token and a login as well, so its signed-out result comes from
    // the failure and not from missing items.
    const Row rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, false, false, std::nullopt, false},
        {"token and login", QByteArray("gho_x"), QByteArray("octo"), false, true, QStringLiteral("octo"), false},
        {"a login alone is shown, signed out", std::nullopt, QByteArray("octo"), false, false, QStringLiteral("octo"), false},
        {"an empty token is a token", QByteArray(""), std::nullopt, false, true, std::nullopt, false},
        {"an unreadable keyring signs out and says why", QByteArray("gho_x"), QByteArray("octo"), true, false, std::nullopt,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        if (row.token)
            secrets.write(kSharedService, QStringLiteral("github_oauth_token"), *row.token);
        if (row.login)
            secrets.write(kSharedService, QStringLiteral("github_oauth_username"), *row.login);
        // Set for every row, false included, so that one row's failure cannot carry over to the
        // next. It comes after the writes, which need a working store.
        secrets.setFailing(row.keyringFails);
        // Waits for the load to finish, which has to happen for the failing keyring too.
        start();
        EXPECT_EQ(service->isAuthenticated(), row.authenticated);
        EXPECT_EQ(service->username(), row.username);
        EXPECT_EQ(!problems.isEmpty(), row.problemLogged) << problems.join('\n').toStdString();
        EXPECT_FALSE(service->isDeviceFlowInProgress());
    }
}

TEST_F(GitHubServiceTest, SignOutForgetsTheSignInAndRemovesBothItems)
{
    startSignedIn();
    // Used only to leave an error behind, so that there is one for signOut() to clear.
    service->handleCallback(QUrl(QStringLiteral("zeltoworks://oauth/callback?code=x")));
    ASSERT_TRUE(service->authError().has_value());

    service->signOut();
    // The state in memory must change at once, whereas removal from the keyring is waited for
    // below.
    EXPECT_FALSE(service->isAuthenticated());
    EXPECT_EQ(service->username(), std::nullopt);
    EXPECT_EQ(service->authError(), std::nullopt);
    // Waits for the login item only; the token is read straight afterwards, so its removal has to
    // be finished by then.
    ASSERT_TRUE(waitUntil([&] { return secrets.read(kSharedService, "github_oauth_username").notFound(); }));
    EXPECT_TRUE(secrets.read(kSharedService, "github_oauth_token").notFound());

    service->signOut(); // nothing stored any more: still quiet
    // Lets pending events run, so that a problem reported late would be in the list before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    // A new process agrees.
    start();
    EXPECT_FALSE(service->isAuthenticated());
}

// A personal access token saved in the settings signs the user in, at start-up and as it is
// saved, so creating a repository goes with it; a device-flow sign-in is never replaced by it.
TEST_F(GitHubServiceTest, ASavedPersonalTokenSignsInForNewRepositories)
{
    // The preference is left unset, which means OAuth, and no device-flow token is stored. The
    // saved token is therefore used as the fallback.
    secrets.write(kApplicationService, QStringLiteral("gitHubToken"), "ghp_saved");
    start();
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_TRUE(service->isSignedInWithPersonalToken());
    http->enqueue(FakeHttpServer::json(422, R"({"message":"name already exists on this account"})"));
    const auto created = await<GitHubRepository>(
        [&](auto done) { service->createRepository(QStringLiteral("fresh"), std::nullopt, true, nullptr, done); });
    // Sent, with the saved token: GitHub's answer, not "not signed in".
    ASSERT_FALSE(created.ok());
    EXPECT_NE(created.error().kind, GitHubKind::notAuthenticated);
    ASSERT_EQ(http->requests().size(), 1);
    EXPECT_EQ(http->requests().first().headers.value("authorization"), "Bearer ghp_saved");

    // Removed in the settings: signed out; saved again: signed in, without a restart.
    service->personalAccessTokenChanged(std::nullopt);
    // The keyring still holds "ghp_saved" here, so the service must go by the argument it was
    // given, and without a wait.
    EXPECT_FALSE(service->isAuthenticated());
    service->personalAccessTokenChanged(QStringLiteral("ghp_new"));
    EXPECT_TRUE(service->isAuthenticated());

    // A device-flow sign-in is the one kept.
    reset();
    // reset() emptied the keyring, so the device-flow items are the only ones stored now.
    startSignedIn();
    service->personalAccessTokenChanged(QStringLiteral("ghp_new"));
    EXPECT_FALSE(service->isSignedInWithPersonalToken());
    service->personalAccessTokenChanged(std::nullopt);
    EXPECT_TRUE(service->isAuthenticated());
}

TEST_F(GitHubServiceTest, TheBrowserCallbackOnlySaysItIsUnsupported)
{
    startSignedIn();
    service->handleCallback(QUrl(QStringLiteral("zeltoworks://oauth/callback")));
    EXPECT_EQ(service->authError(),
              QStringLiteral("OAuth web flow is not supported. Please use the standard authentication method."));
    // The callback sets the error but leaves the existing sign-in and login as they were.
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_EQ(service->username(), QStringLiteral("octo"));
}

// The preference picks the token; the personal token is the application's one "gitHubToken"
// item, the one the settings write, not a kit item of the same name.
TEST_F(GitHubServiceTest, CurrentTokenFollowsThePreference)
{
    // An invalid `setting` stands for a preference that was never set. A `token` of nullopt means
    // a successful answer that there is none, not an error.
    struct Row {
        const char *name;
        QVariant setting;
        bool signedIn;
        std::optional<QByteArray> personal; // under the application's service
        std::optional<QString> token;
    };
    const Row rows[] = {
        {"absent: OAuth", QVariant(), true, QByteArray("ghp_personal"), kToken},
        {"false: OAuth", QVariant(false), true, QByteArray("ghp_personal"), kToken},
        {"a string is no choice: OAuth", QVariant(QStringLiteral("true")), true, QByteArray("ghp_personal"), kToken},
        {"signed out: the saved personal token is the sign-in", QVariant(), false, QByteArray("ghp_personal"),
         QStringLiteral("ghp_personal")},
        {"OAuth while signed out with no personal token: none", QVariant(), false, std::nullopt, std::nullopt},
        {"true: the personal token", QVariant(true), true, QByteArray("ghp_personal"), QStringLiteral("ghp_personal")},
        {"true without a personal token: none", QVariant(true), true, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        // reset() does not touch this member, so each row assigns it, the invalid value included.
        personalAccessTokenSetting = row.setting;
        // The kit's own published service name holds a decoy that must never be read.
        secrets.write(QStringLiteral("com.zeltoworks.app"), QStringLiteral("gitHubToken"), "ghp_wrong_item");
        if (row.personal)
            secrets.write(kApplicationService, QStringLiteral("gitHubToken"), *row.personal);
        if (row.signedIn)
            startSignedIn();
        else
            start();
        // OAuth applies unless the setting is a real bool holding true. The type test is needed
        // because QVariant("true").toBool() is also true: the string row passes on its type, while
        // QVariant(true) fails both halves and gives false.
        EXPECT_EQ(service->shouldUseOAuth(), row.setting.typeId() != QMetaType::Bool || !row.setting.toBool());
        const auto token = await<std::optional<QString>>([&](auto done) { service->currentToken(nullptr, done); });
        ASSERT_TRUE(token.ok()) << token.error().description().toStdString();
        EXPECT_EQ(token.value(), row.token);
    }

    // A keyring that cannot be read is an error, not "no token".
    secrets.setFailing(true);
    // Asks the service of the last row, where the preference is true and no personal token is
    // stored. The same call has just succeeded there with no token, so the failing keyring is the
    // only difference. A new row at the end of the table would change what is checked here.
    const auto failed = await<std::optional<QString>>([&](auto done) { service->currentToken(nullptr, done); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, GitHubKind::keychainError);
}

TEST(GitHubEndpoints, RootsMustBeHttpsOrThisMachine)
{
    struct Row {
        const char *value;
        const char *root; // nullptr: refused
    };
    const Row rows[] = {
        {"", "https://github.com"},
        {"  https://ghe.example.com/  ", "https://ghe.example.com"},
        {"https://ghe.example.com/api/v3//", "https://ghe.example.com/api/v3"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"http://ghe.example.com", nullptr},
        {"ftp://ghe.example.com", nullptr},
        {"https://ghe.example.com?x=1", nullptr},
        {"https://ghe.example.com#top", nullptr},
        {"ghe.example.com", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        // The last argument is the name that the error text opens with, so the user can tell which
        // setting to correct.
        const auto resolved = GitHubEndpoints::resolveRoot(QString::fromUtf8(row.value), "https://github.com",
                                                           "ZELTOWORKS_GITHUB_URL");
        if (!row.root) {
            ASSERT_FALSE(resolved.ok());
            EXPECT_TRUE(resolved.error().startsWith("ZELTOWORKS_GITHUB_URL is not usable"));
            // A refused root has no value, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(resolved.ok()) << resolved.error().toStdString();
        EXPECT_EQ(resolved.value().toString(), QString::fromUtf8(row.root));
    }
}

TEST_F(GitHubServiceTest, ARefusedEndpointFailsEveryCallWithoutSendingAnything)
{
    auto refused = options();
    // Only the web root is replaced; the API root still points to the fake server, which would
    // record a request sent there.
    refused.webRoot = QStringLiteral("http://github.example.com");
    // Built directly because start() would call options() again and lose the changed root.
    service = std::make_unique<GitHubService>(refused);
    const auto result = await<Done>([&](auto done) { service->authenticateWithDeviceFlow(nullptr, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, GitHubKind::invalidURL);
    EXPECT_TRUE(result.error().description().contains(QStringLiteral("plain http is allowed only for this machine")));
    EXPECT_TRUE(server().requests().isEmpty());
}

// The OAuth application can be named when the program starts, for a build configured without
// one; a value that cannot be a client id is not sent anywhere.
TEST(GitHubClientID, TheEnvironmentNamesTheApplicationWhenItHoldsAnId)
{
    // The id this build was configured with, whatever it is. Refused values are compared with it
    // and not with a literal, so the test holds for any build.
    const QString built = GitHubService::clientIDFrom(QString());
    EXPECT_EQ(GitHubService::clientIDFrom(QStringLiteral("Iv1.a1b2c3d4e5f6")), QStringLiteral("Iv1.a1b2c3d4e5f6"));
    EXPECT_EQ(GitHubService::clientIDFrom(QStringLiteral("  Ov23li_x-1 \n")), QStringLiteral("Ov23li_x-1"));
    // A refused value falls back to the built-in id. Blanks are trimmed at the ends but not
    // accepted inside, and characters such as "&" and "=" could add a parameter to a request.
    for (const char *refused : {"", "   ", "id with blanks", "id&scope=admin", "\u00e9t\u00e9"})
        EXPECT_EQ(GitHubService::clientIDFrom(QString::fromUtf8(refused)), built) << refused;
}
