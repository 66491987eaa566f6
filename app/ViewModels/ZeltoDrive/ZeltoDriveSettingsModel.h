#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class Prompter;
class AppState;
class GitHubService;
class UnifiedKeychainManager;
class Logger;
class Preferences;

/// The ZeltoDrive settings, shared by the ZeltoDrive sheet and the settings sheet's ZeltoDrive
/// tab: how ZeltoDrive signs in to GitHub (the application's GitHub sign-in, or a user name and
/// a personal access token), and its local folder.
///
/// The user name and the folder are preferences. The token is a secret: it lives in the
/// application's secret store under the account "ZeltoDriveGitHubToken" and never in the
/// preferences; a token an earlier version left in the preferences under that key is moved
/// into the store when the settings are first read, and the preference is removed once the
/// store holds it. Secret-store calls and folder checks run on a worker, one token call at a
/// time, and their results are applied on this object's thread.
///
/// In `sheet` mode the values are drafts that save() stores (the authentication choice
/// excepted, which is stored as it changes); in `tab` mode every edit is stored at once and
/// changes made elsewhere (another sheet, an import) show up here.
///
/// Nothing here contacts a ZeltoDrive or GitHub server: the test checks the local folder and
/// says plainly that the GitHub side cannot be tested.
class ZeltoDriveSettingsModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { sheet, tab };

    struct Dependencies {
        Preferences &preferences;
        UnifiedKeychainManager &keychain; ///< the application's secret store
        Logger &logger;
        GitHubService *gitHub = nullptr; ///< null: no account service, so no GitHub sign-in
        AppState *appState = nullptr;    ///< the tab's buttons raise the ZeltoDrive sheet through it
        QString homeFolder;              ///< what "~" stands for
    };

    /// Which of its three faces the tab's GitHub section shows.
    enum class TabAuth { signedIn, credentials, signInNeeded };

    struct Status {
        enum class Kind { none, testing, ready, failed };
        Kind kind = Kind::none;
        QString text; ///< what was found
        QString note; ///< what could not be tested, for a finished test that found no fault
    };

    static QString usernameKey() { return QStringLiteral("ZeltoDriveGitHubUsername"); }
    /// The former preference key and now the token's account in the secret store.
    static QString tokenKey() { return QStringLiteral("ZeltoDriveGitHubToken"); }
    static QString pathKey() { return QStringLiteral("ZeltoDrivePath"); }
    static QString useOAuthKey() { return QStringLiteral("useOAuthForZeltoDrive"); }

    /// Reads the preferences, and starts reading the token (moving an old one first).
    ZeltoDriveSettingsModel(Dependencies deps, Mode mode, QObject *parent = nullptr);
    ~ZeltoDriveSettingsModel() override;

    Mode mode() const { return m_mode; }

    QString username() const { return m_username; }
    void setUsername(const QString &username);
    QString token() const { return m_token; }
    /// Takes the field's text (tab: and stores it). A text that is no usable token (empty,
    /// blank, a line break inside) is never stored and removes nothing: tokenRefusal() says why.
    void setToken(const QString &token);
    /// Why the field's token is not stored; empty when it is, or when there is nothing to say
    /// (an empty field and no token stored).
    QString tokenRefusal() const { return m_tokenRefusal; }
    /// Whether a token is stored that removeToken() can remove.
    bool canRemoveToken() const;
    /// Removes the stored token now, in either mode, and empties the field: the one way the
    /// token is removed, to be called only once the user said so.
    void removeToken();
    /// False until the stored token has been read (the field waits for it).
    bool tokenLoaded() const { return m_tokenLoaded; }
    /// Why the token could not be read, moved or stored; empty when all went well.
    QString tokenProblem() const { return m_tokenProblem; }
    /// The folder as typed. The tab shows the default folder while none is stored.
    QString path() const;
    void setPath(const QString &path);
    QString defaultPath() const;
    /// path() with "~" expanded.
    QString expandedPath() const;
    /// The GitHub server of the account service, where the token help page lies; empty
    /// without a service (the public server is meant).
    QUrl gitHubWebRoot() const;
    /// Asks `prompter` for the folder under `title`, starting at expandedPath() (the chooser
    /// falls back when it does not exist yet), and takes the chosen one, cleaned. False when
    /// the user cancelled.
    bool choosePath(Prompter &prompter, const QString &title);

    /// Sheet: the stored "useOAuthForZeltoDrive". Tab: the GitHub account's own choice.
    bool useOAuth() const;
    /// Sheet only; stored at once, so closing without saving keeps it.
    void setUseOAuth(bool on);
    bool hasGitHub() const { return m_deps.gitHub != nullptr; }
    bool isSignedIn() const;
    /// "Authenticated as: " and the GitHub login.
    QString signedInText() const;
    TabAuth tabAuth() const;
    void signOut();
    /// The tab's "Configure Authentication", "Change Auth Method" and "Advanced Settings...".
    void requestSettingsSheet();

    bool canTest() const;
    bool canSave() const;
    bool isSaving() const { return m_save.isRunning(); }
    /// Why the last save stored nothing; empty otherwise.
    QString saveError() const { return m_saveError; }
    const Status &status() const { return m_status; }

    /// Checks the folder (and says what cannot be checked); status() follows.
    void test();
    /// Sheet: creates the folder when missing and stores the token, then the user name and
    /// the folder; saved() on success, saveError() otherwise, with nothing stored.
    void save();

Q_SIGNALS:
    void changed();
    void testFinished();
    void saved();

private:
    struct TokenRead;
    void loadToken();
    /// Done for every read, stale or not: the value it moved out of the preferences goes.
    void settleTokenRead(const TokenRead &read, const std::optional<QString> &movedValue);
    void tokenRead(const TokenRead &read);
    void writeTokenNow(const QString &token);
    void tokenWritten(const QString &token, const std::optional<QString> &error);
    using TokenWrite = std::pair<QString, std::optional<QString>>; ///< the token, and why storing it failed
    void preferenceChanged(const QString &key);
    bool credentialsFilled() const;

    Dependencies m_deps;
    Mode m_mode;
    QString m_username;
    QString m_token;
    QString m_path;
    bool m_useOAuth = false;
    bool m_tokenLoaded = false;
    QString m_tokenProblem;
    QString m_tokenRefusal;
    /// Says in m_tokenRefusal why the field's token is no token; false when it is one.
    bool refuseUnusableToken();
    /// What the store holds, when known; nullopt while it could not be read.
    std::optional<QString> m_storedToken;
    Background::Task m_tokenLoad{this};
    /// Tab: token writes, one at a time; of the values typed meanwhile only the newest is written next.
    Background::Queue m_tokenWrites{this};
    std::optional<QString> m_queuedToken; ///< what the write still waiting in the queue stores
    bool m_reloadAfterWrite = false;
    Background::Task m_save{this}; ///< the folder and the token being written; one at a time (canSave())
    QString m_saveError;
    Status m_status;
    Background::Task m_test{this};
};
