#pragma once

#include <Security/UnifiedKeychainManager.h>

#include <QString>
#include <optional>

/// The tool's own keychain item (Secret Service attributes service
/// "com.zeltoworks.zelto-cil", account "anthropic-api-key") holding the Anthropic API key as
/// UTF-8, through the kit's key store. The desktop application keeps its keys elsewhere; the
/// tool reads only this item.
class KeychainManager {
public:
    static constexpr const char *defaultService = "com.zeltoworks.zelto-cil";
    static constexpr const char *defaultAccount = "anthropic-api-key";

    explicit KeychainManager(SecretStore &store, QString service = QLatin1String(defaultService),
                             QString account = QLatin1String(defaultAccount));

    /// Stores the key, replacing the item's data when it exists. Throws ToolError
    /// ("Failed to save API key to keychain: " + the store's reason).
    void saveAPIKey(const QString &key);

    /// The stored key, or nothing when there is no item. Throws ToolError when the store
    /// fails or the item's data is not UTF-8 ("Invalid data in keychain").
    std::optional<QString> loadAPIKey();

private:
    UnifiedKeychainManager m_store;
    QString m_account;
};
