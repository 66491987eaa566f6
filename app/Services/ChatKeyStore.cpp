#include "ChatKeyStore.h"

#include "APIKeyState.h"
#include "Preferences.h"

#include <Security/APIKeyAccounts.h>
#include <Security/UnifiedKeychainManager.h>
#include <Security/SendableKey.h>

namespace {

struct Found {
    std::optional<QString> key; ///< nullopt: no item, or an empty one
    std::optional<QString> problem;
    APIKeyState::Presence presence = APIKeyState::Presence::absent;
    QString reason; ///< why it is unreadable, in the store's words
};

/// What a read found of one item, for the key presence.
struct Seen {
    QString account;
    APIKeyState::Presence presence = APIKeyState::Presence::absent;
    QString reason;
};

/// A read's answer, and what it found of each item it looked at (for the key presence).
struct ChatKeyRead {
    ChatKeyStore::Loaded loaded;
    QList<Seen> seen;
    bool moved = false;
};

void tellKeyPresence(APIKeyState *keyState, const QList<Seen> &seen)
{
    if (!keyState)
        return;
    for (const Seen &item : seen)
        keyState->recordRead(item.account, item.presence, item.reason);
}

// One keyring item read as the key, by the key presence's rule: an empty item is none.
Found readKey(UnifiedKeychainManager &keychain, const QString &account, const QString &what)
{
    const KeychainResult<std::optional<QString>> loaded = keychain.loadAPIKey(account);
    Found found;
    found.presence = APIKeyState::presenceOf(loaded);
    found.reason = APIKeyState::reasonOf(loaded);
    if (loaded) {
        if (const std::optional<SendableKey> key = SendableKey::from(loaded.value()))
            found.key = key->text();
    }
    else if (loaded.error().kind == KeychainError::Kind::dataConversionFailed)
        found.problem = QStringLiteral("%1 in the keyring is not valid text.").arg(what);
    else
        found.problem = QStringLiteral("%1 could not be read from the keyring. ").arg(what) + found.reason;
    return found;
}

// The first of `sources` that holds a key, and the first problem met on the way. `ownFirst`:
// the first source is the chat window's own key.
ChatKeyRead firstStoredKey(UnifiedKeychainManager &keychain, const QList<ChatKeyStore::Source> &sources, bool ownFirst)
{
    ChatKeyRead read;
    ChatKeyStore::Loaded &loaded = read.loaded;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Found found = readKey(keychain, sources.at(i).account,
                                    i == 0 && ownFirst ? QStringLiteral("The chat key")
                                                       : QStringLiteral("The key of %1").arg(sources.at(i).title));
        read.seen.append({sources.at(i).account, found.presence, found.reason});
        if (found.problem && !loaded.problem)
            loaded.problem = found.problem;
        if (found.key) {
            loaded.key = *found.key;
            loaded.source = sources.at(i).title;
            break;
        }
    }
    return read;
}

} // namespace

ChatKeyStore::ChatKeyStore(UnifiedKeychainManager &keychain, Preferences &prefs, APIKeyState *keyState,
                           QObject *parent)
    : QObject(parent), m_keychain(keychain), m_prefs(prefs), m_keyState(keyState)
{
}

QList<ChatKeyStore::Source> ChatKeyStore::sources()
{
    return {{account(), QStringLiteral("this window's settings")},
            {APIKeyAccounts::rawValue(APIKeyType::anthropicZelto), QStringLiteral("Settings \u25b8 CLI Tools")},
            {APIKeyAccounts::rawValue(APIKeyType::anthropic), QStringLiteral("Settings \u25b8 Claude AI")}};
}

void ChatKeyStore::load(std::function<void(const std::optional<Loaded> &)> done)
{
    const QString legacyKey = legacyPreferenceKey();
    const std::optional<QString> legacy =
        m_prefs.contains(legacyKey) ? std::optional<QString>(m_prefs.stringValue(legacyKey)) : std::nullopt;
    m_read.run([keychain = m_keychain.held(), legacy] {
            ChatKeyRead result;
            if (legacy) {
                result.loaded.key = *legacy;
                result.loaded.source = sources().first().title;
                const auto saved = keychain->saveItem(legacy->toUtf8(), account());
                result.moved = saved.ok();
                if (result.moved)
                    result.seen.append({account(),
                                        SendableKey::from(*legacy) ? APIKeyState::Presence::present
                                                                                     : APIKeyState::Presence::absent,
                                        {}});
                if (!saved)
                    result.loaded.problem = QStringLiteral("The chat key is still in the preferences: it could not be "
                                                           "moved into the keyring. ")
                                            + saved.error().description();
                return result;
            }
            // The window's own key first; without one, the Anthropic keys the settings sheet keeps,
            // so a key entered there is the one the chat uses too.
            return firstStoredKey(*keychain, sources(), true);
        },
        [this, done](const ChatKeyRead &result) {
            tellKeyPresence(m_keyState, result.seen);
            // Removed only now that the keyring holds the key, so a failed move loses nothing.
            if (result.moved)
                m_prefs.remove(legacyPreferenceKey());
            done(result.loaded);
        },
        [this, done](const ChatKeyRead &result) {
            // A save answered meanwhile: what this read found is older than the saved key, and
            // is told to nobody. A key it moved out of the preferences is in the keyring all the
            // same (or was replaced there by the save).
            if (result.moved)
                m_prefs.remove(legacyPreferenceKey());
            done(std::nullopt);
        });
}

void ChatKeyStore::loadToolKey(UnifiedKeychainManager &keychain, APIKeyState *keyState, QObject *receiver,
                               std::function<void(const Loaded &)> done)
{
    // The key presence lives as long as the application; the receiver may go first.
    Background::run(
        receiver, [keychain = keychain.held()] { return firstStoredKey(*keychain, sources().mid(1), false); },
        [keyState, done = std::move(done)](const ChatKeyRead &read) {
            tellKeyPresence(keyState, read.seen);
            done(read.loaded);
        });
}

void ChatKeyStore::save(const QString &key, std::function<void(const std::optional<QString> &error)> done)
{
    Background::run(
        this,
        [keychain = m_keychain.held(), key]() -> std::optional<QString> {
            // An emptied field is how the window gives up a key of its own; anything else is
            // stored by the store's rule, which refuses a blank or a line break.
            const auto saved = key.isEmpty() ? keychain->deleteItem(account()) : keychain->saveItem(key.toUtf8(), account());
            if (saved)
                return std::nullopt;
            return QStringLiteral("The chat key could not be saved in the keyring. ") + saved.error().description();
        },
        [this, key, done = std::move(done)](const std::optional<QString> &error) {
            if (!error) {
                // The saved key is newer than whatever a read still on its way found.
                m_read.cancel();
                if (m_keyState)
                    m_keyState->recordStored(account(), key);
            }
            done(error);
        });
}
