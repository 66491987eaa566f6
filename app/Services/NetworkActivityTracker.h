#pragma once

#include <Platform/Clock.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

/// The process-wide registry of longer operations the user started (git commands,
/// AI requests, clones, key tests), drawn by every window's activity indicator.
///
/// Main thread only. Whoever starts an operation keeps the returned id and ends it
/// exactly once. An end with a result sets the completion message and a success or
/// error status; 3 seconds later that message is cleared (unless a later completion
/// replaced it) and, when nothing runs by then, the status goes back to none.
/// The tracker keeps no history, logs nothing and never fails: unknown ids are accepted.
class NetworkActivityTracker : public QObject {
    Q_OBJECT
public:
    enum class OperationType { github, anthropic, general };
    enum class OperationStatus { none, inProgress, success, warning, error };

    struct NetworkOperation {
        QUuid id;
        QString description;
        OperationType type = OperationType::general;
        QDateTime startTime;
        double progress = 0;
        OperationStatus status = OperationStatus::inProgress;
        /// The user can stop it from the indicator (setCancel()), and has not yet.
        bool cancellable = false;
        /// The user asked to stop it; it runs until its owner ends it.
        bool cancelling = false;
    };

    /// How long a completion message (and a success/error status) stays.
    static constexpr int completionClearDelayMs = 3000;

    /// A tracker on `clock` (tests pass a fake one).
    explicit NetworkActivityTracker(Clock &clock = Clock::system(), QObject *parent = nullptr);

    /// Registers a running operation (status inProgress, progress 0) and returns its id.
    QUuid startOperation(const QString &description, OperationType type);
    /// Ends without a result: no message; the status becomes none when nothing else runs.
    void endOperation(const QUuid &id);
    /// Ends with a result; a present `message` becomes the completion message.
    void endOperation(const QUuid &id, bool success, const std::optional<QString> &message);
    /// Ends with a warning status and message; cleared like any other result.
    void endOperationWithWarning(const QUuid &id, const QString &message);
    /// Makes a running operation one the user can stop from the indicator: cancel() calls
    /// `stop` once. Unknown ids are ignored.
    void setCancel(const QUuid &id, std::function<void()> stop);
    /// The user's stop of a cancellable running operation: its `stop` is called (once), and it
    /// shows as being cancelled until its owner ends it, as it would end anyway.
    void cancel(const QUuid &id);

    /// Forgets every running operation; the status becomes none, the message stays.
    void endAllOperations();
    /// Sets a running operation's progress, clamped to 0...1; unknown ids are ignored.
    void updateProgress(const QUuid &id, double progress);

    QList<NetworkOperation> activeOperations() const { return m_operations; }
    bool isActive() const { return m_isActive; }
    std::optional<QString> lastCompletedMessage() const { return m_lastMessage; }
    OperationStatus lastOperationStatus() const { return m_status; }
    /// The oldest running operation, if any.
    std::optional<NetworkOperation> currentOperation() const;
    /// "" when idle; the oldest description, plus " (+N more)" when N others run.
    QString operationDescription() const;

    Clock &clock() const { return m_clock; }

Q_SIGNALS:
    /// Any published value changed (operations, isActive, message or status).
    void changed();
    /// The completion message changed (set, replaced or cleared).
    void lastCompletedMessageChanged();

private:
    void removeOperation(const QUuid &id);
    void setMessage(const std::optional<QString> &message);
    void scheduleCompletionClear(const std::optional<QString> &message);

    Clock &m_clock;
    QList<NetworkOperation> m_operations;
    QHash<QUuid, std::function<void()>> m_stops;
    bool m_isActive = false;
    std::optional<QString> m_lastMessage;
    OperationStatus m_status = OperationStatus::none;
};
