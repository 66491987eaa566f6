#pragma once

#include "GlobalOptions.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Console;
class KeychainManager;
class OutputHandler;

/// Finds the API key for this run; the first source that has one wins, its value untrimmed:
/// 1. the `--api-key` option, even when empty; 2. `environmentKey` (ANTHROPIC_API_KEY) when
/// not empty (an empty variable is as good as unset); 3. the keychain item (its failures are
/// ignored; with --verbose the notice "Loaded API key from keychain" is shown); 4. only in the
/// terminal format and when standard input is a terminal, a prompt with echo off: the trimmed
/// answer is saved to the keychain (a failed save prints a warning) and used.
/// Throws APIError::missingAPIKey when none of them gives a key. The prompt and its answers are
/// plain lines on standard output; the key itself is never printed.
QString lookupApiKey(const GlobalOptions &options, const std::optional<QByteArray> &environmentKey,
                     KeychainManager &keychain, Console &console, OutputHandler &output);
