#include "KeychainService.h"

#include <Security/SecretStore.h>

#include <QStringDecoder>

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

KeychainService::KeychainService(SecretStore &secrets)
    : m_secrets(secrets)
{
}

KeychainService &KeychainService::shared()
{
    static KeychainService instance(SecretStore::system());
    return instance;
}

KeychainResult<Done> KeychainService::save(SecretStore &secrets, const QString &account, const QByteArray &data)
{
    // The label is what keyring managers list; it names the item, never its value.
    const SecretResult r = secrets.write(service(), account, data, QStringLiteral("ZeltoWorks: ") + account);
    if (!r.ok())
        return KeychainError::unhandled(r.error);
    return Done{};
}

KeychainResult<Done> KeychainService::remove(SecretStore &secrets, const QString &account)
{
    const SecretResult r = secrets.remove(service(), account);
    if (r.ok() || r.notFound())
        return Done{};
    return KeychainError::unhandled(r.error);
}

KeychainResult<std::optional<QString>> KeychainService::loadText(SecretStore &secrets, const QString &account)
{
    const SecretResult r = secrets.read(service(), account);
    if (r.notFound())
        return std::optional<QString>();
    if (!r.ok())
        return KeychainError::unhandled(r.error);
    // Keep a leading byte-order mark as stored: the key must come back exactly.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(r.value);
    if (decoder.hasError())
        return KeychainError::of(KeychainError::Kind::unexpectedData);
    return std::optional<QString>(std::move(text));
}

KeychainResult<Done> KeychainService::saveAPIKey(const QString &key)
{
    return save(m_secrets, account(), key.toUtf8());
}

KeychainResult<QString> KeychainService::loadAPIKey()
{
    const auto loaded = loadText(m_secrets, account());
    if (!loaded)
        return loaded.error();
    if (!loaded.value())
        return KeychainError::of(KeychainError::Kind::itemNotFound);
    return *loaded.value();
}

KeychainResult<Done> KeychainService::deleteAPIKey()
{
    return remove(m_secrets, account());
}

bool KeychainService::hasAPIKey()
{
    return loadAPIKey().ok();
}

KeychainResult<Done> KeychainService::saveItem(const QByteArray &data, const QString &key)
{
    return save(m_secrets, key, data);
}

KeychainResult<std::optional<QByteArray>> KeychainService::loadItem(const QString &key)
{
    const SecretResult r = m_secrets.read(service(), key);
    if (r.notFound())
        return std::optional<QByteArray>();
    if (!r.ok())
        return KeychainError::unhandled(r.error);
    return std::optional<QByteArray>(r.value);
}

KeychainResult<Done> KeychainService::deleteItem(const QString &key)
{
    return remove(m_secrets, key);
}

bool KeychainService::hasItem(const QString &key)
{
    const auto loaded = loadItem(key);
    return loaded.ok() && loaded.value().has_value();
}
