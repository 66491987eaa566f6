#include "ApiKeyLookup.h"

#include "Console.h"
#include "KeychainManager.h"
#include "OutputHandler.h"
#include "ToolError.h"

QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console, OutputHandler &output)
{
    if (options.apiKey)
        return *options.apiKey;
    // `export ANTHROPIC_API_KEY=` is how a shell unsets a key for a while; sending an empty
    // key would only fail later with a less helpful error.
    if (environmentKey && !environmentKey->isEmpty())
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
            output.showNotice(QStringLiteral("Loaded API key from keychain"));
        return *stored;
    }

    // Without a person at a terminal the prompt would read the first line of piped input
    // as the key, and save it.
    if (options.outputFormat != OutputFormat::terminal || !console.inputIsTerminal())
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
