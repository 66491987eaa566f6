/*
 * Holds the editable ZeltoDrive settings and moves them between the fields, the preferences and
 * the secret store. The constructor fills the plain values at once and starts a token read; edits
 * then go through the setters, which store them directly in a tab and leave them as drafts in a
 * sheet until save(). Workers receive copies of what they need, and their completion callbacks
 * update the members and emit changed(). m_storedToken, the last known content of the store, links
 * the token paths: reads and successful writes set it, and the refusal, removal and save decisions
 * consult it.
 */
#include "ZeltoDriveSettingsModel.h"

#include <Security/SendableKey.h>

#include "ZeltoDriveFolder.h"

#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "WindowManagement/AppState.h"

#include <GitHub/GitHubService.h>

#include <Platform/Background.h>
#include <QDir>

namespace {

// Read inverted by useOAuth() when there is no account service: true here means no OAuth.
const QString kUsePersonalAccessToken = QStringLiteral("usePersonalAccessToken");

QString oauthNote()
{
    return QStringLiteral("Signed in to GitHub. ZeltoDrive does not sync yet, so no request was sent and the "
                          "connection itself cannot be tested here.");
}

QString tokenNote()
{
    return QStringLiteral("The user name and token were not checked: ZeltoDrive does not sync yet, so nothing is "
                          "sent to GitHub and they cannot be tested here.");
}

// One secret-store write of the token; an empty token removes the item. Returns why it failed.
std::optional<QString> storeToken(UnifiedKeychainManager &keychain, const QString &token)
{
    // Saving and removing share this one path, so callers need no separate removal call; they must
    // make sure that an empty text is really meant as a removal.
    const KeychainResult<Done> result = token.isEmpty()
                                            ? keychain.deleteItem(ZeltoDriveSettingsModel::tokenKey())
                                            : keychain.saveItem(token.toUtf8(), ZeltoDriveSettingsModel::tokenKey());
    if (result)
        return std::nullopt;
    return result.error().description();
}

} // namespace

// Carries the outcome of one read from the worker to this object's thread. When the store cannot
// be read, or an old token cannot be moved into it, `stored` stays nullopt and `moved` false while
// `shown` still offers the old preference, so a failure loses no token.
struct ZeltoDriveSettingsModel::TokenRead {
    std::optional<QString> stored; ///< what the store holds; nullopt when it could not be read
    QString shown;                 ///< what the field shows
    QString problem;
    bool moved = false; ///< the old preference can go: the store holds the token now
};

ZeltoDriveSettingsModel::ZeltoDriveSettingsModel(Dependencies deps, Mode mode, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_mode(mode)
{
    Preferences &prefs = m_deps.preferences;
    m_username = prefs.stringValue(usernameKey());
    m_path = prefs.stringValue(pathKey());
    // The sheet takes the default as a real draft, which save() then stores. The tab keeps m_path
    // empty and lets path() substitute the default, so merely showing the tab stores no folder.
    if (m_mode == Mode::sheet && m_path.isEmpty())
        m_path = defaultPath();
    m_useOAuth = PreferenceDefaults::boolean(prefs, useOAuthKey());
    connect(&prefs, &Preferences::changed, this, &ZeltoDriveSettingsModel::preferenceChanged);
    // Account changes are only passed on: sign-in state and login are not cached here, so whoever
    // handles changed() gets the current values from the getters.
    if (GitHubService *gitHub = m_deps.gitHub) {
        connect(gitHub, &GitHubService::isAuthenticatedChanged, this, &ZeltoDriveSettingsModel::changed);
        connect(gitHub, &GitHubService::usernameChanged, this, &ZeltoDriveSettingsModel::changed);
    }
    // The sheet the tab opens may store another token; the tab shows it once the sheet closes.
    if (m_mode == Mode::tab && m_deps.appState)
        connect(m_deps.appState, &AppState::showingZeltoDriveSettingsChanged, this, [this](bool showing) {
            if (showing)
                return;
            // A write of the tab's own still in flight goes first; the read follows it.
            if (m_tokenWrites.isBusy())
                m_reloadAfterWrite = true;
            else
                loadToken();
        });
    // The token arrives later through tokenRead(); until then the field is empty and tokenLoaded()
    // is false.
    loadToken();
}

ZeltoDriveSettingsModel::~ZeltoDriveSettingsModel()
{
    // A token typed while the previous one was being stored still reaches the store, after it.
    if (m_queuedToken) {
        // The closure holds copies and no `this`, because it may run when the model no longer
        // exists. The result of the write is dropped, as there is no object left to show it.
        const auto keychain = m_deps.keychain.held();
        m_tokenWrites.afterRunning([keychain, token = *m_queuedToken] { storeToken(*keychain, token); });
    }
}

void ZeltoDriveSettingsModel::loadToken()
{
    Preferences &prefs = m_deps.preferences;
    // Taken here so that the worker never touches the preferences. An absent key gives nullopt, a
    // present but empty one gives an empty string; the difference decides whether there is a
    // preference to remove.
    const std::optional<QString> old =
        prefs.contains(tokenKey()) ? std::optional<QString>(prefs.stringValue(tokenKey())) : std::nullopt;
    const auto keychain = m_deps.keychain.held();
    m_tokenLoad.run([keychain, old] {
            TokenRead read;
            const KeychainResult<std::optional<QByteArray>> stored = keychain->loadItem(tokenKey());
            // A failed read does not try to move the old token: the store may hold a newer one
            // that the move would overwrite.
            if (!stored) {
                read.shown = old.value_or(QString());
                read.problem = QStringLiteral("The ZeltoDrive token could not be read from the secret store: ")
                               + stored.error().description();
                return read;
            }
            if (stored.value()) {
                // The store is newer than any copy an earlier version left in the preferences.
                read.stored = QString::fromUtf8(*stored.value());
                read.shown = *read.stored;
                read.moved = old.has_value();
                return read;
            }
            if (old && !old->isEmpty()) {
                if (const std::optional<QString> why = storeToken(*keychain, *old)) {
                    read.shown = *old;
                    read.problem = QStringLiteral("The ZeltoDrive token could not be moved to the secret store: ") + *why;
                    return read;
                }
            }
            // The store had no item. Without an old preference the token is known to be empty; an
            // empty old preference is only marked for removal, with nothing written; a non-empty
            // one has just been stored above.
            read.stored = old.value_or(QString());
            read.shown = *read.stored;
            read.moved = old.has_value();
            return read;
        },
        [this, old](const TokenRead &read) {
            settleTokenRead(read, old);
            tokenRead(read);
        },
        // A token typed while the store was being read wins over what the store said.
        [this, old](const TokenRead &read) { settleTokenRead(read, old); });
}

void ZeltoDriveSettingsModel::settleTokenRead(const TokenRead &read, const std::optional<QString> &movedValue)
{
    Preferences &prefs = m_deps.preferences;
    // Only the value that was moved goes; anything stored under the key since stays.
    if (read.moved && movedValue && prefs.contains(tokenKey()) && prefs.stringValue(tokenKey()) == *movedValue) {
        prefs.remove(tokenKey());
        prefs.sync();
        m_deps.logger.log(QStringLiteral("ZeltoDrive token moved from the preferences to the secret store"),
                          LogLevel::info, LogCategory::keychain);
    }
    if (!read.problem.isEmpty())
        m_deps.logger.log(read.problem, LogLevel::error, LogCategory::keychain);
}

void ZeltoDriveSettingsModel::tokenRead(const TokenRead &read)
{
    // After a failed read this becomes nullopt, meaning unknown, which is not the same as an empty
    // string, meaning that the store holds no token. save() treats the two differently.
    m_storedToken = read.stored;
    m_token = read.shown;
    m_tokenProblem = read.problem;
    // Set after a failed read too, so that the user can still enter a token and save it.
    m_tokenLoaded = true;
    Q_EMIT changed();
}

void ZeltoDriveSettingsModel::setUsername(const QString &username)
{
    if (m_username == username)
        return;
    // The member changes before the preference does, because preferenceChanged() rereads the
    // preferences in a tab and must find the same text there.
    m_username = username;
    if (m_mode == Mode::tab)
        m_deps.preferences.setValue(usernameKey(), username);
    Q_EMIT changed();
}

void ZeltoDriveSettingsModel::setToken(const QString &token)
{
    m_tokenLoad.cancel();
    if (m_token == token)
        return;
    m_token = token;
    // A blank is no token: in the tab it is not written over the stored one, and a write still
    // waiting would store a text the field no longer shows.
    if (refuseUnusableToken()) {
        m_queuedToken.reset();
    } else if (m_mode == Mode::tab) {
        writeTokenNow(token);
    }
    Q_EMIT changed();
}

// Returns true for every unusable text, even when it leaves the message empty. An empty field with
// no token stored is such a quiet case; an empty field over a stored token does get a message,
// since the user might take clearing it for removal.
bool ZeltoDriveSettingsModel::refuseUnusableToken()
{
    // Cleared first, so that a usable token typed after a refused one leaves no old message
    // behind.
    m_tokenRefusal.clear();
    const QString why = SendableKey::whyUnusable(m_token);
    if (why.isEmpty())
        return false;
    const bool stored = SendableKey::from(m_storedToken).has_value();
    if (stored || !m_token.isEmpty())
        m_tokenRefusal = QStringLiteral("Not stored: this is no usable token (%1). %2")
                             .arg(why, stored ? QStringLiteral("The stored token is kept; Remove Token removes it.")
                                              : QStringLiteral("No token is stored."));
    return true;
}

bool ZeltoDriveSettingsModel::canRemoveToken() const
{
    // A queued token counts as well, since m_storedToken learns of it only after the write. A
    // running save blocks removal because it may be writing the same item outside the token queue.
    return m_tokenLoaded && !m_save.isRunning()
        && (SendableKey::from(m_storedToken).has_value() || (m_queuedToken && SendableKey::from(*m_queuedToken)));
}

void ZeltoDriveSettingsModel::removeToken()
{
    if (!canRemoveToken())
        return;
    // A read finishing later would put the old token back into the field.
    m_tokenLoad.cancel();
    // The field is emptied directly, not through setToken(), which refuses an empty text and would
    // remove nothing.
    m_token.clear();
    m_tokenRefusal.clear();
    // An empty write is the removal; it goes after any write under way, so it is the last word.
    writeTokenNow(QString());
    Q_EMIT changed();
}

void ZeltoDriveSettingsModel::writeTokenNow(const QString &token)
{
    // A write already waiting takes the newer value instead.
    const bool waiting = m_queuedToken.has_value();
    // While "a" is being written, typing "ab" asks for a turn in the queue and typing "abc" only
    // replaces the waiting value, so "abc" is written next and "ab" never is.
    m_queuedToken = token;
    if (waiting)
        return;
    const auto keychain = m_deps.keychain.held();
    // The outer function chooses the value only when the turn comes, which lets later typing
    // replace it; the inner one does the store call with its own copies. An empty function means
    // there is nothing to write.
    m_tokenWrites.runWhenDue(
        [this, keychain]() -> std::function<TokenWrite()> {
            // The text it was queued for was taken back (a blank typed over it).
            if (!m_queuedToken)
                return {};
            // Taking the value out of m_queuedToken marks it as no longer waiting, so text typed
            // during this write asks for a turn of its own.
            return [keychain, token = *std::exchange(m_queuedToken, std::nullopt)] {
                return TokenWrite{token, storeToken(*keychain, token)};
            };
        },
        [this](const TokenWrite &written) { tokenWritten(written.first, written.second); });
}

void ZeltoDriveSettingsModel::tokenWritten(const QString &token, const std::optional<QString> &error)
{
    // On failure m_storedToken keeps its former value, as the new text did not reach the store.
    if (error) {
        m_tokenProblem = QStringLiteral("The ZeltoDrive token could not be stored in the secret store: ") + *error;
        m_deps.logger.log(m_tokenProblem, LogLevel::error, LogCategory::keychain);
    } else {
        // After a removal this is an empty string, so the store is known to be empty and not
        // merely unread.
        m_storedToken = token;
        m_tokenProblem.clear();
    }
    // A write still queued goes first; the read follows the last one.
    if (!m_queuedToken && m_reloadAfterWrite) {
        // Reset before the read, so that one closing of the sheet causes one reload. With a value
        // still queued the flag stays set, and the completion of that later write comes back here.
        m_reloadAfterWrite = false;
        loadToken();
    }
    Q_EMIT changed();
}

QString ZeltoDriveSettingsModel::path() const
{
    return m_mode == Mode::tab && m_path.isEmpty() ? defaultPath() : m_path;
}

void ZeltoDriveSettingsModel::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    if (m_mode == Mode::tab)
        m_deps.preferences.setValue(pathKey(), path);
    Q_EMIT changed();
}

QString ZeltoDriveSettingsModel::defaultPath() const { return ZeltoDriveFolder::defaultPath(m_deps.homeFolder); }

QString ZeltoDriveSettingsModel::expandedPath() const { return ZeltoDriveFolder::expand(path(), m_deps.homeFolder); }

QUrl ZeltoDriveSettingsModel::gitHubWebRoot() const { return m_deps.gitHub ? m_deps.gitHub->webRoot() : QUrl(); }

bool ZeltoDriveSettingsModel::choosePath(Prompter &prompter, const QString &title)
{
    const std::optional<QString> folder = prompter.chooseFolder(title, expandedPath());
    // Cancelling leaves the path and, in a tab, the stored preference untouched.
    if (!folder || folder->isEmpty())
        return false;
    setPath(QDir::cleanPath(*folder));
    return true;
}

bool ZeltoDriveSettingsModel::useOAuth() const
{
    // The choice has three sources: the sheet's own setting, the account service for a tab, and
    // the preference the tab falls back on when there is no service.
    if (m_mode == Mode::sheet)
        return m_useOAuth;
    if (m_deps.gitHub)
        return m_deps.gitHub->shouldUseOAuth();
    return !PreferenceDefaults::boolean(m_deps.preferences, kUsePersonalAccessToken);
}

void ZeltoDriveSettingsModel::setUseOAuth(bool on)
{
    if (m_mode != Mode::sheet || m_useOAuth == on)
        return;
    m_useOAuth = on;
    m_deps.preferences.setValue(useOAuthKey(), on);
    Q_EMIT changed();
}

bool ZeltoDriveSettingsModel::isSignedIn() const { return m_deps.gitHub && m_deps.gitHub->isAuthenticated(); }

QString ZeltoDriveSettingsModel::signedInText() const
{
    const std::optional<QString> login = m_deps.gitHub ? m_deps.gitHub->username() : std::nullopt;
    // A missing and an empty login both give the general sentence, so the label never ends in a
    // bare colon.
    return login && !login->isEmpty() ? QStringLiteral("Authenticated as: ") + *login
                                      : QStringLiteral("Authenticated with GitHub");
}

ZeltoDriveSettingsModel::TabAuth ZeltoDriveSettingsModel::tabAuth() const
{
    // A signed-in account matters only while OAuth is chosen; with a personal access token the
    // credentials face shows regardless.
    if (useOAuth())
        return isSignedIn() ? TabAuth::signedIn : TabAuth::signInNeeded;
    return TabAuth::credentials;
}

void ZeltoDriveSettingsModel::signOut()
{
    if (m_deps.gitHub)
        m_deps.gitHub->signOut();
}

void ZeltoDriveSettingsModel::requestSettingsSheet()
{
    if (m_deps.appState)
        m_deps.appState->setShowingZeltoDriveSettings(true);
}

bool ZeltoDriveSettingsModel::credentialsFilled() const { return !m_username.isEmpty() && !m_token.isEmpty(); }

bool ZeltoDriveSettingsModel::canTest() const
{
    if (m_status.kind == Status::Kind::testing)
        return false;
    return useOAuth() ? isSignedIn() : credentialsFilled();
}

bool ZeltoDriveSettingsModel::canSave() const
{
    // Until the token has been read, a save could not tell whether the field differs from the
    // store. The check on m_save keeps a second save from starting beside the first.
    if (m_mode != Mode::sheet || m_save.isRunning() || !m_tokenLoaded)
        return false;
    return useOAuth() ? isSignedIn() : credentialsFilled();
}

void ZeltoDriveSettingsModel::test()
{
    if (!canTest())
        return;
    // Both values are fixed at the start, so the note and the folder result describe the settings
    // as they were when the test began, even if they are edited meanwhile.
    const bool oauth = useOAuth();
    const QString expanded = expandedPath();
    m_status = {Status::Kind::testing, QStringLiteral("Testing connection..."), {}};
    Q_EMIT changed();
    m_test.run([expanded] { return ZeltoDriveFolder::inspect(expanded); },
        [this, oauth](const ZeltoDriveFolder::Check &check) {
            // A missing folder that can be created passes too, since save() would create it; the
            // test itself creates nothing.
            if (check.usable())
                m_status = {Status::Kind::ready, ZeltoDriveFolder::describe(check), oauth ? oauthNote() : tokenNote()};
            else
                m_status = {Status::Kind::failed, ZeltoDriveFolder::describe(check), {}};
            Q_EMIT changed();
            Q_EMIT testFinished();
        });
}

void ZeltoDriveSettingsModel::save()
{
    if (!canSave())
        return;
    if (refuseUnusableToken()) {
        m_saveError = QStringLiteral("Not saved: the token is no usable token (%1).")
                          .arg(SendableKey::whyUnusable(m_token));
        Q_EMIT changed();
        return;
    }
    // Worker and completion use these copies. Text typed while the save runs stays a draft and is
    // not reported as stored.
    const QString username = m_username;
    const QString path = m_path;
    const QString token = m_token;
    const QString expanded = ZeltoDriveFolder::expand(path, m_deps.homeFolder);
    // An unreadable store is never overwritten with an empty field.
    const bool writeToken = m_storedToken ? *m_storedToken != token : !token.isEmpty();
    m_saveError.clear();
    const auto keychain = m_deps.keychain.held();
    m_save.run([keychain, expanded, writeToken, token]() -> std::optional<QString> {
            // The folder first: a refused folder leaves the token as it was.
            if (!expanded.isEmpty())
                if (std::optional<QString> why = ZeltoDriveFolder::create(expanded))
                    return why;
            // False when the store is known to hold this very text: with "abc" stored and "abc" in
            // the field no store call is made. With the stored value unknown, "abc" is written.
            if (writeToken)
                if (std::optional<QString> why = storeToken(*keychain, token))
                    return QStringLiteral("The token could not be stored in the secret store: ") + *why;
            return std::nullopt;
        },
        [this, username, path, token, writeToken](const std::optional<QString> &error) {
            if (error) {
                m_saveError = QStringLiteral("Not saved. ") + *error;
                m_deps.logger.log(QStringLiteral("ZeltoDrive settings not saved: ") + *error, LogLevel::error,
                                  LogCategory::ui);
                Q_EMIT changed();
                return;
            }
            // The preferences are written only after the worker has succeeded, so a refused folder
            // or a failed token write leaves the former user name and path in place. A tab model
            // on the same preferences picks up both through preferenceChanged().
            Preferences &prefs = m_deps.preferences;
            prefs.setValue(usernameKey(), username);
            prefs.setValue(pathKey(), path);
            if (writeToken) {
                m_storedToken = token;
                m_tokenProblem.clear();
                // A copy an earlier version left behind, kept only because moving it had failed.
                prefs.remove(tokenKey());
            }
            prefs.sync();
            m_deps.logger.log(QStringLiteral("ZeltoDrive settings saved"), LogLevel::info, LogCategory::ui);
            Q_EMIT changed();
            Q_EMIT saved();
        });
    // Emitted right after the start so that the view rereads isSaving() and canSave() while the
    // worker runs.
    Q_EMIT changed();
}

void ZeltoDriveSettingsModel::preferenceChanged(const QString &key)
{
    // Handled before the mode check and without a copy to update: useOAuth() reads this key itself
    // when a tab has no account service.
    if (key == kUsePersonalAccessToken) {
        Q_EMIT changed();
        return;
    }
    // A sheet ignores outside changes, which would otherwise overwrite the user's unsaved drafts.
    if (m_mode != Mode::tab)
        return;
    // The tab shows the store: another sheet, a Browse… or an import may have changed it.
    if (key == usernameKey() || key == pathKey()) {
        m_username = m_deps.preferences.stringValue(usernameKey());
        m_path = m_deps.preferences.stringValue(pathKey());
        Q_EMIT changed();
    }
}

#include "moc_ZeltoDriveSettingsModel.cpp"
