// The Messages client's configuration from a stored key, kept with the key stores: the client
// itself knows nothing of keyrings.
#include "UnifiedKeychainManager.h"

#include <Platform/AnthropicEndpoint.h>
#include <ZeltoKit/MessagesClient.h>

KeychainResult<Done> MessagesClient::configureFromKeychain(SecretStore &secrets, const QString &service,
                                                           const QString &account, const std::optional<QString> &model)
{
    UnifiedKeychainManager store(secrets, service);
    const KeychainResult<std::optional<QString>> key = store.loadAPIKey(account);
    if (!key)
        return key.error();
    if (!key.value())
        return KeychainError{KeychainError::Kind::loadFailed,
                             QStringLiteral("no item for \u201c%1\u201d in the keyring").arg(account)};
    Configuration configuration;
    configuration.apiKey = *key.value();
    // A refused environment value leaves no address: the first request then says why.
    const AnthropicEndpoint::Resolution root = AnthropicEndpoint::rootFromEnvironment();
    configuration.root = root ? root.value() : QUrl();
    if (model)
        configuration.defaultModel = *model;
    configure(std::move(configuration));
    return Done{};
}
