#pragma once

#include "GitHubError.h"
#include "GitHubRepository.h"

#include <Http/CappedReply.h>
#include <Platform/Background.h>
#include <Platform/Clock.h>
#include <Security/UnifiedKeychainManager.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class GitHubDeviceFlow;
class QNetworkAccessManager;
class SecretStore;

/// The GitHub account: sign-in by device flow, the stored token and login, which token Git
/// operations use, sign-out, and the repository calls.
///
/// The sign-in lives in the kit's keyring service (KeychainServiceIdentifiers::
/// sharedAccessGroup()) as "github_oauth_token" and "github_oauth_username". The personal
/// access token is the application's one "gitHubToken" item (KeychainServiceIdentifiers::
/// application()), the same item the settings and the sign-in sheet write; without a device-flow
/// sign-in, it is the sign-in.
///
/// Keyring calls can block while the desktop asks to unlock it, so they run on a worker and
/// their results are applied on this object's thread; credentialsLoaded() says when the
/// stored sign-in has been read. Network calls go through one QNetworkAccessManager.
///
/// Calling style of the asynchronous operations: call on this object's thread; `done` runs
/// exactly once, later, from the event loop, never inside the call; when `context` is given
/// and destroyed first, `done` is not run.
///
/// No token ever reaches a log line or an error text: texts the server sends back are
/// redacted, and nothing here puts a token anywhere but a request header.
class GitHubService : public QObject {
    Q_OBJECT
public:
    template <typename T>
    using Callback = std::function<void(const GitHubResult<T> &)>;

    struct Options {
        SecretStore &secrets;
        Clock &clock;
        /// Resolved endpoint roots; unset: ZELTOWORKS_GITHUB_URL and ZELTOWORKS_GITHUB_API_URL,
        /// else github.com. A refused setting makes every network call fail with invalidURL.
        std::optional<QString> webRoot;
        std::optional<QString> apiRoot;
        /// The OAuth application of the device flow; unset: the one this build was configured with.
        std::optional<QString> clientID;
        /// The preference "usePersonalAccessToken" as stored (an invalid QVariant when absent).
        std::function<QVariant()> personalAccessTokenSetting;
        /// Where problems that end no operation are reported (a login that could not be read
        /// or stored). Never given a token.
        std::function<void(const QString &)> logProblem;
        int timeoutMs = 60000;
        /// How much of a reply is read and for how long, for every request.
        CappedReply::Limits replyLimits;
        /// What the replies' deadline is measured on; nullptr: the system clock.
        Clock *replyClock = nullptr;
    };

    /// The scope the device flow asks for.
    static QString scope() { return QStringLiteral("repo user:email read:org"); }
    static QString tokenKey() { return QStringLiteral("github_oauth_token"); }
    static QString usernameKey() { return QStringLiteral("github_oauth_username"); }
    /// The client id of the device flow: ZELTOWORKS_GITHUB_CLIENT_ID when it is set to a usable
    /// id, else the one this build was configured with (empty: none, and the sign-in says so).
    static QString configuredClientID();
    /// configuredClientID() for the variable's value `environmentValue`.
    static QString clientIDFrom(const QString &environmentValue);

    /// Starts reading the stored sign-in on a worker.
    explicit GitHubService(Options options, QObject *parent = nullptr);
    ~GitHubService() override;

    bool credentialsLoaded() const { return m_credentialsLoaded; }
    /// The web root the device flow and clones go to.
    QUrl webRoot() const { return m_webRoot; }
    bool isAuthenticated() const { return m_accessToken.has_value(); }
    std::optional<QString> username() const { return m_username; }
    std::optional<QString> authError() const { return m_authError; }
    std::optional<QString> deviceFlowUserCode() const { return m_userCode; }
    std::optional<QString> deviceFlowVerificationURI() const { return m_verificationURI; }
    /// True while a code is published and the user has not signed in yet.
    bool isDeviceFlowInProgress() const { return m_userCode && m_verificationURI && !isAuthenticated(); }
    /// True while a sign-in runs (from the device-code request to its end).
    bool isSigningIn() const { return m_signingIn; }

    /// The browser flow's callback: unsupported, said through authError().
    void handleCallback(const QUrl &url);

    /// Signs in by device flow. The user code and address are published as soon as GitHub
    /// sends them (deviceFlowChanged); whoever shows them to the user may copy the code to the
    /// clipboard, saying so where the user sees it. `done` gets success once the token is held
    /// and saved and the login was asked for: a failing login request is logged and leaves the
    /// login empty, it does not undo the sign-in. A keyring that refuses the token gives
    /// tokenNotSaved while the sign-in holds for this session. A second call while one runs
    /// is refused with signInInProgress.
    void authenticateWithDeviceFlow(QObject *context, Callback<Done> done);
    /// authenticateWithDeviceFlow() whose failure is published as authError().
    void authenticate();

    /// Ends a running sign-in (its caller gets signInCancelled), forgets the sign-in and removes
    /// both stored items (on a worker; a failure is logged).
    void signOut();

    /// The personal access token the settings saved (nullopt: removed). Without a device-flow
    /// sign-in it signs the user in, as one read at start-up does: clones and new repositories
    /// then go with it. A device-flow sign-in is never replaced by it.
    void personalAccessTokenChanged(const std::optional<QString> &token);
    /// True while the sign-in is the personal access token's.
    bool isSignedInWithPersonalToken() const { return m_viaPersonalToken; }

    /// Whether Git operations use the OAuth token (true) or the personal access token.
    bool shouldUseOAuth() const;
    /// The token Git operations should use now: the OAuth token, or the personal access token
    /// read from the keyring; nullopt when there is none. A keyring failure is an error.
    void currentToken(QObject *context, Callback<std::optional<QString>> done);

    /// The signed-in user's repositories, every page of them, in the server's order.
    void listRepositories(QObject *context, Callback<QList<GitHubRepository>> done);
    /// Creates a repository owned by the signed-in user; GitHub's own reason when it refuses
    /// (such as "name already exists on this account"). Once `stop` says so (asked on this
    /// object's thread), the request is aborted and `done` hears of that failure.
    void createRepository(const QString &name, const std::optional<QString> &description, bool isPrivate,
                          QObject *context, Callback<GitHubRepository> done, Background::StopToken stop = {});

Q_SIGNALS:
    void credentialsLoadedChanged();
    void isAuthenticatedChanged(bool isAuthenticated);
    void usernameChanged();
    void authErrorChanged();
    /// The device-flow code or address changed (isDeviceFlowInProgress() may have too).
    void deviceFlowChanged();

private:
    struct Stored;
    void applyStored(const Background::Task::Ticket &ticket, const Stored &stored);
    void flowFinished(GitHubDeviceFlow *flow, const GitHubResult<QString> &token);
    void fetchUserInfo(const Background::Task::Ticket &ticket, const QString &token, std::function<void()> then);
    void endSignIn(const GitHubResult<Done> &result);
    void tokenSaved(const Background::Task::Ticket &ticket, const QString &token,
                    const std::optional<QString> &saveError);
    void setAccessToken(std::optional<QString> token);
    void setUsername(std::optional<QString> username);
    void setAuthError(std::optional<QString> error);
    void setDeviceFlow(std::optional<QString> userCode, std::optional<QString> verificationURI);
    Clock &replyClock() const { return m_options.replyClock ? *m_options.replyClock : Clock::system(); }
    void fetchPage(const QUrl &url, const QString &token, QList<GitHubRepository> collected, int pages,
                   const std::function<void(const GitHubResult<QList<GitHubRepository>> &)> &done);
    std::optional<GitHubError> endpointError() const;
    template <typename T>
    void deliver(QObject *context, Callback<T> done, GitHubResult<T> result);

    Options m_options;
    UnifiedKeychainManager m_keychain;
    /// The application's own entries (a personal access token saved in Settings), taken on the
    /// keyring lane like m_keychain.
    UnifiedKeychainManager m_applicationKeychain;
    QNetworkAccessManager *m_network;
    QUrl m_webRoot;
    QUrl m_apiRoot;
    QString m_endpointError;
    QString m_clientID;

    bool m_credentialsLoaded = false;
    Background::Task m_signIn{this}; ///< every sign-in and sign-out voids what the one before still had on its way
    std::optional<QString> m_accessToken;
    bool m_viaPersonalToken = false; ///< m_accessToken is the personal access token
    std::optional<QString> m_username;
    std::optional<QString> m_authError;
    std::optional<QString> m_userCode;
    std::optional<QString> m_verificationURI;

    GitHubDeviceFlow *m_flow = nullptr;
    bool m_signingIn = false;             ///< from the device-code request until done runs
    QPointer<QObject> m_signInContext;
    bool m_signInHadContext = false;
    Callback<Done> m_signInDone;

    /// One keyring call at a time, in the order asked: a sign-out's removal can never
    /// overtake the save of the token it signs out. Declared last, so it is emptied before
    /// anything the calls use goes.
    Background::Lane m_keyringLane{1};
};
