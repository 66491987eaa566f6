#pragma once

#include <support/WaitUntil.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <GitHub/GitHubService.h>
#include <Security/SecretStore.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace GitHubTest {

/// Starts an operation with a callback and waits for it to run.
template <typename T, typename Start>
GitHubResult<T> await(Start start)
{
    std::optional<GitHubResult<T>> result;
    start([&](const GitHubResult<T> &r) { result = r; });
    if (!waitUntil([&] { return result.has_value(); }))
        return GitHubError::of(GitHubError::Kind::networkError, QStringLiteral("test: no callback"));
    return *result;
}

inline QJsonObject bodyOf(const FakeHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

const QString kSharedService = QStringLiteral("com.zeltoworks.shared");
const QString kToken = QStringLiteral("gho_test_token_0123456789");

/// A service on an in-memory keyring, a fake clock and the fake server (both roots).
class Fixture : public ::testing::Test {
protected:
    InMemorySecretStore secrets;
    FakeClock clock;
    std::unique_ptr<FakeHttpServer> http = std::make_unique<FakeHttpServer>();
    QVariant personalAccessTokenSetting;
    QStringList problems;
    CappedReply::Limits replyLimits;
    FakeClock replyClock; ///< the replies' deadline, apart from the sign-in's polling
    std::unique_ptr<GitHubService> service;

    FakeHttpServer &server() { return *http; }

    /// A fresh keyring and server, for the next row of a table.
    void reset()
    {
        service.reset();
        secrets.clear();
        problems.clear();
        http = std::make_unique<FakeHttpServer>();
    }

    GitHubService::Options options()
    {
        return GitHubService::Options{
            .secrets = secrets,
            .clock = clock,
            .webRoot = server().url(),
            .apiRoot = server().url() + QStringLiteral("/api/v3"),
            .clientID = QStringLiteral("Iv1testclient0000001"),
            .personalAccessTokenSetting = [this] { return personalAccessTokenSetting; },
            .logProblem = [this](const QString &problem) { problems << problem; },
            .timeoutMs = 5000,
            .replyLimits = replyLimits,
            .replyClock = &replyClock,
        };
    }

    /// A new service that has read what the keyring holds.
    GitHubService &start()
    {
        service = std::make_unique<GitHubService>(options());
        EXPECT_TRUE(waitUntil([&] { return service->credentialsLoaded(); }));
        return *service;
    }

    /// Signs in with a stored token as a fresh process would.
    GitHubService &startSignedIn(const QString &login = QStringLiteral("octo"))
    {
        secrets.write(kSharedService, QStringLiteral("github_oauth_token"), kToken.toUtf8());
        secrets.write(kSharedService, QStringLiteral("github_oauth_username"), login.toUtf8());
        return start();
    }
};

} // namespace GitHubTest
