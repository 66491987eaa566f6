/*
 * Moves keys between callers and a secret store under one service name, turning the store's
 * results into values or KeychainErrors. Saves pass through saveItem(), which lets SendableKey
 * judge the text before the store is called; text reads pass through loadAPIKey(), which decodes
 * the bytes loadItem() fetched. A missing item is no error: loads give an empty optional and
 * deletes succeed. The string conveniences drop the errors, and migrateAPIKey() pairs this manager
 * with a temporary one for the old service.
 */
#include "UnifiedKeychainManager.h"

#include "KeychainServiceIdentifiers.h"
#include "SecretStore.h"
#include "SendableKey.h"

#include <QStringDecoder>

using KeychainError = UnifiedKeychainManager::KeychainError;

QString KeychainError::description() const
{
    switch (kind) {
    case Kind::saveFailed:
    case Kind::loadFailed:
    case Kind::deleteFailed:
        return reason.isEmpty() ? QStringLiteral("The keyring could not be used.")
                                : QStringLiteral("The keyring could not be used: ") + reason;
    case Kind::dataConversionFailed: return QStringLiteral("The keyring item does not hold valid text.");
    // For "abc\ndef" the reason is "it holds a line break", and it lands inside the brackets.
    case Kind::refusedValue:
        return QStringLiteral("This is no usable key or token (%1): nothing was stored or removed.").arg(reason);
    }
    return {};
}

QString KeychainError::callDescription() const
{
    switch (kind) {
    case Kind::saveFailed: return QStringLiteral("Failed to save to keychain: ") + reason;
    case Kind::loadFailed: return QStringLiteral("Failed to load from keychain: ") + reason;
    case Kind::deleteFailed: return QStringLiteral("Failed to delete from keychain: ") + reason;
    case Kind::dataConversionFailed: return QStringLiteral("Failed to convert data");
    case Kind::refusedValue: return QStringLiteral("Refused to save to keychain: ") + reason;
    }
    return {};
}

namespace {

KeychainError failed(KeychainError::Kind kind, const QString &reason)
{
    return {kind, reason};
}

// Keeps a leading byte-order mark as a character: a key must come back exactly as saved.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of being held
    // back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    // Decoding happens in the conversion to QString above, so the error flag means nothing before
    // it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

UnifiedKeychainManager::UnifiedKeychainManager(SecretStore &secrets, QString service,
                                               std::optional<QString> accessGroup, ItemLabel label,
                                               std::function<void()> onWaitForWork)
    : m_secrets(secrets)
    , m_service(std::move(service))
    , m_accessGroup(std::move(accessGroup))
    , m_label(std::move(label))
    , m_holders(std::move(onWaitForWork))
{
}

UnifiedKeychainManager UnifiedKeychainManager::application(SecretStore &secrets)
{
    // The label is what keyring managers list; it names the item, never its value.
    return UnifiedKeychainManager(secrets, KeychainServiceIdentifiers::application(), std::nullopt,
                                  [](const QString &account) { return QStringLiteral("ZeltoWorks: ") + account; });
}

UnifiedKeychainManager::Result<Done> UnifiedKeychainManager::saveItem(const QByteArray &data, const QString &key)
{
    // Every writer comes here, so none of them can put a blank or a line break in place of a key
    // or token that works: the one rule of what is a key decides, before the keyring is touched.
    const std::optional<QString> text = decodeUtf8(data);
    if (!text)
        return KeychainError{KeychainError::Kind::refusedValue, QStringLiteral("it is not valid text")};
    const std::optional<SendableKey> value = SendableKey::from(*text);
    if (!value)
        return KeychainError{KeychainError::Kind::refusedValue, SendableKey::whyUnusable(*text)};
    // Writes the checked text rather than `data`: "abc\n" is stored as "abc". An empty label
    // leaves the choice of label to the store.
    const SecretResult r =
        m_secrets.write(m_service, key, value->text().toUtf8(), m_label ? m_label(key) : QString());
    if (!r.ok())
        return KeychainError{KeychainError::Kind::saveFailed, r.error, r.unanswered};
    return Done{};
}

UnifiedKeychainManager::Result<std::optional<QByteArray>> UnifiedKeychainManager::loadItem(const QString &key)
{
    SecretResult r = m_secrets.read(m_service, key);
    // Must come before the ok() test: a missing item is not ok() either and would be reported as
    // loadFailed.
    if (r.notFound())
        return std::optional<QByteArray>();
    if (!r.ok())
        return failed(KeychainError::Kind::loadFailed, r.error);
    return std::optional<QByteArray>(std::move(r.value));
}

UnifiedKeychainManager::Result<Done> UnifiedKeychainManager::deleteItem(const QString &key)
{
    const SecretResult r = m_secrets.remove(m_service, key);
    // A missing item counts as deleted, so repeating a delete is harmless. The unanswered flag is
    // passed on below because a late removal may still happen.
    if (r.ok() || r.notFound())
        return Done{};
    return KeychainError{KeychainError::Kind::deleteFailed, r.error, r.unanswered};
}

UnifiedKeychainManager::Result<Done> UnifiedKeychainManager::saveAPIKey(const QString &key, const QString &account)
{
    return saveItem(key.toUtf8(), account);
}

UnifiedKeychainManager::Result<std::optional<QString>> UnifiedKeychainManager::loadAPIKey(const QString &account)
{
    const auto loaded = loadItem(account);
    if (!loaded)
        return loaded.error();
    // Two levels: the outer result says whether the read worked, the inner optional whether an
    // item exists.
    if (!loaded.value())
        return std::optional<QString>();
    std::optional<QString> text = decodeUtf8(*loaded.value());
    if (!text)
        return KeychainError{KeychainError::Kind::dataConversionFailed, {}};
    return text;
}

UnifiedKeychainManager::Result<Done> UnifiedKeychainManager::deleteAPIKey(const QString &account)
{
    return deleteItem(account);
}

bool UnifiedKeychainManager::hasAPIKey(const QString &account)
{
    const auto loaded = loadAPIKey(account);
    // The order matters: value() is read only once the load is known to have succeeded.
    return loaded.ok() && loaded.value().has_value();
}

void UnifiedKeychainManager::setString(const QString &value, const QString &key)
{
    (void) saveItem(value.toUtf8(), key);
}

std::optional<QString> UnifiedKeychainManager::getString(const QString &key)
{
    const auto loaded = loadAPIKey(key);
    // A failed load and a missing item look the same to the caller; use loadAPIKey() where the
    // difference matters.
    return loaded.ok() ? loaded.value() : std::nullopt;
}

void UnifiedKeychainManager::deleteString(const QString &key)
{
    (void) deleteItem(key);
}

UnifiedKeychainManager::Result<Done> UnifiedKeychainManager::migrateAPIKey(const QString &oldService,
                                                                           const QString &account)
{
    // Shares this manager's secret store and differs in service. It needs no label, since it only
    // loads and deletes.
    UnifiedKeychainManager old(m_secrets, oldService, m_accessGroup);
    const auto loaded = old.loadAPIKey(account);
    if (!loaded)
        return loaded.error();
    if (!loaded.value())
        return Done{};
    // Copy first: a failed save must leave the only copy where it was.
    const auto saved = saveAPIKey(*loaded.value(), account);
    // Also reached when the old value is blank or holds an inner line break, which saveItem()
    // refuses, and when the save went unanswered; the old item stays in each case.
    if (!saved)
        return saved;
    // If this fails, the key is in both services and the caller gets deleteFailed. Calling again
    // saves the same value over the copy and retries the removal.
    return old.deleteAPIKey(account);
}
