/*
 * Forwards saving, loading and deleting to the store built over the given secrets, passing the
 * same account each time so that the three act on one item.
 */
#include "KeychainManager.h"

#include "ApiKeyLookup.h"

KeychainManager::KeychainManager(SecretStore &secrets) : m_store(ToolKeychain::store(secrets)) {}

QString KeychainManager::account() const { return ToolKeychain::account(); }

KeychainResult<Done> KeychainManager::saveAPIKey(const QString &key) { return m_store.saveAPIKey(key, account()); }

KeychainResult<std::optional<QString>> KeychainManager::loadAPIKey() { return m_store.loadAPIKey(account()); }

KeychainResult<Done> KeychainManager::deleteAPIKey() { return m_store.deleteAPIKey(account()); }
