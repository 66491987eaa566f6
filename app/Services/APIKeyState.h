#pragma once

#include <optional>

#include <Platform/Background.h>
#include <Security/APIKeyAccounts.h>
#include <Security/UnifiedKeychainManager.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class SendableKey;


/// Whether a key is stored, for every account of the application's key store: the one answer
/// the toolbar, the AI client, the settings, the console, the spec dialog, the chat window and
/// the terminal ask. Built once per application (AppServices::keyState).
///
/// It holds presence only, never a key: whoever sends a key reads its value from the store
/// itself. The store may block while the keyring asks to be unlocked, so every read runs on a
/// worker and every question is answered at once from what is known; an account nobody has
/// read yet is `unknown`, and asking about it starts its read. A save or a removal made through
/// the settings is recorded here as it succeeds, so every asker sees it at once; a read that
/// the store refused (a locked or missing keyring) is `unreadable`, which no asker takes for a
/// key. Main thread only.
class APIKeyState : public QObject {
    Q_OBJECT
public:
    enum class Presence {
        unknown,    ///< not read yet
        absent,     ///< no item, or an empty one: nothing that could be sent
        present,    ///< a non-empty key is stored
        unreadable, ///< the store refused the read, or the item is not text
    };
    Q_ENUM(Presence)

    /// Over `store` (not owned; must outlive this object), the application's key store.
    explicit APIKeyState(UnifiedKeychainManager &store, QObject *parent = nullptr);
    ~APIKeyState() override;

    /// What is known of `account` now, without blocking. An account never read starts its read
    /// here, and changed() follows once the answer is in.
    Presence presence(const QString &account);
    Presence presence(APIKeyType type) { return presence(APIKeyAccounts::rawValue(type)); }
    /// True only for a key known to be stored.
    bool has(const QString &account) { return presence(account) == Presence::present; }
    bool has(APIKeyType type) { return has(APIKeyAccounts::rawValue(type)); }

    /// Reads `account` again off the UI thread (the keyring may have changed behind our back).
    /// `done`, when given, gets the answer on `receiver`'s thread, never after `receiver` is gone,
    /// and also when a save or removal recorded meanwhile answered first.
    void refresh(const QString &account, QObject *receiver = nullptr, std::function<void(Presence)> done = {});

    /// A save or removal of `account`'s item went through: a usable `key` is present, text that
    /// is no key (or a removal) absent. A read of the account still on its way no longer applies.
    void recordStored(const QString &account, const QString &key);
    /// As above, for a key already judged (nullopt: removed).
    void recordStored(const QString &account, const std::optional<SendableKey> &key);
    void recordRemoved(const QString &account);
    /// What a component that read the item's value itself found (the AI client, the chat window,
    /// the terminal), so the owner needs no second read; `reason`, for an unreadable item, is the
    /// store's words for why. A read of its own still on its way no longer applies.
    void recordRead(const QString &account, Presence presence, const QString &reason = {});

    /// Why `account` could not be read, in the store's words ("… the keyring did not answer
    /// within 3 seconds", "… no keyring service is running"); empty unless it is `unreadable`.
    QString unreadableReason(const QString &account) const;

    /// How `store` answers for `account`, read on the caller's thread: for workers only.
    static Presence read(UnifiedKeychainManager &store, const QString &account);
    /// What a read of an item's text says of its presence, for a reader that keeps the text too.
    static Presence presenceOf(const KeychainResult<std::optional<QString>> &loaded);
    /// What such a read says of why the item is unreadable; empty when it was read.
    static QString reasonOf(const KeychainResult<std::optional<QString>> &loaded);

Q_SIGNALS:
    /// `account`'s presence changed from `before` to `presence`: a key appeared or went, or became
    /// known or unreadable (or unreadable for another reason, when the two are the same).
    void changed(const QString &account, APIKeyState::Presence presence, APIKeyState::Presence before);

private:
    struct Waiter {
        QPointer<QObject> receiver;
        bool hadReceiver = false;
        std::function<void(Presence)> done;
    };
    struct Reading {
        Presence presence = Presence::unknown;
        QString reason;
    };
    void startRead(const QString &account);
    void apply(const QString &account, Presence presence, const QString &reason);

    UnifiedKeychainManager &m_store;
    QHash<QString, Presence> m_known;
    QHash<QString, QString> m_reasons; ///< only for unreadable accounts
    std::map<QString, Background::Task> m_reads; ///< one per account: a newer read or a save voids it
    QHash<QString, QList<Waiter>> m_waiting;
};
