#pragma once

#include "Platform/Background.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

class GitRunner;
class GitHubService;
class UnifiedKeychainManager;
class Logger;
class Preferences;
class Prompter;
class WindowState;

/// The GitHub tab of the settings sheet: the window's Git identity and the user's global Git
/// configuration, the stored Git preferences, the GitHub account (sign-in through the account
/// service, or the application's "gitHubToken" item), and the backup, restore and reset of the
/// Git settings ZeltoWorks keeps.
///
/// Git, the key store and files are reached off the UI thread; their results come back here and
/// a result for a state the user has since replaced is dropped. The token itself is never held
/// here longer than a save takes, never shown, logged or written to a file. Alerts, confirmations
/// and file panels go through the Prompter. Main thread only.
class GitHubSettingsModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Preferences &prefs;
        Logger &logger;
        UnifiedKeychainManager &keychain;
        Prompter &prompter;
        WindowState &window;
        /// The account service; null where none exists (the sign-in controls then say so).
        GitHubService *gitHub = nullptr;
        /// GitHub's web root, for the new-token page; empty: github.com.
        QUrl gitHubWebRoot;
        /// Where the file panels start.
        QString homeFolder;
        /// What reads and writes the user's global git settings runs through (never null).
        std::shared_ptr<const GitRunner> gitRunner;
    };

    enum class IdentityField { userName, userEmail };
    enum class Account { unavailable, signedIn, signedOut };
    enum class TokenState { unknown, stored, absent, unreadable };

    /// One setting a restore would change: its preference key, what the user is shown, and the
    /// value from the file.
    struct Change {
        QString key;
        QString label;
        QVariant value;
        bool operator==(const Change &) const = default;
    };
    /// What a backup file would do: an error when it is no backup at all; otherwise the changes
    /// and the members skipped because they have the wrong type.
    struct RestorePlan {
        QString error;
        QList<Change> changes;
        QStringList skipped;
        bool matching = false; ///< some members were valid but already in use
    };
    /// The settings a backup holds, read from the preferences.
    struct Snapshot {
        std::optional<QString> userName;
        std::optional<QString> userEmail;
        std::optional<QString> remoteURL;
        QString defaultBranch;
        bool ignoreWhitespace = false;
        QString externalMergeTool;
    };

    explicit GitHubSettingsModel(Dependencies deps, QObject *parent = nullptr);

    static QString backupFileName() { return QStringLiteral("ZeltoWorks-git-config.json"); }
    /// Cap on a backup file read for a restore.
    static constexpr qint64 kMaxBackupBytes = 1024 * 1024;

    // The window's identity and remote, stored by the window under its own keys.
    QString userName() const;
    QString userEmail() const;
    QString remoteURL() const;
    void setUserName(const QString &name);
    void setUserEmail(const QString &email);
    void setRemoteURL(const QString &url);

    /// "Get from Git": reads the field's key from the global Git configuration into the field.
    void readFromGit(IdentityField field);
    bool isReading(IdentityField field) const;
    /// Writes the name and then the e-mail, exactly as typed, to the global Git configuration.
    void applyIdentity();
    bool isApplying() const { return m_apply.isRunning(); }
    bool canApplyIdentity() const;
    /// What the last "Get from Git" found, when it found nothing or failed; empty otherwise.
    QString identityStatus() const { return m_identityStatus; }

    QString defaultBranch() const;
    void setDefaultBranch(const QString &branch);
    bool ignoreWhitespace() const;
    void setIgnoreWhitespace(bool on);
    QString externalMergeTool() const;
    void setExternalMergeTool(const QString &path);
    /// Asks for the merge tool's file.
    void chooseMergeTool();

    bool usePersonalAccessToken() const;
    void setUsePersonalAccessToken(bool on);
    Account account() const;
    QString accountText() const;
    /// Why the last sign-in failed; empty when it did not.
    QString authError() const;
    void signOut();

    /// Reads whether a token is stored (not the token).
    void refreshTokenState();
    TokenState tokenState() const { return m_tokenState; }
    /// What the token row says: stored or not, saved, or why a call failed.
    QString tokenStatus() const { return m_tokenStatus; }
    bool isTokenBusy() const { return m_tokenTask.isRunning(); }
    /// Stores `token` as the "gitHubToken" item, replacing the one stored; an empty text does
    /// nothing, and a text that is no usable token (blank, a line break inside) is refused:
    /// nothing is stored, and tokenStatus() says why.
    void saveToken(const QString &token);
    void removeToken();
    /// Asks whether to remove the stored token (Cancel is the default), and removes it on yes.
    void askToRemoveToken();
    /// GitHub's page for a new personal access token.
    QUrl newTokenPage() const;

    void backup();
    void restore();
    void reset();

    Snapshot snapshot() const;
    /// The backup file: a pretty-printed JSON object. `hasGitHubToken` says whether the item
    /// exists; the token itself is never part of it.
    static QByteArray backupJson(const Snapshot &snapshot, bool hasGitHubToken);
    /// What restoring `json` would change against the current preferences.
    static RestorePlan planRestore(const QByteArray &json, const Preferences &prefs);

Q_SIGNALS:
    void changed();

private:
    void applyRestore(const RestorePlan &plan);
    /// What the newest token task found, and the line that says it.
    void setTokenState(TokenState state, const QString &status);

    Dependencies m_deps;
    Background::Task m_read[2]{Background::Task(this), Background::Task(this)}; ///< a read of the name [0] and the e-mail [1]; typing voids it
    bool m_reading[2] = {false, false};
    Background::Task m_apply{this}; ///< writing the identity to the global configuration
    QString m_identityStatus;
    Background::Task m_tokenTask{this}; ///< reads, saves and removals of the token item; busy while one runs
    TokenState m_tokenState = TokenState::unknown;
    QString m_tokenStatus;
};
