#pragma once

#include <Platform/Expected.h>
#include <Security/UnifiedKeychainManager.h>

#include <QString>
#include <optional>

class SecretStore;

/// The tool's own keyring item (ToolKeychain's service and account in ApiKeyLookup.h), holding
/// the Anthropic API key as UTF-8, through the kit's key store: the face the key lookup uses.
/// Its failures are the store's KeychainError: saveFailed, loadFailed, deleteFailed, and
/// dataConversionFailed for an item that is not text. Synchronous, caller's thread.
class KeychainManager {
public:
    /// The tool's item in `secrets` (not owned; must outlive this object).
    explicit KeychainManager(SecretStore &secrets);

    QString service() const { return m_store.service(); }
    QString account() const;

    /// Stores the key, replacing the item's data when it exists and creating it otherwise.
    KeychainResult<Done> saveAPIKey(const QString &key);
    /// The stored key, exactly as saved; nullopt when there is no item.
    KeychainResult<std::optional<QString>> loadAPIKey();
    /// Removes the item; a missing item is success. Nothing in the tool removes its key.
    KeychainResult<Done> deleteAPIKey();

private:
    UnifiedKeychainManager m_store;
};
