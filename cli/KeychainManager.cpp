#include "KeychainManager.h"

#include "ToolError.h"

KeychainManager::KeychainManager(SecretStore &store, QString service, QString account)
    : m_store(store, std::move(service), std::nullopt,
              [](const QString &) { return QStringLiteral("Anthropic API key for the zelto command-line tool"); })
    , m_account(std::move(account))
{
}

void KeychainManager::saveAPIKey(const QString &key)
{
    const auto saved = m_store.saveAPIKey(key, m_account);
    if (!saved)
        throw ToolError(QStringLiteral("Failed to save API key to keychain: ") + saved.error().reason);
}

std::optional<QString> KeychainManager::loadAPIKey()
{
    const auto loaded = m_store.loadAPIKey(m_account);
    if (loaded)
        return loaded.value();
    if (loaded.error().kind == UnifiedKeychainManager::KeychainError::Kind::dataConversionFailed)
        throw ToolError(QStringLiteral("Invalid data in keychain"));
    throw ToolError(QStringLiteral("Failed to load API key from keychain: ") + loaded.error().reason);
}
