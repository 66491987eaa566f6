#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class GitRunner;
class Prompter;
class DesktopNotifier;
class GitHubService;
class Preferences;

/// The create-repository dialog's state and action: create the repository on the signed-in
/// account, then, when asked, clone it next to the user's other repositories.
class CreateRepositoryViewModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        GitHubService &gitHub;
        Preferences &preferences;  ///< "defaultRepositoryPath"
        QUrl gitHubRoot;           ///< the only server a clone may come from (and a token go to)
        QString homeFolder;        ///< the default folder is <home>/Documents/Repositories
        DesktopNotifier *notifier = nullptr; ///< tells the user the repository was created
        /// What the clone of the new repository runs git through (never null).
        std::shared_ptr<const GitRunner> gitRunner;
    };

    explicit CreateRepositoryViewModel(Options options, QObject *parent = nullptr);
    ~CreateRepositoryViewModel() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    void setDescription(const QString &description) { m_description = description; }
    bool isPrivate() const { return m_private; }
    void setPrivate(bool on) { m_private = on; }
    bool createLocalCopy() const { return m_createLocalCopy; }
    void setCreateLocalCopy(bool on);
    bool openAfterCreation() const { return m_openAfterCreation; }
    void setOpenAfterCreation(bool on) { m_openAfterCreation = on; }
    /// Places the local copy in `folder` and remembers it as the default.
    void chooseFolder(const QString &folder);
    /// Asks `prompter` where the local copy goes and takes the answer as chooseFolder() does;
    /// a cancel changes nothing.
    void askForFolder(Prompter &prompter);

    /// The folder the local copy will occupy.
    QString localPath() const;
    bool canCreate() const;
    bool isCreating() const { return m_creating; }
    QString errorMessage() const { return m_error; }
    QString progress() const { return m_progress; }

    /// Why `name` cannot be a repository name; empty when it can.
    static QString nameProblem(const QString &name);

    void create();
    /// True once GitHub made the repository in this dialog (also when no local copy followed):
    /// it cannot be created again, and the details that made it cannot change.
    bool isCreatedOnGitHub() const { return m_created.has_value(); }
    /// After the repository was made but its local copy was not: whether cloning can be tried
    /// again (its address is on this server and nothing runs).
    bool canCloneAgain() const;
    /// Clones the repository GitHub already made, without asking GitHub to create anything.
    void cloneAgain();
    /// Stops the creation under way: the request to GitHub is aborted, or the clone's git
    /// ended and its half-written folder removed. What GitHub made before that stays.
    void cancel();

Q_SIGNALS:
    void changed();
    /// Done; `openPath` is the local copy to open, or empty when none is to be opened.
    void created(const QString &repositoryName, const QString &openPath);
    /// Creating stopped; `message` is errorMessage(), for the dialog's alert.
    void failed(const QString &message);

private:
    void fail(const QString &message);
    void succeed(const QString &name, const QString &openPath);
    void cloneInto(const Background::Task::Ticket &ticket, const QString &cloneURL,
                   const std::optional<QString> &token);
    QString parentFolder() const;
    void fetchTokenAndClone(const Background::Task::Ticket &ticket);

    /// What GitHub made: its name, and its clone address when the copy may come from it.
    struct Created {
        QString name;
        QString cloneURL; ///< empty: not on this server, no copy can be made
    };

    Options m_options;
    QString m_name;
    QString m_description;
    bool m_private = true;
    bool m_createLocalCopy = true;
    bool m_openAfterCreation = true;
    bool m_creating = false;
    QString m_error;
    QString m_progress;
    std::optional<Created> m_created;
    /// A new creation or a cancel voids the steps of the one before and stops its request
    /// or its git.
    Background::Task m_create{this};
};
