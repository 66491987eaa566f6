/*
 * Holds a clone dialog's URL, folder and sign-in choices, checks the target folder and runs git in
 * the background. startClone() takes a new ticket, picks the credentials and calls launch();
 * progress texts and the outcome come back as callbacks, and the outcome ends in finish(). Those
 * callbacks are checked against the ticket, so a cancelled or replaced run cannot alter the
 * dialog. m_cloning blocks a second start and tells whether an activity operation is still open.
 */
#include "CloneDialogViewModel.h"

#include "Platform/Background.h"
#include "Git/GitClone.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/Prompter.h"

#include <GitHub/GitHubService.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The folder as typed: "~" is the home folder, as in a shell; anything else is taken as it is.
QString expandedFolder(const QString &typed)
{
    // With home /home/u, "~/src" becomes "/home/u/src". "~other/src" is not expanded and stays
    // relative, so targetProblem() turns it down.
    const QString folder = typed.trimmed();
    if (folder == QLatin1String("~"))
        return QDir::homePath();
    if (folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

} // namespace

// m_destination reads m_options and not the moved-from parameter, so m_options must be declared
// before it in the class.
CloneDialogViewModel::CloneDialogViewModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_destination(m_options.defaultFolder)
{
    if (GitHubService *gitHub = m_options.gitHub) {
        connect(gitHub, &GitHubService::isAuthenticatedChanged, this, &CloneDialogViewModel::changed);
        connect(gitHub, &GitHubService::usernameChanged, this, &CloneDialogViewModel::changed);
        connect(gitHub, &GitHubService::deviceFlowChanged, this, &CloneDialogViewModel::changed);
    }
}

CloneDialogViewModel::~CloneDialogViewModel()
{
    // Closing the dialog must not leave a clone running nobody will open: m_clone, going
    // with the model, stops it.
    if (m_cloning && m_options.activity)
        m_options.activity->endOperation(m_operation);
}

bool CloneDialogViewModel::isSignedIn() const
{
    return m_options.gitHub && m_options.gitHub->isAuthenticated();
}

QString CloneDialogViewModel::signedInUser() const
{
    return m_options.gitHub ? m_options.gitHub->username().value_or(QString()) : QString();
}

bool CloneDialogViewModel::isDeviceFlowRunning() const
{
    return m_options.gitHub && m_options.gitHub->isDeviceFlowInProgress();
}

QString CloneDialogViewModel::deviceFlowCode() const
{
    return m_options.gitHub ? m_options.gitHub->deviceFlowUserCode().value_or(QString()) : QString();
}

void CloneDialogViewModel::signOut()
{
    if (m_options.gitHub)
        m_options.gitHub->signOut();
}

void CloneDialogViewModel::setUrl(const QString &url)
{
    m_url = url.trimmed();
    Q_EMIT changed();
}

void CloneDialogViewModel::setDestinationFolder(const QString &folder)
{
    m_destination = folder;
    Q_EMIT changed();
}

void CloneDialogViewModel::chooseDestinationFolder(Prompter &prompter)
{
    const std::optional<QString> folder =
        prompter.chooseFolder(QStringLiteral("Select destination folder for cloned repository"), m_destination);
    if (folder && !folder->isEmpty())
        setDestinationFolder(*folder);
}

void CloneDialogViewModel::setPrivateRepository(bool on)
{
    m_private = on;
    Q_EMIT changed();
}

void CloneDialogViewModel::setManualAuthentication(bool on)
{
    m_manual = on;
    Q_EMIT changed();
}

QString CloneDialogViewModel::targetPath() const
{
    // For home /home/u, the folder "~/src/" and the repository name "app" give /home/u/src/app.
    // The checks, the caption and git all take the path from here, so they agree on it.
    return QDir::cleanPath(QDir(expandedFolder(m_destination)).filePath(GitClone::repositoryName(m_url)));
}

QString CloneDialogViewModel::targetProblem() const
{
    if (!QDir::isAbsolutePath(expandedFolder(m_destination)))
        return QStringLiteral("Choose a full folder path to clone into (it starts with \"/\" or \"~\").");
    const QString target = targetPath();
    const QFileInfo info(target);
    // exists() follows links and is false for a broken one, so links are asked about separately; a
    // link to a folder is refused too.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QStringLiteral("%1 already exists and is not a folder. Choose another folder.").arg(target);
    // Hidden and System make dot files and broken links count. Without Hidden, a folder holding
    // just .git would look empty.
    const QDir::Filters every = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    if (!info.isDir() || QDir(target).isEmpty(every))
        return {};
    // What a clone ended outright leaves: its git folder, no branch in it yet, nothing else.
    const QString gitDir = target + QStringLiteral("/.git");
    // All of this must hold before the message suggests deleting: .git is the sole entry, it is a
    // folder, and it has no packed or loose branches. Otherwise the general message below is used.
    if (QDir(target).entryList(every) == QStringList{QStringLiteral(".git")} && QFileInfo(gitDir).isDir()
        && !QFileInfo::exists(gitDir + QStringLiteral("/packed-refs"))
        && QDir(gitDir + QStringLiteral("/refs/heads")).isEmpty(every))
        return QStringLiteral("%1 holds a clone that never finished: a git folder with no branch in it, left when a "
                              "clone was ended outright. Delete %1 to clone into it again, or choose another folder.")
            .arg(target);
    return QStringLiteral("%1 already exists and is not empty. Choose another folder, or empty this one first.")
        .arg(target);
}

QString CloneDialogViewModel::destinationCaption() const
{
    return QStringLiteral("Repository will be cloned to: ") + QDir::toNativeSeparators(targetPath());
}

bool CloneDialogViewModel::canClone() const
{
    return !m_url.isEmpty() && !m_destination.isEmpty() && !m_cloning;
}

void CloneDialogViewModel::startClone()
{
    if (!canClone())
        return;
    // Git would refuse too, but only after the user waited for it; and a typed folder that is
    // not a full path would otherwise land relative to wherever the application was started.
    if (const QString problem = targetProblem(); !problem.isEmpty()) {
        Q_EMIT failed(problem);
        return;
    }
    m_cloning = true;
    m_progress = QStringLiteral("Cloning repository...");
    // launch() asks m_clone for this same ticket, so the token request and the git run count as
    // one attempt.
    const Background::Task::Ticket ticket = m_clone.renew();
    if (m_options.activity)
        m_operation = m_options.activity->startOperation(QStringLiteral("Cloning ") + GitClone::repositoryName(m_url),
                                                         NetworkActivityTracker::OperationType::github);
    Q_EMIT changed();

    // A token or password goes along only when the repository is marked private and the URL may
    // carry credentials.
    if (!m_private || !GitClone::mayCarryCredentials(m_url, m_options.gitHubRoot)) {
        launch(std::nullopt, std::nullopt);
        return;
    }
    // A half-filled manual sign-in counts as none: the clone still starts, without credentials.
    if (m_manual) {
        if (!m_username.isEmpty() && !m_password.isEmpty())
            launch(m_username, m_password);
        else
            launch(std::nullopt, std::nullopt);
        return;
    }
    if (!m_options.currentToken) {
        launch(std::nullopt, std::nullopt);
        return;
    }
    m_options.currentToken(this, [this, ticket](std::optional<QString> token, const QString &error) {
        // The token may arrive after cancel() or after a newer clone began, and must not launch
        // git for the old attempt.
        if (!ticket.isCurrent() || !m_cloning)
            return;
        if (!error.isEmpty()) {
            // Git has not started here, so finish() is called directly to end the operation and
            // report the error.
            finish(ticket, false, false, QStringLiteral("The GitHub token could not be read: ") + error, QString());
            return;
        }
        launch(std::nullopt, token);
    });
}

void CloneDialogViewModel::launch(std::optional<QString> username, std::optional<QString> secret)
{
    std::optional<GitClone::Credentials> credentials;
    // An empty secret means no credentials at all. A token comes without a user name, which is
    // passed on as an empty string.
    if (secret && !secret->isEmpty())
        credentials = GitClone::Credentials{username.value_or(QString()), *secret};
    const Background::Task::Ticket ticket = m_clone.ticket();
    // Copied before the work starts, so the worker does not read members that the dialog can
    // change meanwhile.
    const QString url = m_url;
    const QString target = targetPath();
    const QUrl root = m_options.gitHubRoot;
    Background::run(
        this,
        [this, runner = m_options.gitRunner, ticket, url, target, root, credentials, stop = ticket.stopToken()] {
            return GitClone::run(
                *runner, url, target, credentials, root, stop,
                [this, ticket](const QString &text) {
                    // The application object outlives any dialog; a current ticket means the
                    // dialog's model is still there, and it is looked at only on its thread.
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [this, ticket, text] {
                        // finish() leaves the ticket current, so m_cloning is tested too: a queued
                        // text that runs late would otherwise bring back the progress just
                        // cleared.
                        if (ticket.isCurrent() && m_cloning) {
                            m_progress = text;
                            Q_EMIT changed();
                        }
                    }, Qt::QueuedConnection);
                });
        },
        [this, ticket, target](const GitClone::Outcome &outcome) {
            finish(ticket, outcome.ok, outcome.cancelled, outcome.errorMessage, target);
        });
}

void CloneDialogViewModel::cancel()
{
    if (!m_cloning)
        return;
    // Ends git (the clone's stop is the task's), and the dialog is usable again at once; git's
    // end arrives later and is dropped.
    m_clone.cancel();
    // finish() returns early for a cancelled clone, so the flag, the operation and the progress
    // are settled here.
    m_cloning = false;
    if (m_options.activity)
        m_options.activity->endOperation(m_operation);
    m_progress.clear();
    Q_EMIT changed();
}

void CloneDialogViewModel::finish(const Background::Task::Ticket &ticket, bool ok, bool cancelled,
                                  const QString &message, const QString &path)
{
    // Without this, the late end of a cancelled clone would end its operation twice, or close that
    // of a newer clone.
    if (!ticket.isCurrent())
        return;
    m_cloning = false;
    m_progress.clear();
    // A cancelled clone neither succeeded nor failed, so its operation ends without a result.
    if (m_options.activity) {
        if (cancelled)
            m_options.activity->endOperation(m_operation);
        else
            m_options.activity->endOperation(m_operation, ok,
                                             ok ? QStringLiteral("Clone completed") : QStringLiteral("Clone failed"));
    }
    // Comes after the state is settled, so listeners of this signal and of the two below find the
    // model idle. A cancelled outcome sends neither cloned() nor failed().
    Q_EMIT changed();
    if (ok)
        Q_EMIT cloned(path);
    else if (!cancelled)
        Q_EMIT failed(message.isEmpty() ? QStringLiteral("Unknown error") : message);
}

#include "moc_CloneDialogViewModel.cpp"
