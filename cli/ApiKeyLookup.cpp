#include "ApiKeyLookup.h"

#include "Console.h"
#include "KeychainManager.h"
#include "OutputHandler.h"
#include "ToolError.h"

#include <Security/UnifiedKeychainManager.h>
#include <Security/SendableKey.h>

UnifiedKeychainManager ToolKeychain::store(SecretStore &secrets)
{
    return UnifiedKeychainManager(secrets, service(), std::nullopt, [](const QString &) {
        return QStringLiteral("Anthropic API key for the zelto command-line tool");
    });
}

QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console, OutputHandler &output)
{
    if (options.apiKey) {
        // Given, the option wins; a value that is no key is refused rather than sent.
        if (const std::optional<SendableKey> key = SendableKey::from(*options.apiKey))
            return key->text();
        throw APIError::unusableAPIKeyOption(SendableKey::whyUnusable(*options.apiKey));
    }
    // `export ANTHROPIC_API_KEY=` is how a shell unsets a key for a while; sending an empty
    // key would only fail later with a less helpful error. A value that is set but no key
    // gives way to the keyring too, and is named if nothing else gives a key.
    QString environmentFlaw;
    if (environmentKey) {
        const QString value = QString::fromUtf8(*environmentKey);
        if (const std::optional<SendableKey> key = SendableKey::from(value))
            return key->text();
        if (!value.isEmpty())
            environmentFlaw = SendableKey::whyUnusable(value);
    }
    const auto missing = [&environmentFlaw] {
        return environmentFlaw.isEmpty() ? APIError::missingAPIKey() : APIError::unusableEnvironmentKey(environmentFlaw);
    };

    // A keyring that is locked, stopped or absent, or an item that is not text, is no reason to
    // stop: the prompt or the error below tells the user what to do, and a keyring that could
    // not be read is named as such, not taken for one that holds no key.
    const auto loaded = keychain.loadAPIKey();
    const std::optional<QString> stored = loaded ? loaded.value() : std::nullopt;
    const bool keyringFailed = !loaded && loaded.error().kind == KeychainError::Kind::loadFailed;
    if (const std::optional<SendableKey> key = SendableKey::from(stored)) {
        if (options.verbose)
            output.showNotice(QStringLiteral("Loaded API key from keychain"));
        return key->text();
    }

    // Without a person at a terminal the prompt would read the first line of piped input
    // as the key, and save it.
    if (options.outputFormat != OutputFormat::terminal || !console.inputIsTerminal()) {
        if (keyringFailed && environmentFlaw.isEmpty())
            throw APIError::keyringUnreadable(loaded.error().reason);
        throw missing();
    }

    const std::optional<QString> typed = console.readSecretLine(
        "No API key found. Please enter your Anthropic API key:\n"
        "(It will be saved securely in your Secret Service keyring)\n");
    const std::optional<SendableKey> typedKey = SendableKey::from(typed ? typed->trimmed() : QString());
    if (!typedKey)
        throw missing();
    const QString key = typedKey->text();
    const auto saved = keychain.saveAPIKey(key);
    if (saved)
        console.writePlainLine(QStringLiteral("API key saved to keychain"));
    else
        console.writePlainLine(QStringLiteral("Warning: Failed to save API key to keychain: ") + saved.error().reason);
    return key;
}
