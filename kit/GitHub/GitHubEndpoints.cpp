/*
 * Turns the two environment settings into root URLs, builds request addresses from them and tells
 * whether another address stays on the same server. resolveRoot() leaves a root without trailing
 * slash, query or fragment, and join() relies on that when it simply appends a path.
 */
#include "GitHubEndpoints.h"

#include <Platform/LoopbackHost.h>

namespace GitHubEndpoints {

QString defaultWebRoot()
{
    return QStringLiteral("https://github.com");
}

QString defaultApiRoot()
{
    return QStringLiteral("https://api.github.com");
}

namespace {

int defaultPort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

Expected<QUrl, QString> resolveRoot(const QString &value, const QString &fallback, const QString &variable)
{
    const QString trimmed = value.trimmed();
    QUrl url(trimmed.isEmpty() ? fallback : trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return variable + QStringLiteral(" is not usable: it must be an absolute https URL such as ") + fallback + u'.';
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return variable + QStringLiteral(" is not usable: plain http is allowed only for this machine (localhost, "
                                         "127.0.0.1 or ::1), since GitHub tokens would travel unencrypted; use https.");
    if (url.hasQuery() || url.hasFragment())
        return variable + QStringLiteral(" is not usable: it must not have a query (?...) or a fragment (#...).");
    QString path = url.path();
    // "/api/v3//" becomes "/api/v3" and a lone "/" becomes empty, so joining "/user" never doubles
    // the slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

Expected<Roots, QString> fromEnvironment()
{
    const auto web = resolveRoot(qEnvironmentVariable("ZELTOWORKS_GITHUB_URL"), defaultWebRoot(),
                                 QStringLiteral("ZELTOWORKS_GITHUB_URL"));
    // The web root is checked first; when both settings are bad, only its refusal is reported.
    if (!web)
        return web.error();
    const auto api = resolveRoot(qEnvironmentVariable("ZELTOWORKS_GITHUB_API_URL"), defaultApiRoot(),
                                 QStringLiteral("ZELTOWORKS_GITHUB_API_URL"));
    if (!api)
        return api.error();
    return Roots{web.value(), api.value()};
}

QUrl join(const QUrl &root, const QString &path)
{
    // The path must already be percent-encoded: strict parsing makes the URL invalid if it holds a
    // raw space.
    return QUrl(root.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
}

bool sameServer(const QUrl &url, const QUrl &root)
{
    // Comparing the scheme too keeps an https root from matching plain http on the same host.
    return url.isValid() && url.scheme().compare(root.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(root.host(), Qt::CaseInsensitive) == 0 && defaultPort(url) == defaultPort(root);
}

} // namespace GitHubEndpoints
