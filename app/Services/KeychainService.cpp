/*
 * Passes each call to the shared UnifiedKeychainManager and rewrites its failures as this class's
 * Error. Saves, deletes and loadItem() go through sortedOutcome(), which hands on a success value
 * as it is; loadAPIKey() instead turns an absent item into an itemNotFound error. hasAPIKey() and
 * hasItem() are built on the loads, so they fetch the item to answer.
 */
#include "KeychainService.h"

#include <Security/APIKeyAccounts.h>
#include <Security/KeychainServiceIdentifiers.h>

QString KeychainService::Error::description() const
{
    switch (kind) {
    case Kind::itemNotFound: return QStringLiteral("No key is stored in the keyring.");
    case Kind::duplicateItem: return QStringLiteral("The keyring already holds this item.");
    case Kind::unhandledError:
    // Error::from() fills `store` for these two kinds, so the store's own sentence is available.
    case Kind::unexpectedData: return store.description();
    }
    return {};
}

KeychainService::Error KeychainService::Error::from(const KeychainError &error)
{
    const Kind kind = error.kind == KeychainError::Kind::dataConversionFailed ? Kind::unexpectedData : Kind::unhandledError;
    return Error{kind, error};
}

KeychainService::KeychainService(UnifiedKeychainManager &store) : m_store(store) {}

QString KeychainService::service() { return KeychainServiceIdentifiers::application(); }

QString KeychainService::account() { return APIKeyAccounts::rawValue(APIKeyType::anthropic); }

namespace {

// The store's outcome with its failure sorted into the application stores' kinds.
template <typename T>
KeychainService::Result<T> sortedOutcome(const KeychainResult<T> &result)
{
    // An empty optional counts as success here, so loadItem() reports a missing item as nullopt,
    // not as an error.
    if (!result)
        return KeychainService::Error::from(result.error());
    return result.value();
}

} // namespace

KeychainService::Result<Done> KeychainService::saveAPIKey(const QString &key)
{
    return sortedOutcome(m_store.saveAPIKey(key, account()));
}

KeychainService::Result<QString> KeychainService::loadAPIKey()
{
    // Three outcomes are told apart: a store failure, no item, and a value, which may be an empty
    // string.
    const KeychainResult<std::optional<QString>> loaded = m_store.loadAPIKey(account());
    if (!loaded)
        return Error::from(loaded.error());
    if (!loaded.value())
        return Error{Error::Kind::itemNotFound, {}};
    return *loaded.value();
}

KeychainService::Result<Done> KeychainService::deleteAPIKey() { return sortedOutcome(m_store.deleteAPIKey(account())); }

// False also when the store fails, so it does not prove that no key exists.
bool KeychainService::hasAPIKey() { return loadAPIKey().ok(); }

KeychainService::Result<Done> KeychainService::saveItem(const QByteArray &data, const QString &key)
{
    return sortedOutcome(m_store.saveItem(data, key));
}

KeychainService::Result<std::optional<QByteArray>> KeychainService::loadItem(const QString &key)
{
    return sortedOutcome(m_store.loadItem(key));
}

KeychainService::Result<Done> KeychainService::deleteItem(const QString &key) { return sortedOutcome(m_store.deleteItem(key)); }

bool KeychainService::hasItem(const QString &key)
{
    // Testing `loaded` first keeps value() from being called on a failure; a failed load answers
    // false, like a missing item.
    const Result<std::optional<QByteArray>> loaded = loadItem(key);
    return loaded && loaded.value().has_value();
}
