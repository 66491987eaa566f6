#pragma once

#include "GlobalOptions.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Console;
class KeychainManager;
class OutputHandler;
class SecretStore;
class UnifiedKeychainManager;

/// The tool's own keyring item, holding the Anthropic API key as UTF-8. The desktop
/// application keeps its keys elsewhere; the tool reads only this item.
namespace ToolKeychain {
inline QString service() { return QStringLiteral("com.zeltoworks.zelto-cil"); }
inline QString account() { return QStringLiteral("anthropic-api-key"); }
/// The kit's key store on service(), its items labelled for keyring managers.
UnifiedKeychainManager store(SecretStore &secrets);
} // namespace ToolKeychain

/// Finds the API key for this run; the first source that has one wins, its value untrimmed:
/// 1. the `--api-key` option, even when empty; 2. `environmentKey` (ANTHROPIC_API_KEY) when
/// not empty (an empty variable is as good as unset); 3. the tool's keychain item in
/// `keychain` (its failures, and data that is not UTF-8, are
/// ignored; with --verbose the notice "Loaded API key from keychain" is shown); 4. only in the
/// terminal format and when standard input is a terminal, a prompt with echo off: the trimmed
/// answer is saved to the keychain (a failed save prints the warning "Failed to save API key
/// to keychain: " + the store's reason) and used.
/// Throws APIError::missingAPIKey when none of them gives a key, or unusableEnvironmentKey when
/// ANTHROPIC_API_KEY was set to a value that is no key (blank, a line break inside). The prompt and its answers are
/// plain lines on standard output; the key itself is never printed.
QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console, OutputHandler &output);
