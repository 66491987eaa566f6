#include "MultiKeyKeychainService.h"

#include <Security/SecretStore.h>

QString MultiKeyKeychainService::rawValue(APIKeyType type)
{
    switch (type) {
    case APIKeyType::anthropic: return QStringLiteral("anthropicAPIKey");
    case APIKeyType::anthropicZelto: return QStringLiteral("anthropicZeltoAPIKey");
    case APIKeyType::openAI: return QStringLiteral("openAIAPIKey");
    case APIKeyType::grok: return QStringLiteral("grokAPIKey");
    }
    return {};
}

std::optional<MultiKeyKeychainService::APIKeyType> MultiKeyKeychainService::fromRawValue(const QString &raw)
{
    for (APIKeyType type : {APIKeyType::anthropic, APIKeyType::anthropicZelto, APIKeyType::openAI, APIKeyType::grok}) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

MultiKeyKeychainService::MultiKeyKeychainService(SecretStore &secrets)
    : m_store(KeychainService::applicationStore(secrets))
{
}

KeychainResult<Done> MultiKeyKeychainService::saveAPIKey(const QString &key, APIKeyType type)
{
    const auto saved = m_store.saveAPIKey(key, rawValue(type));
    if (!saved)
        return KeychainService::fromKit(saved.error());
    return Done{};
}

KeychainResult<QString> MultiKeyKeychainService::loadAPIKey(APIKeyType type)
{
    const auto loaded = m_store.loadAPIKey(rawValue(type));
    if (!loaded)
        return KeychainService::fromKit(loaded.error());
    return loaded.value().value_or(QString());
}

KeychainResult<Done> MultiKeyKeychainService::deleteAPIKey(APIKeyType type)
{
    const auto removed = m_store.deleteAPIKey(rawValue(type));
    if (!removed)
        return KeychainService::fromKit(removed.error());
    return Done{};
}

bool MultiKeyKeychainService::hasAPIKey(APIKeyType type)
{
    const auto loaded = loadAPIKey(type);
    return loaded.ok() && !loaded.value().isEmpty();
}
