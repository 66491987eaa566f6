/*
 * Runs the two ways to sign in to GitHub: the account service's device flow, and a personal access
 * token kept in the keyring. The flow's state lives in the service; its signal reaches
 * flowChanged(), which handles a new code once, and display() works out the panel from the service
 * and m_error. The token travels between m_token and the keyring through loadStoredToken() and
 * saveToken(), which share the task m_keyring. m_usePAT decides which of the two ways
 * canContinue() judges.
 */
#include "GitHubSignInViewModel.h"

#include <Security/UnifiedKeychainManager.h>
#include "Services/Preferences.h"

#include <GitHub/GitHubDeviceFlow.h>
#include <GitHub/GitHubEndpoints.h>
#include <GitHub/GitHubService.h>

#include <QCoreApplication>
#include <QPointer>
#include <Platform/Background.h>

namespace {

const QString kUsePATKey = QStringLiteral("usePersonalAccessToken");

} // namespace

QUrl GitHubSignInViewModel::webRoot() const { return m_options.gitHub.webRoot(); }

QUrl GitHubSignInViewModel::tokenSettingsPage(const QUrl &webRoot)
{
    // webRoot() can be empty, and the help page still needs a server to lie on, so the default
    // root steps in.
    const QUrl root = webRoot.isValid() && !webRoot.isEmpty() ? webRoot : QUrl(GitHubEndpoints::defaultWebRoot());
    return GitHubEndpoints::join(root, QStringLiteral("/settings/tokens"));
}

GitHubSignInViewModel::GitHubSignInViewModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    m_usePAT = m_options.preferences.value(kUsePATKey).toBool();
    connect(&m_options.gitHub, &GitHubService::deviceFlowChanged, this, &GitHubSignInViewModel::flowChanged);
    connect(&m_options.gitHub, &GitHubService::isAuthenticatedChanged, this, &GitHubSignInViewModel::changed);
    connect(&m_options.gitHub, &GitHubService::usernameChanged, this, &GitHubSignInViewModel::changed);
    // A flow started before the sheet opened still has its code on show.
    flowChanged();
}

void GitHubSignInViewModel::setUsePersonalAccessToken(bool on)
{
    m_usePAT = on;
    m_options.preferences.setValue(kUsePATKey, on);
    if (!on && m_token.isEmpty())
        loadStoredToken();
    Q_EMIT changed();
}

// The order of the tests is the precedence: a signed-in account wins even while m_error still
// holds an earlier failure.
GitHubSignInViewModel::Display GitHubSignInViewModel::display() const
{
    const GitHubService &gitHub = m_options.gitHub;
    if (gitHub.isAuthenticated())
        return Display::signedIn;
    // A failed flow keeps its code published; the sheet offers a new sign-in instead.
    if (!error().isEmpty())
        return Display::signedOut;
    if (gitHub.isDeviceFlowInProgress() || gitHub.isSigningIn())
        return Display::waiting;
    return Display::signedOut;
}

QString GitHubSignInViewModel::userCode() const
{
    // No code becomes "", which flowChanged(), waitingText() and browserNotice() take as "no code
    // yet".
    return m_options.gitHub.deviceFlowUserCode().value_or(QString());
}

QString GitHubSignInViewModel::signedInText() const
{
    const QString user = m_options.gitHub.username().value_or(QString());
    return user.isEmpty() ? QStringLiteral("Authenticated with GitHub") : QStringLiteral("Authenticated as @") + user;
}

// m_copiedCode marks the code already dealt with. If the service signals twice with the same code,
// the first call copies it and opens the page, and the second only emits changed(); a different
// code is handled afresh.
void GitHubSignInViewModel::flowChanged()
{
    const QString code = userCode();
    if (!code.isEmpty() && code != m_copiedCode && m_error.isEmpty()) {
        if (m_options.copyToClipboard)
            m_options.copyToClipboard(code);
        // Set before the page is opened, because that call emits changed() and a listener leading
        // back here must find the code already handled.
        m_copiedCode = code;
        // The page where the code is entered opens once per code; "Open GitHub Again" reopens it.
        openVerificationPageAgain();
    }
    // The flow's code is gone, so its traces go too; the next flow then starts clean, even if it
    // were to bring the same code.
    if (code.isEmpty()) {
        m_copiedCode.clear();
        m_verificationNotice.clear();
        m_pageOpened = false;
    }
    Q_EMIT changed();
}

QString GitHubSignInViewModel::waitingText() const
{
    // Until GitHub answered there is no code to enter and no page open: say what is awaited.
    if (userCode().isEmpty())
        return QStringLiteral("Waiting for GitHub to send a sign-in code...");
    return QStringLiteral("Waiting for authorization...");
}

QString GitHubSignInViewModel::browserNotice() const
{
    return m_pageOpened && !userCode().isEmpty() ? QStringLiteral("A browser window has opened to GitHub") : QString();
}

void GitHubSignInViewModel::signIn()
{
    // An old error must go first: while one is set, flowChanged() ignores new codes and display()
    // does not show the waiting panel.
    m_error.clear();
    QPointer<GitHubSignInViewModel> self(this);
    // The guarded pointer turns null when the sheet's model is destroyed, so a late result is
    // dropped. A cancelled sign-in is not recorded as an error.
    m_options.gitHub.authenticateWithDeviceFlow(this, [self](const GitHubResult<Done> &result) {
        if (!self)
            return;
        // A failed flow says why instead of leaving the sheet on "Waiting for authorization...".
        if (!result && result.error().kind != GitHubError::Kind::signInCancelled)
            self->m_error = result.error().description();
        // Takes the clipboard notice away once the flow has ended. After a failure the code may
        // still be published, and m_error keeps flowChanged() from copying it again.
        self->m_copiedCode.clear();
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void GitHubSignInViewModel::openVerificationPageAgain()
{
    const QString address = m_options.gitHub.deviceFlowVerificationURI().value_or(QString());
    if (address.isEmpty())
        return;
    // An empty refusal means the address may be opened; otherwise it is the reason, worded to fit
    // into the notice below.
    const QString refusal = GitHubDeviceFlow::verificationUriRefusal(address, m_options.gitHub.webRoot());
    if (refusal.isEmpty()) {
        m_verificationNotice.clear();
        // The page counts as opened only when there is a handler to open it, since browserNotice()
        // tells the user so.
        if (m_options.openURL) {
            m_options.openURL(address);
            m_pageOpened = true;
        }
    } else {
        m_verificationNotice = QStringLiteral("The sign-in page was not opened because %1. If you trust it, go to "
                                              "this address yourself: %2")
                                   .arg(refusal, address);
    }
    Q_EMIT changed();
}

void GitHubSignInViewModel::signOut()
{
    m_error.clear();
    m_options.gitHub.signOut();
    Q_EMIT changed();
}

void GitHubSignInViewModel::setToken(const QString &token)
{
    m_token = token;
    Q_EMIT changed();
}

void GitHubSignInViewModel::loadStoredToken()
{
    const auto keychain = m_options.keychain.held();
    using Loaded = KeychainResult<std::optional<QByteArray>>;
    // The keyring read captures its own handle and not the model. The field is tested when the
    // result arrives, so a token typed during the read is kept.
    m_keyring.run([keychain] { return keychain->loadItem(tokenItem()); },
        [this](const Loaded &loaded) {
            // Three outcomes: a failed read gives false and a status text, a read that found
            // nothing gives false alone, and a stored token gives true.
            m_hasStoredToken = loaded && loaded.value().has_value();
            if (!loaded)
                m_tokenStatus = QStringLiteral("The stored token could not be read: ") + loaded.error().description();
            else if (loaded.value() && m_token.isEmpty())
                m_token = QString::fromUtf8(*loaded.value());
            Q_EMIT changed();
        });
}

void GitHubSignInViewModel::saveToken()
{
    // Saving an empty field does nothing; it does not erase the stored token.
    if (m_token.isEmpty())
        return;
    const auto keychain = m_options.keychain.held();
    const QByteArray bytes = m_token.toUtf8();
    using Saved = KeychainResult<Done>;
    m_keyring.run([keychain, bytes] { return keychain->saveItem(bytes, tokenItem()); },
        [this](const Saved &saved) {
            if (saved) {
                // The field is emptied after a save, and m_hasStoredToken keeps canContinue() true
                // in token mode. A failed save leaves the token in the field for another try.
                m_token.clear();
                m_hasStoredToken = true;
                m_tokenStatus = QStringLiteral("Token saved.");
            } else {
                m_tokenStatus = QStringLiteral("The token was not saved: ") + saved.error().description();
            }
            Q_EMIT changed();
        });
}

bool GitHubSignInViewModel::canContinue() const
{
    if (!m_usePAT)
        return m_options.gitHub.isAuthenticated();
    // In token mode the account's sign-in state plays no part: a token in the field or a stored
    // one is enough.
    return !m_token.isEmpty() || m_hasStoredToken;
}

#include "moc_GitHubSignInViewModel.cpp"
