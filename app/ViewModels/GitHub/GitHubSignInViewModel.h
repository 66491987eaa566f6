#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class GitHubService;
class UnifiedKeychainManager;
class Preferences;

/// The GitHub sign-in sheet: the device flow of the account service, or a personal access
/// token kept as the application's "gitHubToken" item (the one clones use in token mode).
/// Keyring reads and writes run off the UI thread.
class GitHubSignInViewModel : public QObject {
    Q_OBJECT
public:
    enum class Display { signedIn, waiting, signedOut };

    struct Options {
        GitHubService &gitHub;
        UnifiedKeychainManager &keychain;
        Preferences &preferences;                             ///< "usePersonalAccessToken"
        std::function<void(const QString &)> copyToClipboard; ///< the device code goes here
        std::function<void(const QString &)> openURL;         ///< the verification page
    };

    explicit GitHubSignInViewModel(Options options, QObject *parent = nullptr);

    static QString tokenItem() { return QStringLiteral("gitHubToken"); }
    /// The GitHub server the account service talks to (empty when its address was refused):
    /// the token help page lies there.
    QUrl webRoot() const;
    /// The page where personal access tokens are made on the server at `webRoot` (empty: the
    /// public one).
    static QUrl tokenSettingsPage(const QUrl &webRoot);

    bool usePersonalAccessToken() const { return m_usePAT; }
    void setUsePersonalAccessToken(bool on);

    Display display() const;
    QString userCode() const;
    QString signedInText() const;
    /// Shown under the OAuth panel: why the last sign-in failed (the flow's own error).
    QString error() const { return m_error; }
    /// Shown when the verification page was not opened: the address as text, and why.
    QString verificationNotice() const { return m_verificationNotice; }
    /// What the waiting panel says it waits for: GitHub's code until one came, then the user.
    QString waitingText() const;
    /// "A browser window has opened to GitHub" once the page was handed to the browser for the
    /// code shown; empty before (no code yet, or the page refused).
    QString browserNotice() const;
    /// Shown once the code is on the clipboard.
    QString clipboardNotice() const { return m_copiedCode.isEmpty() ? QString() : QStringLiteral("The code has been copied to your clipboard"); }

    void signIn();
    /// Opens the address the server sent, only when it is an https page of the configured
    /// GitHub host; otherwise verificationNotice() says where to go and why it was not opened.
    void openVerificationPageAgain();
    void signOut();

    QString token() const { return m_token; }
    void setToken(const QString &token);
    /// Reads the stored token into the field (keeps the field when none is stored).
    void loadStoredToken();
    void saveToken();
    /// "Token saved." or why it was not.
    QString tokenStatus() const { return m_tokenStatus; }
    bool hasStoredToken() const { return m_hasStoredToken; }

    /// Whether "Continue" may be used.
    bool canContinue() const;

Q_SIGNALS:
    void changed();

private:
    void flowChanged();

    Options m_options;
    bool m_usePAT = false;
    QString m_error;
    QString m_copiedCode;
    QString m_verificationNotice;
    bool m_pageOpened = false; ///< the verification page of the code shown went to the browser
    QString m_token;
    QString m_tokenStatus;
    bool m_hasStoredToken = false;
    Background::Task m_keyring{this}; ///< a load or save; the newest wins
};
