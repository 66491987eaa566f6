/*
 * Runs the sign-in as a chain of single steps on the event loop. start() posts the first request
 * and deviceCodeAnswered() stores the device code and interval; then scheduleCheck(),
 * checkAuthorization() and tokenAnswered() take turns until finish() reports. In a run either one
 * timer or one reply is pending, and m_timer and m_reply hold it so that cancel() can stop it.
 * m_done closes the run for good and m_attempts is not reset, so an object serves one start().
 */
#include "GitHubDeviceFlow.h"

#include "GitHubEndpoints.h"
#include "GitHubReply.h"

#include <Platform/Clock.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cmath>

namespace {

using Kind = GitHubError::Kind;

// A server that names no usable interval gets the default; one that names an absurd one is
// kept within bounds, so a wrong reply can neither hammer GitHub nor stall the sign-in.
int clampedInterval(const QJsonValue &value)
{
    // A missing interval and one sent as a string such as "5" both fail isDouble() and give the
    // default.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return GitHubDeviceFlow::defaultIntervalSeconds;
    // Rounding up keeps the wait from being shorter than asked: 5.2 becomes 6. The bounds then
    // turn 0 or -3 into 1 and 900 into 60. They are applied while the value is still a double,
    // because converting one beyond int's range is undefined.
    const double seconds = std::ceil(value.toDouble());
    return int(qBound(double(GitHubDeviceFlow::minimumIntervalSeconds), seconds,
                      double(GitHubDeviceFlow::maximumIntervalSeconds)));
}

QString stringMember(const QJsonObject &object, const char *key)
{
    // A member that is missing or not a string reads as empty, so callers need only one isEmpty()
    // test.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// "code" or "code: description", GitHub's words for why it stopped the flow.
QString errorText(const QJsonObject &object)
{
    const QString code = stringMember(object, "error");
    const QString description = stringMember(object, "error_description").trimmed();
    return description.isEmpty() ? code : code + QStringLiteral(": ") + description;
}

} // namespace

// Sends nothing yet. The network manager and the clock are held by reference and must outlive this
// object, since even the destructor may use the clock.
GitHubDeviceFlow::GitHubDeviceFlow(QNetworkAccessManager &network, Clock &clock, Settings settings,
                                   CodeReady codeReady, Finished finished, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
    , m_settings(std::move(settings))
    , m_codeReady(std::move(codeReady))
    , m_finished(std::move(finished))
{
}

GitHubDeviceFlow::~GitHubDeviceFlow()
{
    cancel();
}

void GitHubDeviceFlow::cancel()
{
    // Set before the abort, so that a handler running during it finds the run over and finish()
    // stays silent.
    m_done = true;
    // Zero stands for "no timer pending", which is why the timer's callback resets m_timer before
    // it goes on.
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    if (m_reply) {
        // The member is cleared before abort(), which can emit signals at once; a nested cancel()
        // then finds nothing left to abort.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkReply *GitHubDeviceFlow::post(const QString &path, const QJsonObject &body)
{
    const QNetworkRequest request =
        GitHubRequests::web(GitHubEndpoints::join(m_settings.webRoot, path), m_settings.timeoutMs);
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Kept only so that cancel() can abort it. A second post() before the answer would overwrite
    // it and leave the first request out of cancel()'s reach.
    m_reply = reply;
    return reply;
}

void GitHubDeviceFlow::start()
{
    if (m_settings.clientID.isEmpty()) {
        // Reported from the event loop like every other ending, never inside start().
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A cancel() before this runs makes finish() do nothing, and destroying the object
                // drops the queued call.
                finish(GitHubError::of(Kind::deviceFlowFailed,
                                       QStringLiteral("this build has no GitHub OAuth client id")));
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkReply *reply = post(QStringLiteral("/login/device/code"),
                                QJsonObject{{QStringLiteral("client_id"), m_settings.clientID},
                                            {QStringLiteral("scope"), m_settings.scope}});
    // replyClock measures only the reply's deadline; the waits between token requests stay on
    // m_clock.
    GitHubReply::await(reply, m_settings.replyClock ? *m_settings.replyClock : m_clock, m_settings.replyLimits, this, [this](const GitHubReply &answer) {
        m_reply = nullptr;
        deviceCodeAnswered(answer);
    });
}

QString GitHubDeviceFlow::verificationUriRefusal(const QString &verificationUri, const QUrl &webRoot)
{
    // Strict parsing refuses a malformed address instead of repairing it into something the server
    // did not send.
    const QUrl url(verificationUri, QUrl::StrictMode);
    if (verificationUri.trimmed().isEmpty() || !url.isValid() || url.isRelative())
        return QStringLiteral("it is not a web address");
    // The desktop's opener runs whatever a local file or an unusual scheme names.
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("it is not an https address");
    const int rootPort = webRoot.port(webRoot.scheme() == QLatin1String("https") ? 443 : 80);
    if (url.host().isEmpty() || url.host() != webRoot.host() || url.port(443) != rootPort)
        return QStringLiteral("it is not on %1, the GitHub server ZeltoWorks is set up for")
            .arg(webRoot.host().isEmpty() ? QStringLiteral("the configured host") : webRoot.host());
    if (!url.userInfo().isEmpty())
        return QStringLiteral("it names a user");
    return {};
}

void GitHubDeviceFlow::deviceCodeAnswered(const GitHubReply &reply)
{
    if (reply.status == 0)
        return finish(reply.failure());
    const auto document = reply.json();
    if (!document || !document->isObject())
        return finish(reply.succeeded() ? GitHubError::of(Kind::deviceFlowFailed,
                                                          QStringLiteral("Failed to start device flow"))
                                        : reply.failure());
    const QJsonObject object = document->object();
    // An error object (a wrong client id, the device flow not enabled for it) ends the
    // sign-in here with GitHub's own words, whatever the status.
    if (object.value(QLatin1String("error")).isString())
        return finish(GitHubError::of(Kind::deviceFlowFailed, errorText(object)));
    if (!reply.succeeded())
        return finish(reply.failure());

    // Kept for the whole run: each token request sends it, and finish() removes it from error
    // texts.
    m_deviceCode = stringMember(object, "device_code");
    const QString userCode = stringMember(object, "user_code");
    if (m_deviceCode.isEmpty() || userCode.isEmpty())
        return finish(GitHubError::of(Kind::deviceFlowFailed, QStringLiteral("Failed to start device flow")));
    m_interval = clampedInterval(object.value(QLatin1String("interval")));
    // A missing verification_uri does not end the run; the callback gets an empty string, which
    // verificationUriRefusal() refuses.
    if (m_codeReady)
        m_codeReady(userCode, stringMember(object, "verification_uri"));
    // The callback may have called cancel(), and no timer may start after that. It must not delete
    // this object, because m_done is read here.
    if (!m_done)
        scheduleCheck();
}

void GitHubDeviceFlow::scheduleCheck()
{
    // Also used before the first token request, so the user has one interval to act. At most 60 *
    // 1000 ms, far within int.
    m_timer = m_clock.schedule(m_interval * 1000, this, [this] {
        m_timer = 0;
        checkAuthorization();
    });
}

void GitHubDeviceFlow::checkAuthorization()
{
    if (m_done)
        return;
    // Counted when sent, so "slow_down" and pending answers use up attempts too. At the default 5
    // s the waits add up to 60 * 5 = 300 s.
    ++m_attempts;
    QNetworkReply *reply = post(QStringLiteral("/login/oauth/access_token"),
                                QJsonObject{{QStringLiteral("client_id"), m_settings.clientID},
                                            {QStringLiteral("device_code"), m_deviceCode},
                                            {QStringLiteral("grant_type"),
                                             QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}});
    GitHubReply::await(reply, m_settings.replyClock ? *m_settings.replyClock : m_clock, m_settings.replyLimits, this, [this](const GitHubReply &answer) {
        m_reply = nullptr;
        tokenAnswered(answer);
    });
}

void GitHubDeviceFlow::tokenAnswered(const GitHubReply &reply)
{
    if (reply.status == 0)
        return finish(reply.failure());
    const auto document = reply.json();
    if (!document)
        return finish(reply.succeeded() ? GitHubError::of(Kind::invalidResponse,
                                                          QStringLiteral("the token reply is not JSON"))
                                        : reply.failure());
    const QJsonObject object = document->object();
    // The token is looked for before the error and the status, so a reply that carries one ends
    // the run successfully.
    const QString token = stringMember(object, "access_token");
    if (!token.isEmpty())
        return finish(token);

    // RFC 8628, section 3.5: the errors a polling client must tell apart.
    const QString error = stringMember(object, "error");
    if (error == QLatin1String("slow_down"))
        m_interval = qMin(m_interval + 5, maximumIntervalSeconds);
    else if (error == QLatin1String("access_denied"))
        return finish(GitHubError::of(Kind::accessDenied));
    else if (error == QLatin1String("expired_token"))
        return finish(GitHubError::of(Kind::expiredToken));
    else if (!error.isEmpty() && error != QLatin1String("authorization_pending"))
        return finish(GitHubError::of(Kind::apiError, errorText(object)));
    else if (error.isEmpty() && !reply.succeeded())
        return finish(reply.failure());

    // Tested after the answer was read, so the 60th request can still bring the token.
    if (m_attempts >= maxAttempts)
        return finish(GitHubError::of(Kind::authenticationTimeout));
    scheduleCheck();
}

void GitHubDeviceFlow::finish(const GitHubResult<QString> &result)
{
    if (m_done)
        return;
    // Set before the callback runs, so whatever it calls on this object cannot cause a second
    // report.
    m_done = true;
    if (m_finished) {
        if (result)
            m_finished(result);
        else
            m_finished(GitHubRequests::redacted(result.error(), {m_deviceCode}));
    }
}

#include "moc_GitHubDeviceFlow.cpp"
