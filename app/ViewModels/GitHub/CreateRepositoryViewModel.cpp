/*
 * Creates a repository on the signed-in account and, when a local copy is wanted, clones it under
 * the stored default folder. create() sends the request, its reply sets m_created,
 * fetchTokenAndClone() reads a token and cloneInto() runs git; cloneAgain() enters that chain at
 * the token step. The callbacks first check their ticket from m_create, so a reply that comes
 * after cancel() or a newer run is dropped. A run ends in succeed(), fail() or cancel(), which
 * clear m_creating. Once m_created is set, the name is frozen and create() returns at once.
 */
#include "CreateRepositoryViewModel.h"

#include "Git/GitClone.h"
#include "Services/DesktopNotifier.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"

#include <GitHub/GitHubEndpoints.h>
#include <GitHub/GitHubService.h>

#include <QDir>
#include <Platform/Background.h>

namespace {

const QString kDefaultPathKey = QStringLiteral("defaultRepositoryPath");

} // namespace

CreateRepositoryViewModel::CreateRepositoryViewModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // canCreate() depends on the sign-in state, so listeners must read it again when the account
    // signs in or out while the dialog is open.
    connect(&m_options.gitHub, &GitHubService::isAuthenticatedChanged, this, &CreateRepositoryViewModel::changed);
}

// m_create, going with the model, stops the request or the clone still under way.
CreateRepositoryViewModel::~CreateRepositoryViewModel() = default;

// Judges the trimmed name, the form create() sends, so " .. " is refused just like "..". Names
// that pass here but are turned down by GitHub come back as the request's error.
QString CreateRepositoryViewModel::nameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter a name for the repository.");
    // The name becomes a folder beside the user's other repositories; these would put the
    // copy somewhere else entirely.
    if (trimmed == QStringLiteral(".") || trimmed == QStringLiteral("..") || trimmed.contains(QLatin1Char('/'))
        || trimmed.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\" cannot be a repository name: it may not be \".\" or \"..\" or contain \"/\".")
            .arg(trimmed);
    return {};
}

QString CreateRepositoryViewModel::parentFolder() const
{
    QString stored = m_options.preferences.stringValue(kDefaultPathKey).trimmed();
    // With the home folder /home/me, "~/code" becomes /home/me plus "/code". "~other/code" is not
    // expanded; it counts as a relative path and so falls back to the default folder below.
    if (stored == QStringLiteral("~") || stored.startsWith(QStringLiteral("~/")))
        stored = m_options.homeFolder + stored.mid(1);
    // An empty setting means the default folder, never the process's working folder.
    if (stored.isEmpty() || QDir::isRelativePath(stored))
        return QDir(m_options.homeFolder).filePath(QStringLiteral("Documents/Repositories"));
    return QDir::cleanPath(stored);
}

QString CreateRepositoryViewModel::localPath() const
{
    // Until a name is typed the path can still be shown: with no folder stored and the home
    // /home/me it is /home/me/Documents/Repositories/new-repo.
    const QString name = m_name.trimmed().isEmpty() ? QStringLiteral("new-repo") : m_name.trimmed();
    return QDir(parentFolder()).filePath(name);
}

void CreateRepositoryViewModel::setName(const QString &name)
{
    // The local copy is named after what GitHub made.
    if (m_created)
        return;
    m_name = name;
    Q_EMIT changed();
}

// The flag is read when GitHub's reply arrives, not when create() starts, so a change made while
// the request runs still counts.
void CreateRepositoryViewModel::setCreateLocalCopy(bool on)
{
    m_createLocalCopy = on;
    Q_EMIT changed();
}

void CreateRepositoryViewModel::chooseFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // The preference is the one place the folder is kept. parentFolder() reads it on every call,
    // so localPath() follows without a member to keep in step.
    m_options.preferences.setValue(kDefaultPathKey, folder);
    Q_EMIT changed();
}

void CreateRepositoryViewModel::askForFolder(Prompter &prompter)
{
    if (const std::optional<QString> folder =
            prompter.chooseFolder(QStringLiteral("Choose where to create the local repository")))
        chooseFolder(*folder);
}

bool CreateRepositoryViewModel::canCreate() const
{
    // Asks only for a name that is not blank: ".." passes here, and create() then reports it
    // through fail().
    return !m_created && !m_name.trimmed().isEmpty() && !m_creating && m_options.gitHub.isAuthenticated();
}

bool CreateRepositoryViewModel::canCloneAgain() const
{
    return m_created && !m_created->cloneURL.isEmpty() && !m_creating;
}

void CreateRepositoryViewModel::cloneAgain()
{
    // Also guards the uses of m_created below, which need it to hold a value.
    if (!canCloneAgain())
        return;
    m_creating = true;
    m_error.clear();
    m_progress = QStringLiteral("Cloning %1...").arg(m_created->name);
    const Background::Task::Ticket ticket = m_create.renew();
    Q_EMIT changed();
    fetchTokenAndClone(ticket);
}

// Expects m_created to be set and m_creating to be true. The token is asked for on each attempt,
// so a retry uses the one that is current by then.
void CreateRepositoryViewModel::fetchTokenAndClone(const Background::Task::Ticket &ticket)
{
    const QString name = m_created->name;
    const QString cloneURL = m_created->cloneURL;
    m_options.gitHub.currentToken(this, [this, ticket, cloneURL, name](
                                            const GitHubResult<std::optional<QString>> &token) {
        if (!ticket.isCurrent())
            return;
        // This is a failed read. A successful read that holds no token goes on, and the clone runs
        // without credentials.
        if (!token) {
            fail(QStringLiteral("%1 was created on GitHub, but the token for cloning could not be read: %2")
                     .arg(name, token.error().description()));
            return;
        }
        cloneInto(ticket, cloneURL, token.value());
    });
}

// The state is settled before the signals go out, so a slot sees the dialog ready for another try.
// m_created is left alone: after a failed clone it is what lets canCloneAgain() offer a retry.
void CreateRepositoryViewModel::fail(const QString &message)
{
    m_creating = false;
    m_progress.clear();
    m_error = message;
    Q_EMIT changed();
    Q_EMIT failed(message);
}

void CreateRepositoryViewModel::succeed(const QString &name, const QString &openPath)
{
    m_creating = false;
    m_progress.clear();
    // The dialog closes on created(), which may take this model with it.
    DesktopNotifier *notifier = m_options.notifier;
    const QString text = QStringLiteral("Successfully created ") + name;
    Q_EMIT changed();
    Q_EMIT created(name, openPath);
    if (notifier)
        notifier->notify(QStringLiteral("Repository Created"), text);
}

void CreateRepositoryViewModel::create()
{
    // A call during a run or after the repository was made is dropped silently, while a bad name
    // or a missing sign-in is reported through fail() before any request is sent.
    if (m_creating || m_created)
        return;
    const QString problem = nameProblem(m_name);
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    if (!m_options.gitHub.isAuthenticated()) {
        fail(QStringLiteral("Sign in to GitHub to create a repository."));
        return;
    }
    m_creating = true;
    m_error.clear();
    m_progress = QStringLiteral("Creating repository on GitHub...");
    const Background::Task::Ticket ticket = m_create.renew();
    Q_EMIT changed();
    const QString name = m_name.trimmed();
    // A description of nothing but spaces is sent as no description rather than as an empty text.
    const std::optional<QString> description =
        m_description.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_description.trimmed());
    m_options.gitHub.createRepository(
        name, description, m_private, this, [this, ticket, name](const GitHubResult<GitHubRepository> &result) {
            if (!ticket.isCurrent())
                return;
            if (!result) {
                fail(result.error().description());
                return;
            }
            // From here on the repository exists: nothing in this dialog asks GitHub for it again.
            const QString cloneURL = result.value().cloneURL;
            // The address comes from the server's reply: it must point back at the same server.
            const bool followable = GitClone::mayCarryCredentials(cloneURL, m_options.gitHubRoot);
            // Recorded before any branch that can fail, so a later clone error cannot lead to a
            // second creation. An address on another server is stored as empty, which keeps
            // canCloneAgain() false.
            m_created = Created{name, followable ? cloneURL : QString()};
            // Comes before the address check: when no copy is wanted, an address that cannot be
            // followed is no error.
            if (!m_createLocalCopy) {
                succeed(name, QString());
                return;
            }
            if (!followable) {
                fail(QStringLiteral("%1 was created on GitHub, but its clone address is not on %2, so no local "
                                    "copy was made.")
                         .arg(name, m_options.gitHubRoot.host()));
                return;
            }
            m_progress = QStringLiteral("Cloning %1...").arg(name);
            Q_EMIT changed();
            fetchTokenAndClone(ticket);
        }, ticket.stopToken());
}

// Emits changed() but neither failed() nor created(), and the voided ticket keeps late callbacks
// from emitting them. After a cancel during the clone, m_created remains and cloneAgain() can be
// used.
void CreateRepositoryViewModel::cancel()
{
    if (!m_creating)
        return;
    // Aborts the request, or ends the clone's git (the stop of both is the task's).
    m_create.cancel();
    m_creating = false;
    m_progress.clear();
    Q_EMIT changed();
}

void CreateRepositoryViewModel::cloneInto(const Background::Task::Ticket &ticket, const QString &cloneURL,
                                          const std::optional<QString> &token)
{
    std::optional<GitClone::Credentials> credentials;
    // The token goes in with an empty user name. An empty token counts as none and leaves the
    // credentials unset.
    if (token && !token->isEmpty())
        credentials = GitClone::Credentials{QString(), *token};
    const QString target = localPath();
    const QString name = m_name.trimmed();
    const QUrl root = m_options.gitHubRoot;
    // The first lambda does the slow work on copies and a shared runner and does not touch the
    // model; the second one reads the model's members, and only after its ticket proves current.
    Background::run(
        this,
        [runner = m_options.gitRunner, cloneURL, credentials, target, root, stop = ticket.stopToken()] {
            GitClone::Outcome outcome;
            const QString parent = QFileInfo(target).absolutePath();
            // Makes the missing parents only: for /home/me/Documents/Repositories/demo it stops at
            // Repositories and leaves demo to the clone. It also succeeds when the folder is
            // already there.
            if (!QDir().mkpath(parent))
                outcome.errorMessage = QStringLiteral("The folder %1 could not be created.").arg(parent);
            else
                outcome = GitClone::run(*runner, cloneURL, target, credentials, root, stop, {});
            return outcome;
        },
        [this, ticket, target, name](const GitClone::Outcome &outcome) {
            if (!ticket.isCurrent())
                return;
            if (!outcome.ok) {
                fail(QStringLiteral("%1 was created on GitHub, but cloning it failed: %2").arg(name, outcome.errorMessage));
                return;
            }
            succeed(name, m_openAfterCreation ? target : QString());
        });
}

#include "moc_CreateRepositoryViewModel.cpp"
