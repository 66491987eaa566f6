// The GitHub sign-in and the application's token item against a real Secret Service.
#include <support/WaitUntil.h>
#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <GitHub/GitHubService.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Harness {
    FakeClock clock;
    FakeHttpServer server;
    QVariant personalAccessTokenSetting;
    std::unique_ptr<GitHubService> service;

    GitHubService &start()
    {
        service = std::make_unique<GitHubService>(GitHubService::Options{
            .secrets = SecretStore::system(),
            .clock = clock,
            .webRoot = server.url(),
            .apiRoot = server.url(),
            .clientID = QStringLiteral("Iv1testclient0000001"),
            .personalAccessTokenSetting = [this] { return personalAccessTokenSetting; },
        });
        EXPECT_TRUE(waitUntil([&] { return service->credentialsLoaded(); }));
        return *service;
    }
};

} // namespace

TEST(GitHubKeyring, TheSignInIsSavedLoadedByTheNextProcessAndRemovedAtSignOut)
{
    Harness h;
    h.start();
    ASSERT_FALSE(h.service->isAuthenticated());

    h.server.enqueue(FakeHttpServer::json(200, R"({"device_code":"dc_0123456789","user_code":"AB-CD","interval":5})"));
    h.server.enqueue(FakeHttpServer::json(200, R"({"access_token":"gho_keyring_round_trip"})"));
    h.server.enqueue(FakeHttpServer::json(200, R"({"login":"octo"})"));
    std::optional<GitHubResult<Done>> result;
    h.service->authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return h.clock.pendingCount() == 1; }));
    h.clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error().description().toStdString();

    h.start(); // as the next launch would
    EXPECT_TRUE(h.service->isAuthenticated());
    EXPECT_EQ(h.service->username(), QStringLiteral("octo"));
    std::optional<GitHubResult<std::optional<QString>>> token;
    h.service->currentToken(nullptr, [&](const auto &t) { token = t; });
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    EXPECT_EQ(token->value(), QStringLiteral("gho_keyring_round_trip"));

    h.service->signOut();
    h.service.reset(); // waits for the keyring worker
    h.start();
    EXPECT_FALSE(h.service->isAuthenticated());
    EXPECT_EQ(h.service->username(), std::nullopt);
}

// The token the settings save is the one the clone gets.
TEST(GitHubKeyring, ThePersonalTokenSavedByTheApplicationIsTheOneTheAccountServiceUses)
{
    UnifiedKeychainManager application = UnifiedKeychainManager::application(SecretStore::system());
    ASSERT_TRUE(application.saveItem("ghp_from_the_settings", QStringLiteral("gitHubToken")).ok());

    Harness h;
    h.personalAccessTokenSetting = true;
    h.start();
    std::optional<GitHubResult<std::optional<QString>>> token;
    h.service->currentToken(nullptr, [&](const auto &t) { token = t; });
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    ASSERT_TRUE(token->ok()) << token->error().description().toStdString();
    EXPECT_EQ(token->value(), QStringLiteral("ghp_from_the_settings"));
    ASSERT_TRUE(application.deleteItem(QStringLiteral("gitHubToken")).ok());
}
