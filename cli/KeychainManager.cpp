#include "KeychainManager.h"

#include "Security/SecretStore.h"
#include "ToolError.h"

#include <QStringDecoder>

KeychainManager::KeychainManager(SecretStore &store, QString service, QString account)
    : m_store(store), m_service(std::move(service)), m_account(std::move(account))
{
}

void KeychainManager::saveAPIKey(const QString &key)
{
    const SecretResult result = m_store.write(m_service, m_account, key.toUtf8(),
                                              QStringLiteral("Anthropic API key for the zelto command-line tool"));
    if (!result.ok())
        throw ToolError(QStringLiteral("Failed to save API key to keychain: ") + result.error);
}

std::optional<QString> KeychainManager::loadAPIKey()
{
    const SecretResult result = m_store.read(m_service, m_account);
    if (result.notFound())
        return std::nullopt;
    if (!result.ok())
        throw ToolError(QStringLiteral("Failed to load API key from keychain: ") + result.error);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder(result.value);
    if (decoder.hasError())
        throw ToolError(QStringLiteral("Invalid data in keychain"));
    return key;
}
