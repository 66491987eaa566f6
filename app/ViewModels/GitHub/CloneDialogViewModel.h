#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class GitRunner;
class GitHubService;
class Prompter;
class NetworkActivityTracker;

/// The clone dialog's state and its one action: clone a URL into a folder, off the UI thread,
/// with progress and a working Cancel.
class CloneDialogViewModel : public QObject {
    Q_OBJECT
public:
    /// The token (nullopt: none) or, when it could not be read, why.
    using TokenDone = std::function<void(std::optional<QString> token, const QString &error)>;
    /// Hands the token that Git operations should use now to `done`, later.
    using TokenSource = std::function<void(QObject *context, TokenDone done)>;

    struct Options {
        QUrl gitHubRoot;          ///< the only server credentials are sent to
        TokenSource currentToken; ///< the signed-in account's token (may be empty: none)
        QString defaultFolder;    ///< where clones go unless the user picks another folder
        /// Shows the running clone ("Cloning <name>") and how it ended; none: not shown.
        NetworkActivityTracker *activity = nullptr;
        /// The account the sign-in section shows and signs out of; none: no account service
        /// here, so sign-in is not offered.
        GitHubService *gitHub = nullptr;
        /// What the clone runs git through (never null once a clone starts).
        std::shared_ptr<const GitRunner> gitRunner;
    };

    explicit CloneDialogViewModel(Options options, QObject *parent = nullptr);
    ~CloneDialogViewModel() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString destinationFolder() const { return m_destination; }
    void setDestinationFolder(const QString &folder);
    /// Asks `prompter` for the destination, starting at the current one; a cancel keeps it.
    void chooseDestinationFolder(Prompter &prompter);
    bool privateRepository() const { return m_private; }
    void setPrivateRepository(bool on);
    bool manualAuthentication() const { return m_manual; }
    void setManualAuthentication(bool on);
    void setUsername(const QString &username) { m_username = username; }
    void setPassword(const QString &password) { m_password = password; }

    /// The folder the clone will create: the destination folder (a leading "~" is the home
    /// folder) joined with the repository's name.
    QString targetPath() const;
    /// Why the clone cannot go to targetPath() (the destination is not a full path, or the
    /// target exists and is not an empty folder); "" when it can.
    QString targetProblem() const;
    /// "Repository will be cloned to: <folder>/<name>"
    QString destinationCaption() const;
    bool canClone() const;
    bool isCloning() const { return m_cloning; }
    QString progress() const { return m_progress; }

    // The sign-in section.
    bool offersSignIn() const { return m_options.gitHub != nullptr; }
    bool isSignedIn() const;
    /// The signed-in account's login; "" when unknown.
    QString signedInUser() const;
    /// A device sign-in waits for its code to be entered on GitHub.
    bool isDeviceFlowRunning() const;
    /// The code of that sign-in; "" until it is known.
    QString deviceFlowCode() const;
    void signOut();

    /// Starts git, unless targetProblem() says why not: then failed() tells it and git never runs.
    void startClone();
    /// Stops a running clone; git removes what it wrote.
    void cancel();

Q_SIGNALS:
    void changed();
    void cloned(const QString &path);
    void failed(const QString &message);

private:
    void launch(std::optional<QString> username, std::optional<QString> secret);
    void finish(const Background::Task::Ticket &ticket, bool ok, bool cancelled, const QString &message,
                const QString &path);

    Options m_options;
    QString m_url;
    QString m_destination;
    bool m_private = false;
    bool m_manual = false;
    QString m_username;
    QString m_password;
    bool m_cloning = false;
    QString m_progress;
    /// A cancel or a new clone voids the steps of the one before and stops its git.
    Background::Task m_clone{this};
    QUuid m_operation;
};
