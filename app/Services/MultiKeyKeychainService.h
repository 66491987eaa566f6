#pragma once

#include "KeychainService.h"

#include <Security/APIKeyAccounts.h>

/// One API key per AI provider, each the item of the application's service whose account is the
/// key type's raw value (APIKeyAccounts): the same face over the one key store as
/// KeychainService, with its error. A missing key loads as "" rather than failing.
class MultiKeyKeychainService {
public:
    using APIKeyType = ::APIKeyType;
    using Error = KeychainService::Error;
    template <typename T>
    using Result = KeychainService::Result<T>;

    /// Over `store` (not owned; must outlive this object), the application's store.
    explicit MultiKeyKeychainService(UnifiedKeychainManager &store);

    static QString service() { return KeychainService::service(); }

    /// Stores `key` as UTF-8 (also when empty), replacing the previous one in place.
    Result<Done> saveAPIKey(const QString &key, APIKeyType type);
    /// The stored key; "" when no item exists; unexpectedData when it is not UTF-8.
    Result<QString> loadAPIKey(APIKeyType type);
    /// Removes the key; a missing item is success.
    Result<Done> deleteAPIKey(APIKeyType type);
    /// True when a key loads without error and is one the application can send
    /// (SendableKey).
    bool hasAPIKey(APIKeyType type);

private:
    UnifiedKeychainManager &m_store;
};
