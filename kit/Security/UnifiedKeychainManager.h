#pragma once

#include <Platform/Expected.h>
#include <Platform/Holders.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class SecretStore;

/// Generic passwords of one keyring service: the one place where both programs turn
/// "save this key" into a secret-store call and a store failure into a sentence.
///
/// Stateless apart from its names: every call goes to the store, nothing is cached.
/// Synchronous on the caller's thread; a desktop keyring may block while it asks the user
/// to unlock it, so callers on the UI thread hand the call to a worker.
/// Saving updates the item in place (or adds it), so a failing save keeps the old value.
/// Nothing here logs, and no error text ever holds a stored value.
class UnifiedKeychainManager {
public:
    struct KeychainError {
        /// refusedValue: a save of text that is no key or token (SendableKey's rule); the
        /// reason is SendableKey::whyUnusable's, and the keyring was not touched.
        enum class Kind { saveFailed, loadFailed, deleteFailed, dataConversionFailed, refusedValue };
        Kind kind = Kind::loadFailed;
        QString reason; ///< the secret store's own words, for the three store failures
        /// The store did not answer within its wait: a save or removal may still be carried
        /// out, and only reading the item back tells.
        bool unanswered = false;

        /// The sentence the application's alerts and status lines show, naming the keyring
        /// rather than the call: "The keyring could not be used: " + reason (a full stop
        /// instead when the store gave none) for the three store failures, "The keyring item
        /// does not hold valid text." for dataConversionFailed, "This is no usable key or token
        /// (" + reason + "): nothing was stored or removed." for refusedValue.
        QString description() const;
        /// The sentence naming the call that failed, which the GitHub sign-in's messages use:
        /// "Failed to save to keychain: " + reason, and so on; "Failed to convert data".
        QString callDescription() const;
        bool operator==(const KeychainError &) const = default;
    };
    template <typename T>
    using Result = Expected<T, KeychainError>;

    /// What keyring managers list for an item of `account`; it names, never shows, the secret.
    using ItemLabel = std::function<QString(const QString &account)>;

    /// A store for `service` over `secrets` (not owned; must outlive this object). Builds
    /// nothing and touches no item. Without `label`, items get the store's default label.
    /// `onWaitForWork` (for tests) is called on the destroying thread when this store has to
    /// wait for work that holds it (held()).
    UnifiedKeychainManager(SecretStore &secrets, QString service, std::optional<QString> accessGroup = std::nullopt,
                           ItemLabel label = {}, std::function<void()> onWaitForWork = {});
    /// The desktop application's store: its service (KeychainServiceIdentifiers::application()),
    /// items labelled "ZeltoWorks: " + account. Its API keys' accounts are in APIKeyAccounts.h.
    static UnifiedKeychainManager application(SecretStore &secrets);

    const QString &service() const { return m_service; }
    /// Recorded only: a Secret Service has no access groups (see KeychainServiceIdentifiers).
    const std::optional<QString> &accessGroup() const { return m_accessGroup; }

    /// Writes `data` as the item of `key`, replacing its value or creating it. Only a key or token
    /// is stored: `data` must be UTF-8 text SendableKey takes (one line end at its end dropped);
    /// anything else (empty, blank, a line break inside) is refusedValue, and the item, whatever
    /// it holds, stays as it was. Removing an item is deleteItem()'s alone.
    Result<Done> saveItem(const QByteArray &data, const QString &key);
    /// The item's bytes unchanged; nullopt when there is no item.
    Result<std::optional<QByteArray>> loadItem(const QString &key);
    /// Removes the item; a missing item is success.
    Result<Done> deleteItem(const QString &key);

    /// saveItem() of the key's UTF-8 bytes.
    Result<Done> saveAPIKey(const QString &key, const QString &account);
    /// The item as text, exactly as stored (an empty key, a leading byte-order mark);
    /// nullopt when there is no item; dataConversionFailed when it is not UTF-8.
    Result<std::optional<QString>> loadAPIKey(const QString &account);
    Result<Done> deleteAPIKey(const QString &account);
    /// True when an item of text is stored, an empty one included; any failure counts as absent.
    /// Keeps that documented answer: it says whether an item exists, not whether there is a key
    /// to send, which only SendableKey decides. Nothing in either program asks it.
    bool hasAPIKey(const QString &account);

    /// Conveniences that report nothing: a failed save or delete is dropped, a failed or
    /// undecodable load answers nullopt.
    void setString(const QString &value, const QString &key);
    std::optional<QString> getString(const QString &key);
    void deleteString(const QString &key);

    /// Moves the item of `account` from the service `oldService` into this one: nothing
    /// to do without an old item; the old item is removed only once the copy is saved.
    Result<Done> migrateAPIKey(const QString &oldService, const QString &account);

    /// This store for work on the pool: the store waits, when it goes, until such work let go
    /// of it, so a keyring call never runs on a store (or the secret store under it) that went.
    Background::Held<UnifiedKeychainManager> held() { return {*this, m_holders.hold()}; }

private:
    SecretStore &m_secrets;
    QString m_service;
    std::optional<QString> m_accessGroup;
    ItemLabel m_label;
    // Last, so it is destroyed first: the wait comes before anything the work uses goes.
    Background::Holders m_holders;
};

/// The one key-store error of both programs, and the outcome of a key-store call.
using KeychainError = UnifiedKeychainManager::KeychainError;
template <typename T>
using KeychainResult = UnifiedKeychainManager::Result<T>;
