#pragma once

#include "Expected.h"

#include <QString>
#include <QUrl>

/// Where the Messages API is reached. The root is a server root without "/v1" (as the
/// official SDKs read ANTHROPIC_BASE_URL); requests go to root + "/v1/messages".
namespace AnthropicEndpoint {

/// "https://api.anthropic.com"
QString defaultRoot();

/// The root named by `value`, with trailing slashes dropped; the default root when `value`
/// is empty. Refused (with a message that does not repeat the value, which may hold
/// credentials): anything but an absolute https URL with a host, or an http URL whose host
/// is this machine (localhost, 127.0.0.0/8, ::1).
Expected<QUrl, QString> resolveRoot(const QString &value);

/// resolveRoot() of the environment variable ANTHROPIC_BASE_URL.
Expected<QUrl, QString> rootFromEnvironment();

/// root + "/v1": the client's base URL, to which "/messages" is appended.
QString apiBase(const QUrl &root);

} // namespace AnthropicEndpoint
