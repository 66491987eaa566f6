#include "KeychainService.h"

#include <Security/SecretStore.h>

QString KeychainError::description() const
{
    switch (kind) {
    case Kind::unhandledError:
        return message.isEmpty() ? QStringLiteral("The keyring could not be used.")
                                 : QStringLiteral("The keyring could not be used: ") + message;
    case Kind::itemNotFound: return QStringLiteral("No matching item was found in the keyring.");
    case Kind::duplicateItem: return QStringLiteral("The keyring already holds this item.");
    case Kind::unexpectedData: return QStringLiteral("The keyring item does not hold valid text.");
    }
    return {};
}

UnifiedKeychainManager KeychainService::applicationStore(SecretStore &secrets)
{
    // The label is what keyring managers list; it names the item, never its value.
    return UnifiedKeychainManager(secrets, service(), std::nullopt,
                                  [](const QString &account) { return QStringLiteral("ZeltoWorks: ") + account; });
}

KeychainError KeychainService::fromKit(const UnifiedKeychainManager::KeychainError &error)
{
    if (error.kind == UnifiedKeychainManager::KeychainError::Kind::dataConversionFailed)
        return KeychainError::of(KeychainError::Kind::unexpectedData);
    return KeychainError::unhandled(error.reason);
}

KeychainService::KeychainService(SecretStore &secrets)
    : m_store(applicationStore(secrets))
{
}

KeychainResult<Done> KeychainService::saveAPIKey(const QString &key)
{
    return saveItem(key.toUtf8(), account());
}

KeychainResult<QString> KeychainService::loadAPIKey()
{
    const auto loaded = m_store.loadAPIKey(account());
    if (!loaded)
        return fromKit(loaded.error());
    if (!loaded.value())
        return KeychainError::of(KeychainError::Kind::itemNotFound);
    return *loaded.value();
}

KeychainResult<Done> KeychainService::deleteAPIKey()
{
    return deleteItem(account());
}

bool KeychainService::hasAPIKey()
{
    return loadAPIKey().ok();
}

KeychainResult<Done> KeychainService::saveItem(const QByteArray &data, const QString &key)
{
    const auto saved = m_store.saveItem(data, key);
    if (!saved)
        return fromKit(saved.error());
    return Done{};
}

KeychainResult<std::optional<QByteArray>> KeychainService::loadItem(const QString &key)
{
    const auto loaded = m_store.loadItem(key);
    if (!loaded)
        return fromKit(loaded.error());
    return loaded.value();
}

KeychainResult<Done> KeychainService::deleteItem(const QString &key)
{
    const auto removed = m_store.deleteItem(key);
    if (!removed)
        return fromKit(removed.error());
    return Done{};
}

bool KeychainService::hasItem(const QString &key)
{
    const auto loaded = loadItem(key);
    return loaded.ok() && loaded.value().has_value();
}
