#pragma once

#include "CredentialChannel.h"
#include "SendableKey.h"

#include <QString>
#include <memory>
#include <optional>

/// Hands a stored API key to one command a shell runs, and to nothing else the shell runs.
///
/// A key in a shell's environment is read by every program started there, a repository's scripts
/// and an agent included; typed or put on a command line it lands in the history, on screen and in
/// /proc. So the application offers the key on a one-shot channel (CredentialChannel: a socket in a
/// 0700 folder, answered once, then gone) and prefixes the command with kVariable naming that
/// socket, which the shell puts in that one command's environment alone. The command-line tool asks
/// the channel for its key as it starts (receive()). The socket's name is no secret: once the tool
/// asked, nobody finds the key there again, and a line run again from the history finds no channel.
namespace KeyHandOver {

/// Names the socket to the command that is to ask it.
inline constexpr const char *kVariable = "ZELTOWORKS_KEY_SOCKET";

/// A channel that gives `key` once, to the first process of this user that asks for it. Check
/// isOpen() before use; the key leaves memory with the channel.
std::unique_ptr<CredentialChannel> offer(const SendableKey &key);

/// `line` with kVariable set to the channel's socket for its first command alone (a shell's
/// `NAME=value command` form), the socket's path quoted as one word.
QString prefixed(const CredentialChannel &channel, const QString &line);

/// The key the channel at `socketPath` hands over; nullopt when `socketPath` is empty, nobody
/// answers there any more, or what it gives is no key.
std::optional<SendableKey> receive(const QString &socketPath);

} // namespace KeyHandOver
