#pragma once

#include <QString>
#include <array>
#include <optional>

/// The AI providers' API keys the desktop application keeps, each an item of its keyring
/// service (UnifiedKeychainManager::application()) under the account the type's raw value names.
enum class APIKeyType {
    anthropic,      ///< "anthropicAPIKey": the key of the application's own requests (Claude AI tab)
    anthropicZelto, ///< "anthropicZeltoAPIKey": the key handed to the AI command-line tools
    openAI,         ///< "openAIAPIKey"
    grok,           ///< "grokAPIKey"
};

namespace APIKeyAccounts {

inline constexpr std::array<APIKeyType, 4> allTypes{APIKeyType::anthropic, APIKeyType::anthropicZelto,
                                                    APIKeyType::openAI, APIKeyType::grok};

/// The keyring account of `type`.
inline QString rawValue(APIKeyType type)
{
    switch (type) {
    case APIKeyType::anthropic: return QStringLiteral("anthropicAPIKey");
    case APIKeyType::anthropicZelto: return QStringLiteral("anthropicZeltoAPIKey");
    case APIKeyType::openAI: return QStringLiteral("openAIAPIKey");
    case APIKeyType::grok: return QStringLiteral("grokAPIKey");
    }
    return {};
}

/// The type whose raw value is exactly `raw`; nullopt for any other string.
inline std::optional<APIKeyType> fromRawValue(const QString &raw)
{
    for (APIKeyType type : allTypes) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

} // namespace APIKeyAccounts
