/*
 * Runs one connection test at a time through a private client. start() marks the test as running,
 * opens an entry in the activity tracker, hands the key to the client and sends a single user
 * message. Success and failure both clear the running flag, close that same entry and emit
 * finished(), in that order, so a slot connected to finished() can start the next test at once.
 */
#include "ApiKeyConnectionTest.h"
#include <Security/UnifiedKeychainManager.h>

#include "NetworkActivityTracker.h"
#include <Security/SendableKey.h>

// With a null keychain the client has no stored key to draw on; start() supplies one before each
// request.
ApiKeyConnectionTest::ApiKeyConnectionTest(Preferences &prefs, TokenUsageTracker &usage,
                                           NetworkActivityTracker &activity, Logger &logger, Clock &clock,
                                           std::optional<QString> apiRoot, QObject *parent)
    : QObject(parent),
      m_activity(activity),
      m_client(AnthropicClient::Options{.keychain = nullptr,
                                        .tracker = usage,
                                        .preferences = prefs,
                                        .clock = clock,
                                        .logger = logger,
                                        .apiRoot = std::move(apiRoot)},
               this)
{
}

void ApiKeyConnectionTest::start(const QString &key, const QString &model)
{
    if (m_running)
        return;
    m_running = true;
    const QUuid operation = m_activity.startOperation(QStringLiteral("Testing Anthropic connection"),
                                                      NetworkActivityTracker::OperationType::anthropic);
    // Captured by value, since it runs after start() has returned. Every failure path goes through
    // it, so each one closes the activity entry exactly once.
    auto fail = [this, operation](const QString &why) {
        m_running = false;
        const QString message = QStringLiteral("Connection failed: ") + why;
        m_activity.endOperation(operation, false, message);
        Q_EMIT finished(false, message);
    };
    const std::optional<SendableKey> sendable = SendableKey::from(key);
    // Queued rather than called directly, so finished() is emitted after start() has returned here
    // too, and callers can rely on one order of events.
    if (!sendable) {
        // The client would refuse without sending; say so in the same words as any failure.
        QMetaObject::invokeMethod(this, [fail] { fail(QStringLiteral("No API key was entered.")); }, Qt::QueuedConnection);
        return;
    }
    // Must come before createMessage(), because this client gets its key from nowhere else.
    m_client.useKey(sendable);
    m_client.createMessage({model, {{QStringLiteral("user"), prompt()}}, int(kMaxTokens)}, this,
                           [this, operation, fail](const AnthropicResult<AnthropicResponse> &result) {
                               if (!result) {
                                   fail(result.error().description());
                                   return;
                               }
                               m_running = false;
                               m_activity.endOperation(operation, true, QStringLiteral("Connection successful!"));
                               Q_EMIT finished(true, QStringLiteral("Connection successful! Your API key is valid."));
                           });
}

#include "moc_ApiKeyConnectionTest.cpp"
