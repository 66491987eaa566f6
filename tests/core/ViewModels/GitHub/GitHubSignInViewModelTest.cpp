/*
 * Takes the sign-in sheet's model through GitHub's device code flow and through saving a personal
 * access token. The fixture's fake server, clock and secret store stand behind the service, and
 * the lists copied and opened record what would have gone to the clipboard and the browser. A test
 * first needs a service, from start() or built by hand, because makeModel() dereferences it.
 * Results arrive later, so the tests wait for the code, the error or the token status to change
 * before checking the rest.
 */
#include "ViewModels/GitHub/GitHubSignInViewModel.h"

#include <Security/UnifiedKeychainManager.h>
#include "Services/Preferences.h"
#include "kit/GitHubTestFixture.h"
#include "support/ScratchFolder.h"

using namespace GitHubTest;
using SignInDisplay = GitHubSignInViewModel::Display;

namespace {

// The address is pasted into the JSON as it is, so it must not contain characters that JSON would
// need escaped. The interval of 5 is in seconds and sets how far a test must advance the clock to
// reach the first poll.
QByteArray deviceCode(const QString &verificationUri)
{
    return R"({"device_code":"dc_0123456789abcdef","user_code":"WDJB-MJHT","verification_uri":")" +
           verificationUri.toUtf8() + R"(","expires_in":900,"interval":5})";
}

class GitHubSignInViewModelTest : public Fixture {
protected:
    ScratchFolder scratch;
    // Built over the fixture's secrets, so a token the model saves can be found by the service,
    // and setFailing() on that store makes the model's saves fail.
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
    QStringList copied;
    QStringList opened;

    // The fake server's own host and port, as GitHub's verification page would be on GitHub.
    QString verificationPage() const
    {
        // Only the scheme and the path are replaced, so host and port still match the configured
        // web root. The fake server need not speak https, because the page is only recorded in
        // opened and never loaded.
        QUrl page(service->webRoot());
        page.setScheme(QStringLiteral("https"));
        page.setPath(QStringLiteral("/login/device"));
        return page.toString();
    }

    // The callbacks write to the fixture's lists, so models created in one test share them.
    std::unique_ptr<GitHubSignInViewModel> makeModel()
    {
        return std::make_unique<GitHubSignInViewModel>(GitHubSignInViewModel::Options{
            .gitHub = *service,
            .keychain = keychain,
            .preferences = scratch.prefs(),
            .copyToClipboard = [this](const QString &code) { copied << code; },
            .openURL = [this](const QString &url) { opened << url; },
        });
    }
};

} // namespace

TEST_F(GitHubSignInViewModelTest, WaitsWithTheCopiedCodeAndShowsWhyAFlowFailed)
{
    start();
    auto model = makeModel();
    EXPECT_EQ(model->display(), SignInDisplay::signedOut);
    server().enqueue(FakeHttpServer::json(200, deviceCode(verificationPage())));
    // Queued up front as the answer to the first poll; the order of the two replies is the order
    // in which the flow asks for them.
    server().enqueue(FakeHttpServer::json(200, R"({"error":"access_denied"})"));
    model->signIn();
    // Nothing came from GitHub yet (the request is on its way): no browser is claimed open.
    EXPECT_EQ(model->display(), SignInDisplay::waiting);
    EXPECT_EQ(model->waitingText(), QStringLiteral("Waiting for GitHub to send a sign-in code..."));
    EXPECT_EQ(model->browserNotice(), QString());
    ASSERT_TRUE(waitUntil([&] { return !model->userCode().isEmpty(); }));
    EXPECT_EQ(model->display(), SignInDisplay::waiting);
    EXPECT_EQ(model->waitingText(), QStringLiteral("Waiting for authorization..."));
    EXPECT_EQ(model->browserNotice(), QStringLiteral("A browser window has opened to GitHub"));
    EXPECT_EQ(copied, QStringList{QStringLiteral("WDJB-MJHT")});
    EXPECT_EQ(model->clipboardNotice(), QStringLiteral("The code has been copied to your clipboard"));
    EXPECT_EQ(opened, QStringList{verificationPage()});
    EXPECT_EQ(model->verificationNotice(), QString());
    EXPECT_FALSE(model->canContinue());

    // The poll timer has to be pending before the clock moves, or the advance would pass before
    // there was anything to fire. 5000 ms is the reply's interval of 5 seconds.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return !model->error().isEmpty(); }));
    EXPECT_EQ(model->error(), QStringLiteral("Authorization denied by user"));
    // Not left on "Waiting for authorization...": the sign-in button is back.
    EXPECT_EQ(model->display(), SignInDisplay::signedOut);
    // The failure must not copy the code a second time.
    EXPECT_EQ(copied.size(), 1);
}

// A server that names a local file (or any page off the configured host) gets nothing opened:
// the sheet shows the address as text and says why, the code is still copied.
TEST_F(GitHubSignInViewModelTest, AVerificationAddressOffTheConfiguredHostIsShownNotOpened)
{
    start();
    // Each round has its own model, but opened and copied carry over, so opened must stay empty
    // throughout and copied ends with one code per address.
    for (const QString &address : {QStringLiteral("file:///tmp/evil.desktop"), QStringLiteral("https://evil.example/login")}) {
        SCOPED_TRACE(address.toStdString());
        auto model = makeModel();
        server().enqueue(FakeHttpServer::json(200, deviceCode(address)));
        model->signIn();
        ASSERT_TRUE(waitUntil([&] { return !model->userCode().isEmpty(); }));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(model->verificationNotice().contains(address)) << model->verificationNotice().toStdString();
        EXPECT_TRUE(model->verificationNotice().contains(QStringLiteral("was not opened because it is not")));
        EXPECT_EQ(model->browserNotice(), QString());
        // Asking again must hold to the same rule as the first attempt and not be a way around it.
        model->openVerificationPageAgain();
        EXPECT_TRUE(opened.isEmpty());
        // Ends this round's flow and waits for the code to clear, so that it is not still running
        // on the shared service when the next model starts.
        model->signOut();
        ASSERT_TRUE(waitUntil([&] { return model->userCode().isEmpty(); }));
    }
    EXPECT_EQ(copied.size(), 2);
}

TEST_F(GitHubSignInViewModelTest, WithoutAClientIdTheSheetSaysSo)
{
    GitHubService::Options noClient = options();
    noClient.clientID = QString();
    // Takes the place of start(), and must come before makeModel(), which binds the model to the
    // service that exists at that moment.
    service = std::make_unique<GitHubService>(noClient);
    ASSERT_TRUE(waitUntil([&] { return service->credentialsLoaded(); }));
    auto model = makeModel();
    model->signIn();
    ASSERT_TRUE(waitUntil([&] { return !model->error().isEmpty(); }));
    EXPECT_EQ(model->display(), SignInDisplay::signedOut);
    EXPECT_TRUE(copied.isEmpty());
    // The error comes from the client side alone: without an id there is nothing to ask GitHub, so
    // no request may be sent.
    EXPECT_TRUE(server().requests().isEmpty());
}

TEST_F(GitHubSignInViewModelTest, TheSavedTokenIsTheOneGitOperationsUse)
{
    start();
    auto model = makeModel();
    model->setUsePersonalAccessToken(true);
    EXPECT_TRUE(scratch.prefs().value(QStringLiteral("usePersonalAccessToken")).toBool());
    // Switching to the token mode is not enough; the sheet can continue only once a token has been
    // typed.
    EXPECT_FALSE(model->canContinue());
    model->setToken(QStringLiteral("ghp_typedInTheSheet"));
    EXPECT_TRUE(model->canContinue());
    model->saveToken();
    ASSERT_TRUE(waitUntil([&] { return !model->tokenStatus().isEmpty(); }));
    EXPECT_EQ(model->tokenStatus(), QStringLiteral("Token saved."));
    // After a successful save the typed token is cleared from the model.
    EXPECT_TRUE(model->token().isEmpty());

    personalAccessTokenSetting = true;
    // Asks the service rather than the model, which proves that both use the same stored entry.
    const auto token = GitHubTest::await<std::optional<QString>>([&](auto done) { service->currentToken(nullptr, done); });
    ASSERT_TRUE(token.ok()) << token.error().description().toStdString();
    EXPECT_EQ(token.value(), QStringLiteral("ghp_typedInTheSheet"));

    // A keyring that refuses says so and keeps the typed text.
    secrets.setFailing(true);
    model->setToken(QStringLiteral("ghp_second"));
    model->saveToken();
    // A status is already showing from the first save, so the wait looks for a different text and
    // not just for any text.
    ASSERT_TRUE(waitUntil([&] { return model->tokenStatus() != QStringLiteral("Token saved."); }));
    EXPECT_TRUE(model->tokenStatus().startsWith(QStringLiteral("The token was not saved")));
    EXPECT_EQ(model->token(), QStringLiteral("ghp_second"));
}

TEST_F(GitHubSignInViewModelTest, BlanksOrTwoTokensNeverReplaceTheSavedToken)
{
    start();
    auto model = makeModel();
    model->setUsePersonalAccessToken(true);
    model->setToken(QStringLiteral("ghp_good"));
    // Stores a good token first, so that there is something a refused one could wrongly overwrite.
    model->saveToken();
    ASSERT_TRUE(waitUntil([&] { return model->tokenStatus() == QStringLiteral("Token saved."); }));

    const struct {
        const char *typed;
        const char *reason;
    } refused[] = {{"   ", "it is blank"}, {"ghp_one\nghp_two", "it holds a line break"}};
    for (const auto &row : refused) {
        SCOPED_TRACE(row.typed);
        model->setToken(QString::fromUtf8(row.typed));
        model->saveToken();
        ASSERT_TRUE(waitUntil([&] { return model->tokenStatus() != QStringLiteral("Token saved."); }));
        EXPECT_EQ(model->tokenStatus(), QStringLiteral("The token was not saved: This is no usable key or token (%1): "
                                                       "nothing was stored or removed.")
                                            .arg(QString::fromLatin1(row.reason)));
        EXPECT_EQ(model->token(), QString::fromUtf8(row.typed)); // what was typed stays to be corrected
        // Read straight from the keychain, since the model's status alone would not show whether
        // the stored entry was touched.
        const auto stored = keychain.loadItem(GitHubSignInViewModel::tokenItem());
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value(), QByteArray("ghp_good"));
        // The next refusal must be seen anew.
        model->setToken(QStringLiteral("ghp_good"));
        model->saveToken();
        ASSERT_TRUE(waitUntil([&] { return model->tokenStatus() == QStringLiteral("Token saved."); }));
    }
}
