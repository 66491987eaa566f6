/*
 * Backs the Git and GitHub page of the settings with four kinds of state: the window's identity,
 * preferences, the access token in the keychain, and git's own global configuration. Getters read
 * the window, the preferences or the GitHub service afresh, while setters write there and views
 * re-read on changed(). Work on git, the keychain or files goes to a worker that gets copies of
 * what it needs, and a second function then updates the model. The token calls share one task, and
 * its outcomes reach the views through setTokenState(). Backup turns a snapshot into JSON; restore
 * makes a plan from such a file, asks, and only then writes preferences.
 */
#include "GitHubSettingsModel.h"

#include <Security/SendableKey.h>

#include "Git/GitGlobalConfig.h"
#include "Services/GitLogging.h"
#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "ViewModels/GitHub/GitHubSignInViewModel.h"
#include "WindowManagement/WindowState.h"

#include <GitHub/GitHubEndpoints.h>
#include <GitHub/GitHubService.h>
#include <Platform/FileAccess.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString kDefaultBranch = QStringLiteral("defaultBranch");
const QString kIgnoreWhitespace = QStringLiteral("ignoreWhitespace");
const QString kMergeTool = QStringLiteral("externalMergeTool");
// Neither members() nor backupJson() mentions this preference, so a backup does not carry it and a
// restore leaves it as it is.
const QString kUsePAT = QStringLiteral("usePersonalAccessToken");
// The next three keys hold the stored identity, which is separate from the one the open window
// uses: userName(), userEmail() and remoteURL() ask the window, while snapshot(), restore and
// reset() work on these keys.
const QString kGlobalName = QStringLiteral("gitUserName");
const QString kGlobalEmail = QStringLiteral("gitUserEmail");
const QString kGlobalRemote = QStringLiteral("gitDefaultRemoteURL");
const QString kJsonFilter = QStringLiteral("JSON (*.json)");

// One member of the backup file: its name there, the preference it restores, whether it holds
// a Boolean (else a string), and the name the user is shown.
struct Member {
    QString json;
    QString key;
    bool boolean;
    QString label;
};

// The table that drives planRestore(); its order is also the order of the lines in the restore
// question. The names in the first column must equal those backupJson() writes, or a backup would
// lose that setting on its way back. A new setting therefore needs a row here, a field in Snapshot
// and an insert in backupJson().
const QList<Member> &members()
{
    static const QList<Member> list{
        {QStringLiteral("userName"), kGlobalName, false, QStringLiteral("Git user name")},
        {QStringLiteral("userEmail"), kGlobalEmail, false, QStringLiteral("Git user email")},
        {QStringLiteral("defaultRemoteURL"), kGlobalRemote, false, QStringLiteral("Default remote repository URL")},
        {QStringLiteral("defaultBranch"), kDefaultBranch, false, QStringLiteral("Default branch name")},
        {QStringLiteral("ignoreWhitespace"), kIgnoreWhitespace, true, QStringLiteral("Ignore whitespace in diffs")},
        {QStringLiteral("externalMergeTool"), kMergeTool, false, QStringLiteral("External merge tool path")},
    };
    return list;
}

// Controls echo their value back when refreshed; storing it again would wake every listener.
void storeIfChanged(Preferences &prefs, const QString &key, const QVariant &value)
{
    // The type is compared as well as the value, so a preference that holds text where a Boolean
    // belongs is overwritten with a real Boolean, whatever QVariant makes of comparing the two.
    const QVariant stored = prefs.value(key);
    if (stored.typeId() != value.typeId() || stored != value)
        prefs.setValue(key, value);
}

bool isGlobalIdentityKey(const QString &key)
{
    return key == kGlobalName || key == kGlobalEmail || key == kGlobalRemote;
}

// Tells "nothing stored" from "stored as empty text": the first gives nullopt, the second an empty
// string. backupJson() leaves out the former and writes the latter as "". A value of another type
// counts as nothing stored.
std::optional<QString> storedText(const Preferences &prefs, const QString &key)
{
    const QVariant value = prefs.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// The text of a value in the restore question: true becomes "on", an empty string "(empty)", so
// that no line ends in nothing after its colon.
QString shown(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    const QString text = value.toString();
    if (text.isEmpty())
        return QStringLiteral("(empty)");
    // A remote address may carry a user name and token; the question needs neither.
    QUrl url(text, QUrl::StrictMode);
    // Only text that parses as a URL with both a scheme and a user part is rewritten; with the
    // user part "me:tok" in front of the host, the question shows the same address starting at the
    // host. This changes the display alone: applyRestore() stores the value with its user part.
    if (url.isValid() && !url.scheme().isEmpty() && !url.userInfo().isEmpty()) {
        url.setUserInfo(QString());
        return url.toString();
    }
    return text;
}

QString gitKey(GitHubSettingsModel::IdentityField field)
{
    return field == GitHubSettingsModel::IdentityField::userName ? QStringLiteral("user.name")
                                                                 : QStringLiteral("user.email");
}

// The slot of a field in m_read and m_reading. setUserName() and setUserEmail() use 0 and 1
// directly, so the numbers here must stay in step with them.
int indexOf(GitHubSettingsModel::IdentityField field)
{
    return field == GitHubSettingsModel::IdentityField::userName ? 0 : 1;
}

} // namespace

// The body uses m_deps throughout because deps has been moved from by then. All connections have
// this object as their context, so Qt drops them when the model is destroyed.
GitHubSettingsModel::GitHubSettingsModel(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    connect(&m_deps.window, &WindowState::settingsChanged, this, &GitHubSettingsModel::changed);
    connect(&m_deps.prefs, &Preferences::changed, this, [this](const QString &key) {
        // Only preferences that a getter of this model reads are listed. The three identity keys
        // are left out because the page shows the window's values, whose changes arrive through
        // settingsChanged. A new getter on a preference needs its key here, or views would miss
        // changes made elsewhere.
        if (key == kDefaultBranch || key == kIgnoreWhitespace || key == kMergeTool || key == kUsePAT)
            Q_EMIT changed();
    });
    if (GitHubService *gitHub = m_deps.gitHub) {
        connect(gitHub, &GitHubService::isAuthenticatedChanged, this, &GitHubSettingsModel::changed);
        connect(gitHub, &GitHubService::usernameChanged, this, &GitHubSettingsModel::changed);
        connect(gitHub, &GitHubService::authErrorChanged, this, &GitHubSettingsModel::changed);
    }
}

QString GitHubSettingsModel::userName() const { return m_deps.window.gitUserName(); }
QString GitHubSettingsModel::userEmail() const { return m_deps.window.gitUserEmail(); }
QString GitHubSettingsModel::remoteURL() const { return m_deps.window.gitDefaultRemoteURL(); }

void GitHubSettingsModel::setUserName(const QString &name)
{
    // What the user types wins over a read that is still on its way.
    m_read[0].cancel();
    // Cleared here because the handler that normally ends the reading state belongs to the read
    // just cancelled; isReading() would otherwise depend on a result nobody wants any more.
    m_reading[0] = false;
    m_deps.window.setGitUserName(name);
    Q_EMIT changed();
}

void GitHubSettingsModel::setUserEmail(const QString &email)
{
    m_read[1].cancel();
    m_reading[1] = false;
    m_deps.window.setGitUserEmail(email);
    Q_EMIT changed();
}

// Git is never asked for this field, so there is no read to cancel. The model emits nothing itself
// here and relies on the window's settingsChanged.
void GitHubSettingsModel::setRemoteURL(const QString &url) { m_deps.window.setGitDefaultRemoteURL(url); }

bool GitHubSettingsModel::isReading(IdentityField field) const { return m_reading[indexOf(field)]; }

// Fetches one field from git's global configuration into the window. There are three outcomes: git
// failed, and its text becomes the status; the key is not set, which for the e-mail gives "Your
// global Git configuration has no user.email."; or a value was found and goes to the window. In
// the first two the window's value stays as it was.
void GitHubSettingsModel::readFromGit(IdentityField field)
{
    const int index = indexOf(field);
    const QString key = gitKey(field);
    m_reading[index] = true;
    // The status is shared by both fields, so starting a read of either one clears what the other
    // left there.
    m_identityStatus.clear();
    Q_EMIT changed();
    const GitLog log = gitLogTo(m_deps.logger);
    m_read[index].run([runner = m_deps.gitRunner, log, key] { return GitGlobalConfig(runner, log).value(key); },
        [this, field, index, key](const GitOutcome<std::optional<QString>> &read) {
            // The value found below goes straight to the window and not through setUserName() or
            // setUserEmail(), since those cancel the very task whose handler is running here.
            m_reading[index] = false;
            if (!read)
                m_identityStatus = read.text();
            else if (!read.value())
                m_identityStatus = QStringLiteral("Your global Git configuration has no %1.").arg(key);
            else if (field == IdentityField::userName)
                m_deps.window.setGitUserName(*read.value());
            else
                m_deps.window.setGitUserEmail(*read.value());
            Q_EMIT changed();
        });
}

// Both fields must be filled and no earlier write may be running. applyIdentity() checks this
// again itself, so a call that comes while a write is under way does nothing.
bool GitHubSettingsModel::canApplyIdentity() const
{
    return !m_apply.isRunning() && !userName().isEmpty() && !userEmail().isEmpty();
}

void GitHubSettingsModel::applyIdentity()
{
    if (!canApplyIdentity())
        return;
    // Name and e-mail are copied into the worker when it is made, so typing during the write does
    // not alter what git is given.
    const GitLog log = gitLogTo(m_deps.logger);
    m_apply.run([runner = m_deps.gitRunner, log, name = userName(), email = userEmail()]() -> GitOutcome<> {
            const GitGlobalConfig config(runner, log);
            const GitOutcome<> first = config.setValue(QStringLiteral("user.name"), name);
            // The e-mail is written even when git refused the name; the first failure is the one told.
            const GitOutcome<> second = config.setValue(QStringLiteral("user.email"), email);
            // With the name written, the e-mail's outcome decides; with the name refused, its
            // failure is told even if the e-mail went through. Success is therefore reported only
            // when both writes succeeded, and after a failure one of the two may still have
            // changed.
            return first ? second : first;
        },
        [this](const GitOutcome<> &applied) {
            Q_EMIT changed();
            if (applied)
                m_deps.prompter.alert(QStringLiteral("Git Configuration Updated"),
                                      QStringLiteral("Git user name and email have been updated globally."));
            else
                m_deps.prompter.alert(QStringLiteral("Configuration Failed"),
                                      QStringLiteral("Failed to update Git configuration.\n\n") + applied.text(),
                                      {QStringLiteral("OK")}, Prompter::Style::Warning);
        });
    // Makes views ask canApplyIdentity() again now that the write has been started.
    Q_EMIT changed();
}

QString GitHubSettingsModel::defaultBranch() const { return PreferenceDefaults::text(m_deps.prefs, kDefaultBranch); }
bool GitHubSettingsModel::ignoreWhitespace() const { return PreferenceDefaults::boolean(m_deps.prefs, kIgnoreWhitespace); }
QString GitHubSettingsModel::externalMergeTool() const { return PreferenceDefaults::text(m_deps.prefs, kMergeTool); }

void GitHubSettingsModel::setDefaultBranch(const QString &branch)
{
    storeIfChanged(m_deps.prefs, kDefaultBranch, branch);
}

void GitHubSettingsModel::setIgnoreWhitespace(bool on)
{
    storeIfChanged(m_deps.prefs, kIgnoreWhitespace, on);
}

void GitHubSettingsModel::setExternalMergeTool(const QString &path)
{
    storeIfChanged(m_deps.prefs, kMergeTool, path);
}

void GitHubSettingsModel::chooseMergeTool()
{
    const QString current = externalMergeTool();
    // The dialog opens in the folder of the current tool: "/opt/diff/tool" starts it in
    // "/opt/diff". Cancelling gives nullopt and keeps the current path.
    const QString start = current.isEmpty() ? QStringLiteral("/usr/bin") : QFileInfo(current).absolutePath();
    if (const std::optional<QString> path = m_deps.prompter.chooseOpenFile(QStringLiteral("Select Merge Tool"), start))
        setExternalMergeTool(*path);
}

bool GitHubSettingsModel::usePersonalAccessToken() const { return PreferenceDefaults::boolean(m_deps.prefs, kUsePAT); }

void GitHubSettingsModel::setUsePersonalAccessToken(bool on)
{
    storeIfChanged(m_deps.prefs, kUsePAT, on);
}

// No GitHub service is a state of its own, so that views can tell "cannot sign in here" from "not
// signed in".
GitHubSettingsModel::Account GitHubSettingsModel::account() const
{
    if (!m_deps.gitHub)
        return Account::unavailable;
    return m_deps.gitHub->isAuthenticated() ? Account::signedIn : Account::signedOut;
}

QString GitHubSettingsModel::accountText() const
{
    switch (account()) {
    case Account::unavailable:
        return QStringLiteral("GitHub sign-in is not available here.");
    case Account::signedOut:
        return QStringLiteral("Sign in with GitHub for secure repository access");
    case Account::signedIn:
        // Only this case leaves the switch. account() returns signedIn only when there is a
        // service, which is why the pointer is followed below without another check.
        break;
    }
    // The login arrives a moment after the sign-in, or not at all when its lookup failed.
    const QString login = m_deps.gitHub->username().value_or(QString());
    return login.isEmpty() ? QStringLiteral("Authenticated with GitHub") : QStringLiteral("Authenticated as @") + login;
}

QString GitHubSettingsModel::authError() const
{
    return m_deps.gitHub ? m_deps.gitHub->authError().value_or(QString()) : QString();
}

void GitHubSettingsModel::signOut()
{
    if (m_deps.gitHub)
        m_deps.gitHub->signOut();
}

// Sets state and text together before the one signal, so a listener never sees a new state with
// the old text. Callers whose operation failed pass m_tokenState back in, which changes the
// message alone.
void GitHubSettingsModel::setTokenState(TokenState state, const QString &status)
{
    m_tokenState = state;
    m_tokenStatus = status;
    Q_EMIT changed();
}

// Finds out whether a token is stored. An item that exists counts as stored whatever its bytes
// are, and a failed read gives unreadable instead of absent, so that a keyring that would not
// answer is not shown as an empty one.
void GitHubSettingsModel::refreshTokenState()
{
    const auto keychain = m_deps.keychain.held();
    // Only whether an item exists comes back to this thread, never its bytes.
    m_tokenTask.run([keychain]() -> std::pair<TokenState, QString> {
            const auto loaded = keychain->loadItem(GitHubSignInViewModel::tokenItem());
            if (!loaded)
                return {TokenState::unreadable, loaded.error().description()};
            return {loaded.value() ? TokenState::stored : TokenState::absent, QString()};
        },
        [this](const std::pair<TokenState, QString> &found) {
            switch (found.first) {
            case TokenState::stored:
                setTokenState(found.first, QStringLiteral("A personal access token is stored."));
                break;
            case TokenState::absent:
                setTokenState(found.first, QStringLiteral("No personal access token is stored."));
                break;
            default:
                setTokenState(found.first, QStringLiteral("The stored token could not be read: ") + found.second);
                break;
            }
        });
    Q_EMIT changed(); // busy until the answer is in
}

void GitHubSettingsModel::saveToken(const QString &token)
{
    // Empty text is ignored without touching the status; it does not remove a stored token, which
    // takes removeToken() or reset().
    if (token.isEmpty())
        return;
    // A blank is no token: storing it would replace the one that works with one that never does.
    if (const QString why = SendableKey::whyUnusable(token); !why.isEmpty()) {
        // The state is passed on unchanged because the keychain has not been touched. The ending
        // says the old token is kept only if one is known to be stored; after an unreadable or
        // absent result it says that nothing was stored.
        setTokenState(m_tokenState,
                      QStringLiteral("Not saved: this is no usable token (%1). %2")
                          .arg(why, m_tokenState == TokenState::stored ? QStringLiteral("The stored token is kept.")
                                                                       : QStringLiteral("No token was stored.")));
        return;
    }
    // The worker gets the UTF-8 bytes, while the handler keeps the text itself, as the GitHub
    // service is handed the token once the save has succeeded. After a failed save the service is
    // not told and goes on with what it had.
    const auto keychain = m_deps.keychain.held();
    m_tokenTask.run([keychain, bytes = token.toUtf8()] { return keychain->saveItem(bytes, GitHubSignInViewModel::tokenItem()); },
        [this, token](const KeychainResult<Done> &saved) {
            // The saved token signs the user in for clones and new repositories at once.
            if (saved && m_deps.gitHub)
                m_deps.gitHub->personalAccessTokenChanged(token);
            if (saved)
                setTokenState(TokenState::stored, QStringLiteral("Token saved."));
            else
                // A failing save leaves the item as it was.
                setTokenState(m_tokenState, QStringLiteral("The token was not saved: ") + saved.error().description());
        });
    Q_EMIT changed(); // busy until the answer is in
}

void GitHubSettingsModel::askToRemoveToken()
{
    // Cancel comes first here, so the removing button is answer 1; in the restore and reset
    // questions the acting button comes first and is answer 0. Reordering the buttons means
    // changing the test below.
    const int answer = m_deps.prompter.alert(
        QStringLiteral("Remove the GitHub personal access token?"),
        QStringLiteral("The token is deleted from the keyring. Clones and new repositories on GitHub then need a "
                       "sign-in or a new token."),
        {QStringLiteral("Cancel"), QStringLiteral("Remove Token")}, Prompter::Style::Warning);
    if (answer == 1)
        removeToken();
}

void GitHubSettingsModel::removeToken()
{
    const auto keychain = m_deps.keychain.held();
    m_tokenTask.run([keychain] { return keychain->deleteItem(GitHubSignInViewModel::tokenItem()); },
        [this](const KeychainResult<Done> &removed) {
            // nullopt tells the service that there is no token any more. This happens only after
            // the keychain confirmed the removal, so a failed one leaves the service with its
            // token.
            if (removed && m_deps.gitHub)
                m_deps.gitHub->personalAccessTokenChanged(std::nullopt);
            if (removed)
                setTokenState(TokenState::absent, QStringLiteral("Token removed."));
            else
                setTokenState(m_tokenState,
                              QStringLiteral("The token could not be removed: ") + removed.error().description());
        });
    Q_EMIT changed(); // busy until the answer is in
}

QUrl GitHubSettingsModel::newTokenPage() const
{
    // An empty root in the dependencies stands for the default GitHub site; any other root gets
    // the same path joined to it.
    const QUrl root = m_deps.gitHubWebRoot.isEmpty() ? QUrl(GitHubEndpoints::defaultWebRoot()) : m_deps.gitHubWebRoot;
    return GitHubEndpoints::join(root, QStringLiteral("/settings/tokens/new"));
}

GitHubSettingsModel::Snapshot GitHubSettingsModel::snapshot() const
{
    // The order must follow the fields of Snapshot: several neighbours are of the same type, so
    // swapped entries would still compile and land under the wrong name in the backup. The first
    // three may be missing, while the last three read with their defaults and so are always
    // written.
    return {storedText(m_deps.prefs, kGlobalName), storedText(m_deps.prefs, kGlobalEmail),
            storedText(m_deps.prefs, kGlobalRemote), defaultBranch(), ignoreWhitespace(), externalMergeTool()};
}

// Works on its arguments alone, which lets backup() call it on the worker without reaching for the
// model or the preferences.
QByteArray GitHubSettingsModel::backupJson(const Snapshot &snapshot, bool hasGitHubToken)
{
    QJsonObject object;
    if (snapshot.userName)
        object.insert(QStringLiteral("userName"), *snapshot.userName);
    if (snapshot.userEmail)
        object.insert(QStringLiteral("userEmail"), *snapshot.userEmail);
    if (snapshot.remoteURL)
        object.insert(QStringLiteral("defaultRemoteURL"), *snapshot.remoteURL);
    object.insert(QStringLiteral("defaultBranch"), snapshot.defaultBranch);
    object.insert(QStringLiteral("ignoreWhitespace"), snapshot.ignoreWhitespace);
    object.insert(QStringLiteral("externalMergeTool"), snapshot.externalMergeTool);
    // Information for the reader of the file only: members() has no such row, so planRestore()
    // passes over it, and the token itself is not part of the backup.
    object.insert(QStringLiteral("hasGitHubToken"), hasGitHubToken);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Compares a backup with the current preferences and writes nothing. An unusable file sets error
// and ends the plan. Otherwise each known member is left out when absent, listed in skipped when
// its type is wrong, noted as matching when equal, or added to changes; members with unknown names
// are ignored.
GitHubSettingsModel::RestorePlan GitHubSettingsModel::planRestore(const QByteArray &json, const Preferences &prefs)
{
    RestorePlan plan;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        plan.error = QStringLiteral("The file is not valid JSON: %1.").arg(parseError.errorString());
        return plan;
    }
    if (!document.isObject()) {
        plan.error = QStringLiteral("The file does not hold a Git configuration backup (its top level is not an object).");
        return plan;
    }
    const QJsonObject object = document.object();
    for (const Member &member : members()) {
        if (!object.contains(member.json))
            continue;
        const QJsonValue value = object.value(member.json);
        // No conversion is tried: "ignoreWhitespace": "yes" is skipped with the note
        // "ignoreWhitespace (not true or false)", and the other members are still planned.
        if (member.boolean ? !value.isBool() : !value.isString()) {
            plan.skipped << QStringLiteral("%1 (not %2)").arg(member.json, member.boolean ? QStringLiteral("true or false")
                                                                                         : QStringLiteral("text"));
            continue;
        }
        const QVariant restored = member.boolean ? QVariant(value.toBool()) : QVariant(value.toString());
        // The identity keys count as set only when they hold text; the others read with their default.
        const QVariant current = isGlobalIdentityKey(member.key)
                                     ? (storedText(prefs, member.key) ? QVariant(*storedText(prefs, member.key)) : QVariant())
                                 : member.boolean ? QVariant(PreferenceDefaults::boolean(prefs, member.key))
                                                  : QVariant(PreferenceDefaults::text(prefs, member.key));
        // The type test matters for an identity key with nothing stored: current is then an
        // invalid QVariant, and an empty string from the file still counts as a change, not as a
        // match.
        if (current == restored && current.typeId() == restored.typeId()) {
            plan.matching = true;
            continue;
        }
        plan.changes.append({member.key, member.label, restored});
    }
    return plan;
}

void GitHubSettingsModel::backup()
{
    const QString suggested = QDir(m_deps.homeFolder.isEmpty() ? QDir::homePath() : m_deps.homeFolder)
                                  .filePath(backupFileName());
    const std::optional<QString> path =
        m_deps.prompter.chooseSaveFile(QStringLiteral("Backup Git Configuration"), suggested, kJsonFilter);
    if (!path || path->isEmpty())
        return;
    const auto keychain = m_deps.keychain.held();
    // The snapshot is taken while the worker function is being made, on the calling thread, so the
    // preferences are not read from the worker.
    Background::run(
        this,
        [keychain, snapshot = snapshot(), path = *path]() -> std::optional<QString> {
            // Whether the item exists, never what it holds: an item that cannot be read counts
            // as absent, since nothing says it is there.
            const auto loaded = keychain->loadItem(GitHubSignInViewModel::tokenItem());
            const bool hasToken = loaded && loaded.value().has_value();
            return FileAccess::writeAtomically(path, backupJson(snapshot, hasToken));
        },
        [this, path = *path](const std::optional<QString> &error) {
            // A value here means failure: the write hands back an error text, or nullopt when it
            // succeeded. That is the reverse of the git and keychain results elsewhere, which are
            // true on success.
            if (error) {
                // Both texts go into a single arg() call, which fills the places in one pass; a
                // path that happens to contain "%2" is not filled in a second time.
                m_deps.logger.log(QStringLiteral("Git configuration backup to %1 failed: %2").arg(path, *error),
                                  LogLevel::error, LogCategory::ui);
                m_deps.prompter.alert(QStringLiteral("Backup Failed"),
                                      QStringLiteral("The Git configuration could not be written to %1: %2").arg(path, *error),
                                      {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            m_deps.logger.log(QStringLiteral("Git configuration backed up to %1").arg(path), LogLevel::info,
                              LogCategory::ui);
            m_deps.prompter.alert(QStringLiteral("Backup Complete"),
                                  QStringLiteral("Git configuration has been backed up successfully."));
        });
}

void GitHubSettingsModel::restore()
{
    const std::optional<QString> path = m_deps.prompter.chooseOpenFile(
        QStringLiteral("Restore Git Configuration"), m_deps.homeFolder.isEmpty() ? QDir::homePath() : m_deps.homeFolder,
        kJsonFilter);
    if (!path || path->isEmpty())
        return;
    // Only the reading, limited to kMaxBackupBytes, is done by the worker. Planning waits for the
    // handler because it reads the preferences, and it sees them as they are after the file has
    // arrived.
    Background::run(
        this, [path = *path] { return FileAccess::readRegularFile(path, kMaxBackupBytes); },
        [this](const FileAccess::ReadResult &read) {
            RestorePlan plan;
            if (read.status == FileAccess::ReadResult::Status::tooLarge)
                plan.error = QStringLiteral("The file is too large to be a Git configuration backup.");
            else if (!read.ok())
                plan.error = QStringLiteral("The file could not be read: %1").arg(read.error);
            else
                plan = planRestore(read.bytes, m_deps.prefs);
            applyRestore(plan);
        });
}

// Carries a plan out, or explains why there is nothing to do. Preferences are written only after
// the user agreed to the list, and any skipped members are named in the closing message as well as
// in the "Nothing Restored" one.
void GitHubSettingsModel::applyRestore(const RestorePlan &plan)
{
    if (!plan.error.isEmpty()) {
        m_deps.prompter.alert(QStringLiteral("Restore Failed"), plan.error, {QStringLiteral("OK")},
                              Prompter::Style::Warning);
        return;
    }
    const QString skipped = plan.skipped.isEmpty()
                                ? QString()
                                : QStringLiteral("\n\nSkipped, because of a wrong type: ") + plan.skipped.join(QStringLiteral(", "));
    if (plan.changes.isEmpty()) {
        // matching only picks the wording: a file whose members all equal the current settings
        // gets the first text, one with no usable member the second, even if some were skipped.
        const QString why = plan.matching ? QStringLiteral("The settings in the file are the ones already in use.")
                                          : QStringLiteral("The file holds no Git settings to restore.");
        m_deps.prompter.alert(QStringLiteral("Nothing Restored"), why + skipped);
        return;
    }
    QStringList lines;
    for (const Change &change : plan.changes)
        lines << QStringLiteral("%1: %2").arg(change.label, shown(change.value));
    const int answer = m_deps.prompter.alert(
        QStringLiteral("Restore Git Configuration?"),
        QStringLiteral("These settings will be replaced:\n\n") + lines.join(QLatin1Char('\n'))
            + QStringLiteral("\n\nThe user name, email and remote URL apply to windows opened from now on."),
        {QStringLiteral("Restore"), QStringLiteral("Cancel")}, Prompter::Style::Warning);
    // Restore is the first button, so any answer but 0 leaves every preference untouched.
    if (answer != 0)
        return;
    // Written without storeIfChanged(), as planRestore() has already dropped the values that are
    // equal.
    for (const Change &change : plan.changes)
        m_deps.prefs.setValue(change.key, change.value);
    m_deps.logger.log(QStringLiteral("Git configuration restored (%1 settings)").arg(plan.changes.size()),
                      LogLevel::info, LogCategory::ui);
    m_deps.prompter.alert(QStringLiteral("Restore Complete"),
                          QStringLiteral("Git configuration has been restored successfully.") + skipped);
}

void GitHubSettingsModel::reset()
{
    const int answer = m_deps.prompter.alert(
        QStringLiteral("Reset Git Configuration?"),
        QStringLiteral("This will clear all Git settings stored in ZeltoWorks. Your global Git configuration will not "
                       "be affected."),
        {QStringLiteral("Reset"), QStringLiteral("Cancel")}, Prompter::Style::Warning);
    if (answer != 0)
        return;
    // These go at once, before the keychain has answered, and are not put back if the token's
    // removal fails; that is why the failure message says the settings were cleared.
    for (const QString &key : {kGlobalName, kGlobalEmail, kGlobalRemote})
        m_deps.prefs.remove(key);
    // The outcome is said even when a later token task made the token's state this one found stale.
    auto tell = [this](const KeychainResult<Done> &removed) {
        if (!removed) {
            m_deps.prompter.alert(QStringLiteral("Reset Incomplete"),
                                  QStringLiteral("The Git settings were cleared, but the stored GitHub token could "
                                                 "not be removed: ")
                                      + removed.error().description(),
                                  {QStringLiteral("OK")}, Prompter::Style::Warning);
            return;
        }
        m_deps.logger.log(QStringLiteral("Git configuration reset"), LogLevel::info, LogCategory::ui);
        m_deps.prompter.alert(QStringLiteral("Configuration Reset"),
                              QStringLiteral("Git configuration has been reset to defaults."));
    };
    // tell is handed over twice: the handler calls it after updating the token's state, and as the
    // last argument it stands in when that handler is passed over, so the user hears the result
    // without an outdated state being set.
    const auto keychain = m_deps.keychain.held();
    // On the token task: a read or save of the token still on its way knows nothing of the removal.
    m_tokenTask.run([keychain] { return keychain->deleteItem(GitHubSignInViewModel::tokenItem()); },
        [this, tell](const KeychainResult<Done> &removed) {
            if (removed)
                setTokenState(TokenState::absent, QStringLiteral("No personal access token is stored."));
            else
                setTokenState(m_tokenState, QStringLiteral("The token could not be removed: ") + removed.error().description());
            // Comes after setTokenState(), so the page already shows the new token state when the
            // alert opens.
            tell(removed);
        },
        tell);
    Q_EMIT changed(); // busy until the answer is in
}

#include "moc_GitHubSettingsModel.cpp"
