/*
 * Turns a configured server root into the address requests are posted to. resolveRoot() checks and
 * normalizes the text; apiBase() and messagesUrl() then extend its result by joining strings, so
 * they rely on a root without query, fragment or trailing slash.
 */
#include "AnthropicEndpoint.h"

#include "LoopbackHost.h"

namespace AnthropicEndpoint {

QString defaultRoot()
{
    return QStringLiteral("https://api.anthropic.com");
}

Resolution resolveRoot(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return Resolution::accepted(QUrl(defaultRoot()));
    // Strict parsing makes a malformed value invalid instead of quietly repairing it into some
    // other address.
    QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return Resolution::refused(QStringLiteral(
            "ANTHROPIC_BASE_URL is not usable: it must be an absolute https URL such as https://api.anthropic.com."));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return Resolution::refused(QStringLiteral(
            "ANTHROPIC_BASE_URL is not usable: plain http is allowed only for this machine (localhost, 127.0.0.1 "
            "or ::1), since the API key would travel unencrypted; use https."));
    // "<root>/v1/messages" is built by appending to the path; a query or fragment would end up
    // before it, so the request would not go where the value seems to say.
    if (url.hasQuery() || url.hasFragment())
        return Resolution::refused(QStringLiteral(
            "ANTHROPIC_BASE_URL is not usable: it must not have a query (?...) or a fragment (#...)."));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return Resolution::accepted(url);
}

Resolution rootFromEnvironment()
{
    // An unset variable reads as an empty string and so gives the default root.
    return resolveRoot(qEnvironmentVariable("ANTHROPIC_BASE_URL"));
}

QString apiBase(const QUrl &root)
{
    // Fully encoded, so that the strict parse in messagesUrl() accepts characters that need
    // escaping.
    return root.toString(QUrl::FullyEncoded) + QStringLiteral("/v1");
}

QUrl messagesUrl(const QUrl &root)
{
    return QUrl(apiBase(root) + QStringLiteral("/messages"), QUrl::StrictMode);
}

QString forDisplay(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

} // namespace AnthropicEndpoint
