#include "ApiKeyLookup.h"

#include "Console.h"
#include "KeychainManager.h"
#include "ToolError.h"

QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console)
{
    if (options.apiKey)
        return *options.apiKey;
    if (environmentKey)
        return QString::fromUtf8(*environmentKey);

    std::optional<QString> stored;
    try {
        stored = keychain.loadAPIKey();
    } catch (const ToolError &) {
        // A keyring that is locked or absent is no reason to stop: the prompt or the
        // missing-key error below tells the user what to do.
    }
    if (stored) {
        if (options.verbose)
            console.writePlainLine(QStringLiteral("Loaded API key from keychain"));
        return *stored;
    }

    if (options.outputFormat != OutputFormat::terminal)
        throw APIError::missingAPIKey();

    const std::optional<QString> typed = console.readSecretLine(
        "No API key found. Please enter your Anthropic API key:\n"
        "(It will be saved securely in your Secret Service keyring)\n");
    const QString key = typed ? typed->trimmed() : QString();
    if (key.isEmpty())
        throw APIError::missingAPIKey();
    try {
        keychain.saveAPIKey(key);
        console.writePlainLine(QStringLiteral("API key saved to keychain"));
    } catch (const ToolError &error) {
        console.writePlainLine(QStringLiteral("Warning: ") + error.description());
    }
    return key;
}
