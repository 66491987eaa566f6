#pragma once

#include "Expected.h"

#include <Security/KeychainServiceIdentifiers.h>
#include <Security/UnifiedKeychainManager.h>

#include <QByteArray>
#include <QString>
#include <optional>

class SecretStore;

/// Why a key-store call failed. Never carries the secret itself.
struct KeychainError {
    enum class Kind {
        unhandledError, ///< the secret store refused or is unavailable; `message` says why
        itemNotFound,   ///< loadAPIKey() found no item
        duplicateItem,  ///< kept for completeness; never produced
        unexpectedData, ///< an item exists but is not valid UTF-8 text where text is expected
    };
    Kind kind = Kind::unhandledError;
    QString message; ///< the store's own text, for unhandledError

    static KeychainError unhandled(QString message) { return {Kind::unhandledError, std::move(message)}; }
    static KeychainError of(Kind kind) { return {kind, {}}; }

    /// A sentence for an alert or a log line.
    QString description() const;
    bool operator==(const KeychainError &) const = default;
};

template <typename T>
using KeychainResult = Expected<T, KeychainError>;

/// The application's Anthropic API key and named secrets (such as the GitHub token), kept as
/// generic passwords of the application's keyring service through the kit's key store, which
/// the command-line tool and the GitHub account service use too.
/// Stateless: every call goes to the store; nothing is cached. Synchronous, caller's thread.
/// Saving replaces an item in place, so a failing save keeps the previous value.
/// Nothing here logs.
class KeychainService {
public:
    /// A store over `secrets` (not owned; must outlive this object).
    explicit KeychainService(SecretStore &secrets);

    static QString service() { return KeychainServiceIdentifiers::application(); }
    static QString account() { return QStringLiteral("anthropicAPIKey"); }

    /// Stores `key` as UTF-8 under "anthropicAPIKey" (also when empty).
    KeychainResult<Done> saveAPIKey(const QString &key);
    /// The stored key, possibly empty; itemNotFound when none was saved.
    KeychainResult<QString> loadAPIKey();
    /// Removes the key; a missing item is success.
    KeychainResult<Done> deleteAPIKey();
    /// True when loadAPIKey() succeeds, even with an empty key.
    bool hasAPIKey();

    /// Stores `data` under the account `key`.
    KeychainResult<Done> saveItem(const QByteArray &data, const QString &key);
    /// The stored bytes unchanged, or nullopt when no item exists.
    KeychainResult<std::optional<QByteArray>> loadItem(const QString &key);
    /// Removes the item; a missing item is success.
    KeychainResult<Done> deleteItem(const QString &key);
    /// True when loadItem() returns data, even empty data.
    bool hasItem(const QString &key);

    /// The kit's store on the application's service, as both application stores use it.
    static UnifiedKeychainManager applicationStore(SecretStore &secrets);
    /// The kit store's failure in the application's terms.
    static KeychainError fromKit(const UnifiedKeychainManager::KeychainError &error);

private:
    UnifiedKeychainManager m_store;
};
