#pragma once

#include "KeychainService.h"

#include <QString>
#include <optional>

/// One API key per AI provider, kept in the same keyring service as KeychainService (through
/// the same kit store), the account being the key type's raw value.
/// Stateless and synchronous like KeychainService; a missing key loads as "".
class MultiKeyKeychainService {
public:
    enum class APIKeyType {
        anthropic,      ///< "anthropicAPIKey": the same item as KeychainService's key
        anthropicZelto, ///< "anthropicZeltoAPIKey": the key handed to the AI command-line tools
        openAI,         ///< "openAIAPIKey"
        grok,           ///< "grokAPIKey"
    };

    /// The keyring account of `type`.
    static QString rawValue(APIKeyType type);
    /// The type whose raw value is exactly `raw`; nullopt for any other string.
    static std::optional<APIKeyType> fromRawValue(const QString &raw);

    /// A store over `secrets` (not owned; must outlive this object).
    explicit MultiKeyKeychainService(SecretStore &secrets);

    static QString service() { return KeychainService::service(); }

    /// Stores `key` as UTF-8 (also when empty), replacing the previous one in place.
    KeychainResult<Done> saveAPIKey(const QString &key, APIKeyType type);
    /// The stored key; "" when no item exists.
    KeychainResult<QString> loadAPIKey(APIKeyType type);
    /// Removes the key; a missing item is success.
    KeychainResult<Done> deleteAPIKey(APIKeyType type);
    /// True when a non-empty key loads without error.
    bool hasAPIKey(APIKeyType type);

private:
    UnifiedKeychainManager m_store;
};
