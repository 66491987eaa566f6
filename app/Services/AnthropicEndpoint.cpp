/*
 * Turns a configured address or ANTHROPIC_BASE_URL into a checked root URL, and derives the API
 * base from such a root.
 */
#include "AnthropicEndpoint.h"

#include <QHostAddress>

namespace AnthropicEndpoint {

QString defaultRoot()
{
    return QStringLiteral("https://api.anthropic.com");
}

namespace {
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

Expected<QUrl, QString> resolveRoot(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return QUrl(defaultRoot());
    QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Plain http is limited to this machine because requests carry the API key.
    const bool allowed = url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())));
    if (!allowed || url.hasQuery() || url.hasFragment())
        return QStringLiteral("ANTHROPIC_BASE_URL is not usable: it must be an https URL, or an http URL on this machine "
                              "(localhost, 127.0.0.1 or ::1), without a query.");
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

Expected<QUrl, QString> rootFromEnvironment()
{
    // An unset variable reads as an empty string, which resolves to the default root.
    return resolveRoot(qEnvironmentVariable("ANTHROPIC_BASE_URL"));
}

QString apiBase(const QUrl &root)
{
    return root.toString(QUrl::FullyEncoded) + QStringLiteral("/v1");
}

} // namespace AnthropicEndpoint
