#pragma once

#include "GitHubError.h"

#include <Http/CappedReply.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class Clock;
class QNetworkAccessManager;
class QJsonObject;
class QNetworkReply;
struct GitHubReply;

/// One run of GitHub's device authorisation: ask for a device code, hand the user code on,
/// then ask for the token once per interval until the user confirms, declines, the code
/// expires or 60 requests went unanswered.
///
/// The interval is the server's (5 s when it names none), kept within 1..60 s; "slow_down"
/// adds 5 s to it. Waits go through the injected clock, so tests move time instead of
/// sleeping. Exactly one of the two callbacks ends a run, on the event loop; cancel() or
/// destruction ends it without either.
class GitHubDeviceFlow : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QUrl webRoot;
        QString clientID;
        QString scope;
        int timeoutMs = 60000;
        CappedReply::Limits replyLimits;
        /// What the replies' deadline is measured on; nullptr: the flow's clock.
        Clock *replyClock = nullptr;
    };
    /// The user code to show and the address where it is entered (as the server sent it).
    using CodeReady = std::function<void(const QString &userCode, const QString &verificationUri)>;
    /// The access token, or why there is none. Server texts in the error are redacted.
    using Finished = std::function<void(const GitHubResult<QString> &token)>;

    static constexpr int maxAttempts = 60;
    static constexpr int defaultIntervalSeconds = 5;
    static constexpr int minimumIntervalSeconds = 1;
    static constexpr int maximumIntervalSeconds = 60;

    GitHubDeviceFlow(QNetworkAccessManager &network, Clock &clock, Settings settings, CodeReady codeReady,
                     Finished finished, QObject *parent = nullptr);
    ~GitHubDeviceFlow() override;

    /// Why the verification address a server sent must not be handed to the desktop's opener:
    /// only an https address on the web root's host and port, naming no user, is opened;
    /// anything else (a file: or other local address, another host) is shown as text with
    /// this reason. Empty when the address may be opened.
    static QString verificationUriRefusal(const QString &verificationUri, const QUrl &webRoot);

    /// Sends the device-code request.
    void start();
    /// Stops at once: the pending request is aborted, no further request is made, no
    /// callback runs.
    void cancel();

    /// The current wait between token requests, in seconds.

private:
    void deviceCodeAnswered(const GitHubReply &reply);
    void scheduleCheck();
    void checkAuthorization();
    void tokenAnswered(const GitHubReply &reply);
    void finish(const GitHubResult<QString> &result);
    QNetworkReply *post(const QString &path, const QJsonObject &body);

    QNetworkAccessManager &m_network;
    Clock &m_clock;
    Settings m_settings;
    CodeReady m_codeReady;
    Finished m_finished;
    QString m_deviceCode;
    int m_interval = defaultIntervalSeconds;
    int m_attempts = 0;
    quint64 m_timer = 0;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
};
