#pragma once

#include <Platform/Expected.h>

#include <QString>
#include <QUrl>

/// Where GitHub is reached: the web root (device-code and token endpoints) and the REST API
/// root. Both are settable, for tests and for GitHub Enterprise servers, through
/// ZELTOWORKS_GITHUB_URL and ZELTOWORKS_GITHUB_API_URL.
///
/// The rule exists because a token travels with every API request and the device code with
/// every token request: an https server, or plain http only to this machine; no query or
/// fragment, since paths are appended to the root.
namespace GitHubEndpoints {

QString defaultWebRoot(); ///< "https://github.com"
QString defaultApiRoot(); ///< "https://api.github.com"

/// The root named by `value` (blanks around it ignored, trailing slashes dropped), or
/// `fallback` when it is blank; otherwise a sentence naming `variable` that says why it is
/// refused (never the value, which may hold credentials).
Expected<QUrl, QString> resolveRoot(const QString &value, const QString &fallback, const QString &variable);

struct Roots {
    QUrl web;
    QUrl api;
};
/// Both roots from the environment, or the first refusal.
Expected<Roots, QString> fromEnvironment();

/// root + path, where path starts with "/" and may carry a query.
QUrl join(const QUrl &root, const QString &path);

/// True when `url` goes to the same scheme, host and port as `root`: a server may name
/// further pages, but the token must never follow them elsewhere.
bool sameServer(const QUrl &url, const QUrl &root);

} // namespace GitHubEndpoints
