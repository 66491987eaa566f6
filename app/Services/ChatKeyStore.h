#pragma once

#include <Platform/Background.h>

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class APIKeyState;
class Preferences;
class UnifiedKeychainManager;

/// The chat window's own Anthropic API key, kept in the keyring under the application's service.
///
/// An earlier version kept it as the plain preference "ZeltoCilAPIKey": the first load finds it
/// there, moves it into the keyring and removes the preference once the keyring holds it.
///
/// Without a key of its own, the window uses the Anthropic key of the settings sheet: the one the
/// CLI Tools tab keeps for the command-line tool, else the application's (Claude AI tab).
///
/// The keyring may block while it asks the user to unlock it, so both calls run on a worker and
/// answer on this object's thread; an answer that arrives after the object is gone is dropped.
/// Preferences are touched on this object's thread only. What each read finds, and each save,
/// is told to the application's key presence (APIKeyState) when there is one.
class ChatKeyStore : public QObject {
public:
    /// `keychain` (the application store), `prefs` and `keyState` (may be null) must outlive the object.
    ChatKeyStore(UnifiedKeychainManager &keychain, Preferences &prefs, APIKeyState *keyState = nullptr,
                 QObject *parent = nullptr);

    /// The keyring account of the key.
    static QString account() { return QStringLiteral("zeltoCliAPIKey"); }
    /// Where an earlier version kept the key in the clear.
    static QString legacyPreferenceKey() { return QStringLiteral("ZeltoCilAPIKey"); }

    /// A keyring item the key may come from, and where the user enters it.
    struct Source {
        QString account;
        QString title; ///< "Settings ▸ CLI Tools"
    };
    /// Where the key is looked for, in order: the window's own, then the settings sheet's two.
    static QList<Source> sources();

    struct Loaded {
        QString key;                    ///< "" when none is stored
        QString source;                 ///< the title of the source the key came from; "" with no key
        std::optional<QString> problem; ///< why a key could not be read or moved
    };
    /// Reads the key (moving a plain preference into the keyring first), falling back to the
    /// settings sheet's keys when the window has none. `done` gets nullopt instead when a save()
    /// answered while the read was on its way: the saved key is newer than what it found, and
    /// the key presence is not told either. A later load() voids an earlier one the same way.
    void load(std::function<void(const std::optional<Loaded> &)> done);
    /// Reads the key the command-line tool runs with outside the chat: the settings sheet's, in
    /// the order of sources() (the chat window's own key stays the window's). `done` runs on
    /// `receiver`'s thread, never after `receiver` is gone.
    static void loadToolKey(UnifiedKeychainManager &keychain, APIKeyState *keyState, QObject *receiver,
                            std::function<void(const Loaded &)> done);
    /// Stores `key`; an empty `key` removes the window's own. `done` gets the reason when the
    /// store refused it (text that is no key) or the keyring failed.
    void save(const QString &key, std::function<void(const std::optional<QString> &error)> done);

private:
    UnifiedKeychainManager &m_keychain;
    Preferences &m_prefs;
    APIKeyState *m_keyState;
    Background::Task m_read{this}; ///< the read of the window's key; a save that went through voids it
};
