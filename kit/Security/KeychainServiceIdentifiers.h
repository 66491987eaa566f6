#pragma once

#include <QString>
#include <optional>

/// The keyring names both programs agree on. An item is found by its service and account
/// alone, so a name written differently in two places is silently two items.
namespace KeychainServiceIdentifiers {

/// The service of the desktop application's own items: its API keys and the GitHub
/// personal access token.
inline QString application() { return QStringLiteral("com.northmeadow.ZeltoWorks"); }

/// The one GitHub personal access token of the whole application, under application():
/// the settings and the sign-in sheet write it, the GitHub account service reads it for
/// clones and new repositories.
inline QString gitHubTokenAccount() { return QStringLiteral("gitHubToken"); }

/// The kit's own service, holding the GitHub sign-in (token and login).
inline QString sharedAccessGroup() { return QStringLiteral("com.zeltoworks.shared"); }

/// Published names of the kit, kept for programs built on it; the two programs here use
/// application() and their own tool service instead.
inline QString zeltoWorks() { return QStringLiteral("com.zeltoworks.app"); }
inline QString zeltoCLI() { return QStringLiteral("com.zeltoworks.zelto-cli"); }

/// None: a Secret Service has no access groups, every program of the session sees every item.
inline std::optional<QString> platformAccessGroup() { return std::nullopt; }

} // namespace KeychainServiceIdentifiers
