#pragma once

#include "AnthropicClient.h"

#include <QObject>
#include <QUuid>
#include <optional>

class Clock;
class Logger;
class NetworkActivityTracker;
class Preferences;
class TokenUsageTracker;

/// Tries a typed Anthropic key with one tiny request, before the user decides to keep it.
///
/// The key goes to a client of its own that has no key store: it is handed the typed key
/// directly, so testing a key never replaces the one the application uses and never leaves
/// the typed text in any store. A successful reply still counts towards the month's token usage.
class ApiKeyConnectionTest : public QObject {
    Q_OBJECT
public:
    /// `apiRoot` as for AnthropicClient::Options (unset: ANTHROPIC_BASE_URL, else the public API).
    ApiKeyConnectionTest(Preferences &prefs, TokenUsageTracker &usage, NetworkActivityTracker &activity,
                         Logger &logger, Clock &clock, std::optional<QString> apiRoot = {}, QObject *parent = nullptr);

    static QString prompt() { return QStringLiteral("Say 'test successful' in 3 words or less."); }
    static constexpr qint64 kMaxTokens = 50;

    bool isRunning() const { return m_running; }
    /// Starts a test of `key` with `model`; ignored while one runs. finished() follows, later.
    void start(const QString &key, const QString &model);

Q_SIGNALS:
    /// The outcome, as the user reads it.
    void finished(bool succeeded, const QString &message);

private:
    NetworkActivityTracker &m_activity;
    AnthropicClient m_client;
    bool m_running = false;
};
