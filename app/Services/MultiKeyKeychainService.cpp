/*
 * Passes each call to the shared key store under the account named by the key type's raw value,
 * and converts the store's error to this class's own. Nothing is cached here, so every load asks
 * the store again.
 */
#include "MultiKeyKeychainService.h"
#include <Security/UnifiedKeychainManager.h>
#include <Security/SendableKey.h>

MultiKeyKeychainService::MultiKeyKeychainService(UnifiedKeychainManager &store) : m_store(store) {}

MultiKeyKeychainService::Result<Done> MultiKeyKeychainService::saveAPIKey(const QString &key, APIKeyType type)
{
    const KeychainResult<Done> saved = m_store.saveAPIKey(key, APIKeyAccounts::rawValue(type));
    if (!saved)
        return Error::from(saved.error());
    return Done{};
}

MultiKeyKeychainService::Result<QString> MultiKeyKeychainService::loadAPIKey(APIKeyType type)
{
    const KeychainResult<std::optional<QString>> loaded = m_store.loadAPIKey(APIKeyAccounts::rawValue(type));
    if (!loaded)
        return Error::from(loaded.error());
    // A missing item and a stored empty key both come out as "", so a caller cannot tell them
    // apart.
    return loaded.value().value_or(QString());
}

MultiKeyKeychainService::Result<Done> MultiKeyKeychainService::deleteAPIKey(APIKeyType type)
{
    const KeychainResult<Done> removed = m_store.deleteAPIKey(APIKeyAccounts::rawValue(type));
    if (!removed)
        return Error::from(removed.error());
    return Done{};
}

bool MultiKeyKeychainService::hasAPIKey(APIKeyType type)
{
    // A failed load answers false as well, so false does not prove that nothing is stored.
    const Result<QString> loaded = loadAPIKey(type);
    return loaded && SendableKey::from(loaded.value()).has_value();
}
