#pragma once

#include <Platform/Expected.h>
#include <Security/UnifiedKeychainManager.h>

#include <QByteArray>
#include <QString>
#include <optional>

/// The application's Anthropic API key ("anthropicAPIKey") and its named items (such as the
/// GitHub token), as the AI features name them: a face over the application's one key store
/// (UnifiedKeychainManager::application()), under its service. No state of its own and no
/// cache: every call is one store call, synchronous on the caller's thread (a locked keyring
/// may hold it while it asks to be unlocked). A save replaces the item in place, so a failing
/// save keeps the old value. Nothing here logs, and no error text holds a stored value.
class KeychainService {
public:
    /// A failure of the application's key stores (this one and MultiKeyKeychainService), by
    /// the kinds they name; what the store itself said stays in `store`.
    struct Error {
        enum class Kind {
            unhandledError, ///< the store refused or is unavailable (`store` says why)
            itemNotFound,   ///< loadAPIKey() found no item
            duplicateItem,  ///< never produced: a save replaces an existing item
            unexpectedData, ///< an item exists but is not UTF-8 text where text is expected
        };
        Kind kind = Kind::unhandledError;
        KeychainError store; ///< the store's error, for unhandledError and unexpectedData

        /// The sentence alerts show: the store's own (KeychainError::description()), or for
        /// itemNotFound "No key is stored in the keyring.", for duplicateItem "The keyring
        /// already holds this item."
        QString description() const;
        /// The kind of a store failure: dataConversionFailed is unexpectedData, the rest unhandledError.
        static Error from(const KeychainError &error);
        bool operator==(const Error &) const = default;
    };
    template <typename T>
    using Result = Expected<T, Error>;

    /// Over `store` (not owned; must outlive this object), the application's store.
    explicit KeychainService(UnifiedKeychainManager &store);

    /// "com.northmeadow.ZeltoWorks" (KeychainServiceIdentifiers::application()).
    static QString service();
    /// "anthropicAPIKey": the same item as MultiKeyKeychainService's APIKeyType::anthropic.
    static QString account();

    /// Stores `key` as UTF-8 (also when empty).
    Result<Done> saveAPIKey(const QString &key);
    /// The stored key, possibly empty; itemNotFound when none was saved.
    Result<QString> loadAPIKey();
    /// Removes the key; a missing item is success.
    Result<Done> deleteAPIKey();
    /// True when loadAPIKey() succeeds, even with an empty key: kept with that documented
    /// answer, it says whether an item exists; whether it is a key to send is decided only by
    /// SendableKey.
    bool hasAPIKey();

    /// Stores `data` under the account `key`.
    Result<Done> saveItem(const QByteArray &data, const QString &key);
    /// The stored bytes unchanged (no text decoding); nullopt when no item exists.
    Result<std::optional<QByteArray>> loadItem(const QString &key);
    /// Removes the item; a missing item is success.
    Result<Done> deleteItem(const QString &key);
    /// True when loadItem() returns data, even empty data.
    bool hasItem(const QString &key);

private:
    UnifiedKeychainManager &m_store;
};
