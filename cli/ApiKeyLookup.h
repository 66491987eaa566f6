#pragma once

#include "GlobalOptions.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Console;
class KeychainManager;

/// Finds the API key for this run; the first source that has one wins, its value untrimmed
/// (an empty value counts as given):
/// 1. the `--api-key` option; 2. `environmentKey` (ANTHROPIC_API_KEY); 3. the keychain item
/// (its failures are ignored; "Loaded API key from keychain" is printed with --verbose);
/// 4. in the terminal format only, a prompt on standard input (echo off on a terminal); the
/// trimmed answer is saved to the keychain (a failed save prints a warning) and used.
/// Throws APIError::missingAPIKey when none of them gives a key. Every line it prints is a
/// plain line on standard output; the key itself is never printed.
QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console);
