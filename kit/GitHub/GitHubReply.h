#pragma once

#include "GitHubError.h"

#include <Http/CappedReply.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class Clock;
class QNetworkReply;
class QObject;

/// One finished GitHub answer, read whole, and the requests that ask for it.
struct GitHubReply {
    int status = 0;          ///< the HTTP status; 0 when no HTTP answer came
    QString transportError;  ///< why, when status is 0
    QByteArray body;
    QByteArray link;         ///< the Link header, for pagination
    QString cutShort;        ///< which limit of the capped reader ended the reply (status is then 0)

    /// A finished reply (which the caller still owns) and its body as the capped reader got
    /// it; a reply a limit cut is a transport failure that says which limit.
    static GitHubReply take(QNetworkReply *reply, const CappedReply::Outcome &read);

    /// Reads `reply` (just sent) through the capped reader and hands `done` its answer from the
    /// event loop; the reply is deleted afterwards. Nothing runs when `context` is destroyed
    /// first or disconnects the reply from itself.
    static void await(QNetworkReply *reply, Clock &clock, CappedReply::Limits limits, QObject *context,
                      std::function<void(const GitHubReply &)> done);

    bool succeeded() const { return status >= 200 && status < 300; }
    /// The body as JSON; nullopt when it is not JSON.
    std::optional<QJsonDocument> json() const;

    /// Why a reply that is not a success failed: the transport's reason, or GitHub's own
    /// message (with the messages of its "errors" list) and the status.
    GitHubError failure() const;

    /// The next page named by the Link header (rel="next"), if any.
    std::optional<QUrl> nextPage() const;
};

namespace GitHubRequests {

/// A request of the JSON web endpoints (device code, token).
QNetworkRequest web(const QUrl &url, int timeoutMs);
/// A REST API request with the OAuth token.
QNetworkRequest api(const QUrl &url, const QString &token, int timeoutMs);

/// `text` with every secret of `secrets` replaced, for anything the server sent back that
/// may reach a message or a log line.
QString redacted(QString text, const QStringList &secrets);
GitHubError redacted(GitHubError error, const QStringList &secrets);

} // namespace GitHubRequests
