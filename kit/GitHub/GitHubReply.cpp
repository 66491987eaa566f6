/*
 * Copies a finished network reply into a plain value and interprets it, and builds the requests
 * that lead to such replies. await() reads through CappedReply, take() copies what is needed, and
 * json(), failure() and nextPage() then work on the copy alone. A non-empty cutShort or a status
 * of 0 marks a reply without a usable answer. The request builders share base(), so the timeout
 * and redirect rules hold for web and API calls alike.
 */
#include "GitHubReply.h"

#include <Http/KeyRedaction.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>

GitHubReply GitHubReply::take(QNetworkReply *reply, const CappedReply::Outcome &read)
{
    GitHubReply r;
    // Returns before the body is copied, so a partial one is never parsed as an answer; failure()
    // looks at cutShort first.
    if (!read.overrun.isEmpty()) {
        r.cutShort = read.overrun;
        return r;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.status = status.isValid() ? status.toInt() : 0;
    if (r.status == 0) {
        // We read no reply we aborted ourselves, so a cancel here is the transfer timeout.
        r.transportError = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("the request timed out")
            : reply->errorString();
    }
    r.body = read.body;
    // Without the header this is empty, and nextPage() then finds no entry.
    r.link = reply->rawHeader("Link");
    return r;
}

void GitHubReply::await(QNetworkReply *reply, Clock &clock, CappedReply::Limits limits, QObject *context,
                        std::function<void(const GitHubReply &)> done)
{
    CappedReply::read(reply, clock, limits, context,
                      [done = std::move(done)](QNetworkReply *finished, const CappedReply::Outcome &read) {
                          // Deletion waits for the event loop, so take() can still read the reply
                          // below, and it happens even when done is empty. The value passed to
                          // done lives only for that call.
                          finished->deleteLater();
                          if (done)
                              done(take(finished, read));
                      });
}

std::optional<QJsonDocument> GitHubReply::json() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error too. An array passes, so callers that need an object must
    // check for it.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

GitHubError GitHubReply::failure() const
{
    if (!cutShort.isEmpty())
        return GitHubError::of(GitHubError::Kind::invalidResponse, cutShort);
    if (status == 0)
        return GitHubError::of(GitHubError::Kind::networkError, transportError);
    // GitHub answers a refusal with {"message": ..., "errors": [{"message": ...} or
    // {"field": ..., "code": ...}]}; the list holds what the user can act on, such as
    // "name already exists on this account".
    QString message;
    QStringList details;
    // A body that is no JSON object, such as a proxy's HTML page, leaves both texts empty and gets
    // the general sentence below.
    if (const auto document = json(); document && document->isObject()) {
        const QJsonObject object = document->object();
        message = object.value(QLatin1String("message")).toString().trimmed();
        for (const QJsonValue &entry : object.value(QLatin1String("errors")).toArray()) {
            const QJsonObject e = entry.toObject();
            QString text = e.value(QLatin1String("message")).toString().trimmed();
            // {"field": "name", "code": "missing"} gives "name missing"; without a field, trimming
            // leaves just "missing".
            if (text.isEmpty() && e.contains(QLatin1String("code")))
                text = (e.value(QLatin1String("field")).toString() + u' ' + e.value(QLatin1String("code")).toString())
                           .trimmed();
            // An entry may also be a bare string; toObject() made an empty object of it, so text
            // is still empty here.
            if (text.isEmpty() && entry.isString())
                text = entry.toString().trimmed();
            if (!text.isEmpty())
                details << text;
        }
    }
    if (message.isEmpty() && details.isEmpty())
        message = QStringLiteral("the server refused the request");
    QString text = message;
    if (!details.isEmpty()) {
        // Drops the full stop before the colon: "Creation failed." with one detail "name is taken"
        // becomes "Creation failed: name is taken". With no message, the details stand alone.
        if (text.endsWith(u'.'))
            text.chop(1);
        text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + details.join(QStringLiteral("; "));
    }
    return GitHubError::of(GitHubError::Kind::apiError, text, status);
}

std::optional<QUrl> GitHubReply::nextPage() const
{
    // <https://api.github.com/user/repos?page=2>; rel="next", <...>; rel="last"
    static const QRegularExpression entry(QStringLiteral(R"(<([^>]*)>\s*((?:;[^,<]*)*))"));
    // The first pattern captures the address and its parameters; this one takes the rel value from
    // those parameters, quoted or not.
    static const QRegularExpression relNext(QStringLiteral(R"re(;\s*rel\s*=\s*"?([^";]*)"?)re"));
    for (auto it = entry.globalMatch(QString::fromLatin1(link)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch rel = relNext.match(m.captured(2));
        // rel may hold several words, as in "prev next", so it is split instead of compared whole.
        // The address is returned as the server named it; GitHubEndpoints::sameServer() is the
        // test for whether a token may go there.
        if (rel.hasMatch() && rel.captured(1).split(u' ', Qt::SkipEmptyParts).contains(QLatin1String("next")))
            return QUrl(m.captured(1), QUrl::StrictMode);
    }
    return std::nullopt;
}

namespace GitHubRequests {

namespace {

QNetworkRequest base(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    // A transfer stopped by this timeout ends as a cancelled operation, which take() words as a
    // timeout.
    request.setTransferTimeout(timeoutMs);
    // A redirect would carry the token or the device code wherever the server points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // GitHub refuses API requests that do not name their program.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("ZeltoWorks"));
    return request;
}

} // namespace

QNetworkRequest web(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request = base(url, timeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    // Without this header GitHub's sign-in endpoints answer form-encoded text, which json() cannot
    // read.
    request.setRawHeader("Accept", "application/json");
    return request;
}

QNetworkRequest api(const QUrl &url, const QString &token, int timeoutMs)
{
    QNetworkRequest request = base(url, timeoutMs);
    // The token travels in a header and not in the URL, so it does not show up where addresses are
    // printed.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/vnd.github.v3+json");
    return request;
}

QString redacted(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        text = KeyRedaction::redact(std::move(text), secret);
    return text;
}

GitHubError redacted(GitHubError error, const QStringList &secrets)
{
    // Only detail can hold server text; kind and httpStatus pass through unchanged.
    error.detail = redacted(std::move(error.detail), secrets);
    return error;
}

} // namespace GitHubRequests
