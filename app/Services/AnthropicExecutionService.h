#pragma once

#include "AnthropicResponse.h"
#include "TokenUsageTracker.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

class AnthropicClient;
class Clock;

/// Carries out one spec file with the Messages API in request rounds and keeps the run's log,
/// counters and written files for the sheet that shows it. Main thread only.
/// This holds the engine's state and its starting values; the run itself builds on it.
class AnthropicExecutionService : public QObject {
    Q_OBJECT
public:
    /// One line of the run log.
    struct LogEntry {
        enum class LogType { info, success, warning, error, apiCall, apiResponse, fileOperation };

        QUuid id;           ///< a new random id per entry
        QDateTime timestamp; ///< when the entry was made
        QString message;
        LogType type = LogType::info;
        std::optional<QString> details;

        /// An entry with a fresh id, stamped with `clock`'s current time.
        static LogEntry make(const QString &message, LogType type, std::optional<QString> details, const Clock &clock);
    };

    /// An engine sending through `client` (nullptr: AnthropicClient::shared()) and stamping its
    /// log with `clock` (nullptr: the system clock).
    explicit AnthropicExecutionService(AnthropicClient *client = nullptr, Clock *clock = nullptr,
                                       QObject *parent = nullptr);

    bool isExecuting() const { return m_isExecuting; }
    QString progress() const { return m_progress; }
    qint64 roundTrips() const { return m_roundTrips; }
    TokenUsage tokenUsage() const { return m_tokenUsage; }
    QSet<QUrl> modifiedFiles() const { return m_modifiedFiles; }
    QList<LogEntry> executionLog() const { return m_executionLog; }
    AnthropicClient &anthropicClient() const { return m_anthropicClient; }

Q_SIGNALS:
    void isExecutingChanged(bool isExecuting);
    void progressChanged(const QString &progress);
    void roundTripsChanged(qint64 roundTrips);
    void tokenUsageChanged(const TokenUsage &usage);
    void modifiedFilesChanged();
    void executionLogChanged();

private:
    AnthropicClient &m_anthropicClient;
    Clock &m_clock;
    bool m_isExecuting = false;
    QString m_progress;
    qint64 m_roundTrips = 0;
    TokenUsage m_tokenUsage;
    QSet<QUrl> m_modifiedFiles;
    QList<LogEntry> m_executionLog;
    QList<AnthropicMessage> m_conversationHistory;
    QHash<QUrl, std::optional<QString>> m_fileSnapshots; ///< a file's text before the run first wrote it; nullopt: it did not exist
};
