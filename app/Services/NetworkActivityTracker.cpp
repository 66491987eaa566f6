/*
 * Keeps the running network operations, the status of the latest start or completion and the last
 * completion text, which a timer later takes away. Starting an operation returns the id by which
 * progress, cancelling and ending find it. Cancelling only marks the operation and calls its stop
 * function; it stays listed until it is ended, so its owner must still end it. The active flag is
 * worked out from the list at each removal.
 */
#include "NetworkActivityTracker.h"

#include <QCoreApplication>

NetworkActivityTracker::NetworkActivityTracker(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

QUuid NetworkActivityTracker::startOperation(const QString &description, OperationType type)
{
    NetworkOperation operation;
    operation.id = QUuid::createUuid();
    operation.description = description;
    operation.type = type;
    operation.startTime = m_clock.now();
    m_operations.append(operation);
    m_isActive = true;
    // A new start wins over a completion still on show; the message itself stays.
    m_status = OperationStatus::inProgress;
    Q_EMIT changed();
    return operation.id;
}

void NetworkActivityTracker::endOperation(const QUuid &id)
{
    removeOperation(id);
    // With no outcome to show, the status is reset only when this was the last operation;
    // otherwise it stays as it is.
    if (!m_isActive)
        m_status = OperationStatus::none;
    Q_EMIT changed();
}

void NetworkActivityTracker::endOperation(const QUuid &id, bool success, const std::optional<QString> &message)
{
    removeOperation(id);
    // Without a message the earlier text stays, and the timer set below leaves it alone too, since
    // that text does not equal nullopt.
    if (message)
        setMessage(message);
    m_status = success ? OperationStatus::success : OperationStatus::error;
    Q_EMIT changed();
    scheduleCompletionClear(message);
}

void NetworkActivityTracker::endOperationWithWarning(const QUuid &id, const QString &message)
{
    removeOperation(id);
    setMessage(message);
    m_status = OperationStatus::warning;
    Q_EMIT changed();
    scheduleCompletionClear(message);
}

void NetworkActivityTracker::setCancel(const QUuid &id, std::function<void()> stop)
{
    for (NetworkOperation &operation : m_operations) {
        // An operation already being cancelled takes no new stop function, so it cannot become
        // cancellable again. For an unknown id the function is dropped and nothing is signalled.
        if (operation.id == id && !operation.cancelling) {
            operation.cancellable = true;
            m_stops.insert(id, std::move(stop));
            Q_EMIT changed();
            return;
        }
    }
}

void NetworkActivityTracker::cancel(const QUuid &id)
{
    // Taking the function out of the map makes a second cancel find an empty one and return, so a
    // stop runs once.
    const std::function<void()> stop = m_stops.take(id);
    if (!stop)
        return;
    for (NetworkOperation &operation : m_operations) {
        if (operation.id == id) {
            operation.cancellable = false;
            operation.cancelling = true;
            operation.description = QStringLiteral("Cancelling: ") + operation.description;
        }
    }
    // Called after the loop because it may end the operation at once, which would change the list
    // while it is being walked.
    stop();
    Q_EMIT changed();
}

void NetworkActivityTracker::endAllOperations()
{
    // The stop functions are discarded without being called: this forgets the operations but does
    // not interrupt their work. The last message is kept.
    m_stops.clear();
    m_operations.clear();
    m_isActive = false;
    m_status = OperationStatus::none;
    Q_EMIT changed();
}

void NetworkActivityTracker::updateProgress(const QUuid &id, double progress)
{
    for (NetworkOperation &operation : m_operations) {
        if (operation.id == id) {
            // Held within 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.0.
            operation.progress = qBound(0.0, progress, 1.0);
            Q_EMIT changed();
            return;
        }
    }
}

std::optional<NetworkActivityTracker::NetworkOperation> NetworkActivityTracker::currentOperation() const
{
    if (m_operations.isEmpty())
        return std::nullopt;
    // New operations are appended, so the first is the one running longest.
    return m_operations.first();
}

QString NetworkActivityTracker::operationDescription() const
{
    if (m_operations.isEmpty())
        return {};
    if (m_operations.size() < 2)
        return m_operations.first().description;
    // Three operations led by "Fetch" read as "Fetch (+2 more)".
    return m_operations.first().description + QStringLiteral(" (+") + QString::number(m_operations.size() - 1)
        + QStringLiteral(" more)");
}

void NetworkActivityTracker::removeOperation(const QUuid &id)
{
    // An id that is unknown or already ended removes nothing, so ending twice does no harm to the
    // list.
    m_operations.removeIf([&](const NetworkOperation &operation) { return operation.id == id; });
    m_stops.remove(id);
    m_isActive = !m_operations.isEmpty();
}

void NetworkActivityTracker::setMessage(const std::optional<QString> &message)
{
    // Compared before the assignment, so setting the same text again sends no signal.
    const bool differs = m_lastMessage != message;
    m_lastMessage = message;
    if (differs)
        Q_EMIT lastCompletedMessageChanged();
}

void NetworkActivityTracker::scheduleCompletionClear(const std::optional<QString> &message)
{
    // Each completion clears only its own text: compared by value, so a later
    // completion with another message keeps it, one with the same text loses it here.
    m_clock.schedule(completionClearDelayMs, this, [this, message] {
        if (m_lastMessage == message)
            setMessage(std::nullopt);
        const bool finished = m_status == OperationStatus::success || m_status == OperationStatus::error
            || m_status == OperationStatus::warning;
        // A start during the delay makes the tracker active, and its status is then left alone.
        if (!m_isActive && finished)
            m_status = OperationStatus::none;
        Q_EMIT changed();
    });
}

#include "moc_NetworkActivityTracker.cpp"
