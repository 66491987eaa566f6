/*
 * Turns the tracker's state into texts, symbols and tints for a status pill, a toast and a list of
 * running operations. The getters compute their answers from the tracker when called, so a view
 * has to read them again after changed(). The toast also has state of its own here: a new
 * completion message sets its text, shows it and starts its timer, and either that timer or
 * closeToast() ends it.
 */
#include "NetworkActivityPresenter.h"

#include "Services/NetworkActivityTracker.h"

#include <cmath>

namespace {

QString operationSymbol(NetworkActivityTracker::OperationType type)
{
    using OperationType = NetworkActivityTracker::OperationType;
    switch (type) {
    case OperationType::github: return QStringLiteral("arrow.triangle.branch");
    case OperationType::anthropic: return QStringLiteral("brain");
    case OperationType::general: break;
    }
    return QStringLiteral("network");
}

} // namespace

NetworkActivityPresenter::NetworkActivityPresenter(NetworkActivityTracker &tracker, QObject *parent)
    : QObject(parent), m_tracker(tracker)
{
    connect(&m_tracker, &NetworkActivityTracker::changed, this, &NetworkActivityPresenter::changed);
    connect(&m_tracker, &NetworkActivityTracker::lastCompletedMessageChanged, this,
            &NetworkActivityPresenter::onMessageChanged);
}

// Stays true after the last operation ends for as long as the tracker still holds a completion
// message.
bool NetworkActivityPresenter::isVisible() const
{
    return m_tracker.isActive() || m_tracker.lastCompletedMessage().has_value();
}

bool NetworkActivityPresenter::showsSpinner() const { return m_tracker.isActive(); }

std::optional<QString> NetworkActivityPresenter::typeIconSymbol() const
{
    if (!m_tracker.isActive())
        return std::nullopt;
    const auto current = m_tracker.currentOperation();
    if (!current)
        return std::nullopt;
    return operationSymbol(current->type);
}

// The outcome of finished work, so there is none while anything is active or when no message is
// left. A status without an outcome of its own gets the neutral info icon.
std::optional<NetworkActivityPresenter::Icon> NetworkActivityPresenter::statusIcon() const
{
    using Status = NetworkActivityTracker::OperationStatus;
    if (m_tracker.isActive() || !m_tracker.lastCompletedMessage())
        return std::nullopt;
    switch (m_tracker.lastOperationStatus()) {
    case Status::success: return Icon{QStringLiteral("checkmark.circle.fill"), Tint::green};
    case Status::warning: return Icon{QStringLiteral("exclamationmark.triangle.fill"), Tint::orange};
    case Status::error: return Icon{QStringLiteral("xmark.circle.fill"), Tint::red};
    case Status::none:
    case Status::inProgress: break;
    }
    return Icon{QStringLiteral("info.circle.fill"), Tint::secondary};
}

QList<QUuid> NetworkActivityPresenter::runningOperations() const
{
    QList<QUuid> ids;
    for (const NetworkActivityTracker::NetworkOperation &operation : m_tracker.activeOperations())
        ids << operation.id;
    return ids;
}

// Takes the first cancellable operation in the tracker's order. cancelText() searches by the same
// rule, so the label names the operation that cancel() would end; change both together.
std::optional<QUuid> NetworkActivityPresenter::cancellableOperation() const
{
    for (const NetworkActivityTracker::NetworkOperation &operation : m_tracker.activeOperations())
        if (operation.cancellable)
            return operation.id;
    return std::nullopt;
}

QString NetworkActivityPresenter::cancelText() const
{
    for (const NetworkActivityTracker::NetworkOperation &operation : m_tracker.activeOperations())
        if (operation.cancellable)
            return QStringLiteral("Cancel ") + operation.description;
    return {};
}

// Looks the operation up at the moment of the call, and does nothing if none can be cancelled by
// then.
void NetworkActivityPresenter::cancel()
{
    if (const std::optional<QUuid> id = cancellableOperation())
        m_tracker.cancel(*id);
}

QString NetworkActivityPresenter::pillText() const
{
    if (m_tracker.isActive())
        return m_tracker.operationDescription();
    return m_tracker.lastCompletedMessage().value_or(QString());
}

bool NetworkActivityPresenter::showsProgressBar() const { return m_tracker.currentOperation().has_value(); }

// Zero or less counts as not known yet. showsProgressBar() is still true then, so a view must
// handle a bar without a value.
std::optional<double> NetworkActivityPresenter::progress() const
{
    const auto current = m_tracker.currentOperation();
    if (!current || current->progress <= 0)
        return std::nullopt;
    return current->progress;
}

bool NetworkActivityPresenter::showsDetailsButton() const { return m_tracker.activeOperations().size() > 1; }

// Unlike statusIcon(), this does not ask whether anything is active; the last status alone
// decides.
std::optional<NetworkActivityPresenter::Tint> NetworkActivityPresenter::pillBackgroundTint() const
{
    using Status = NetworkActivityTracker::OperationStatus;
    switch (m_tracker.lastOperationStatus()) {
    case Status::success: return Tint::green;
    case Status::warning: return Tint::orange;
    case Status::error: return Tint::red;
    case Status::none:
    case Status::inProgress: break;
    }
    return std::nullopt;
}

bool NetworkActivityPresenter::isToastShown() const { return m_toastVisible && isVisible(); }

// Differs from statusIcon(): a warning has no icon of its own here and shares the blue info icon.
NetworkActivityPresenter::Icon NetworkActivityPresenter::toastIcon() const
{
    using Status = NetworkActivityTracker::OperationStatus;
    switch (m_tracker.lastOperationStatus()) {
    case Status::success: return Icon{QStringLiteral("checkmark.circle.fill"), Tint::green};
    case Status::error: return Icon{QStringLiteral("xmark.circle.fill"), Tint::red};
    case Status::none:
    case Status::inProgress:
    case Status::warning: break;
    }
    return Icon{QStringLiteral("info.circle.fill"), Tint::blue};
}

void NetworkActivityPresenter::closeToast()
{
    // A second close emits nothing.
    if (!m_toastVisible)
        return;
    m_toastVisible = false;
    m_tracker.clock().cancel(m_toastTimer);
    Q_EMIT changed();
}

QList<NetworkActivityPresenter::DetailRow> NetworkActivityPresenter::detailRows() const
{
    // Read once, so the elapsed times of all rows refer to the same instant.
    const QDateTime now = m_tracker.clock().now();
    QList<DetailRow> rows;
    for (const auto &operation : m_tracker.activeOperations()) {
        DetailRow row;
        row.id = operation.id;
        row.iconSymbol = operationSymbol(operation.type);
        row.description = operation.description;
        if (operation.progress > 0)
            row.progress = operation.progress;
        row.elapsed = formatDuration(operation.startTime.msecsTo(now) / 1000.0);
        rows << row;
    }
    return rows;
}

// Drops fractions instead of rounding and has no hours: 59.9 gives "59s", 125.9 gives "2m 5s" and
// 3725 gives "62m 5s".
QString NetworkActivityPresenter::formatDuration(double seconds)
{
    if (seconds < 60)
        return QString::number(qint64(std::trunc(seconds))) + QLatin1Char('s');
    const qint64 minutes = qint64(std::trunc(seconds / 60));
    const qint64 rest = qint64(std::trunc(std::fmod(seconds, 60.0)));
    return QString::number(minutes) + QStringLiteral("m ") + QString::number(rest) + QLatin1Char('s');
}

void NetworkActivityPresenter::onMessageChanged()
{
    // The tracker clearing its message never hides the toast; only its own timer does.
    const auto message = m_tracker.lastCompletedMessage();
    // A cleared or empty message leaves a showing toast with its text and its remaining time.
    if (!message || message->isEmpty())
        return;
    m_toastMessage = *message;
    m_toastVisible = true;
    // One timer per toast: a newer message restarts the time, so an older
    // completion's timer can no longer cut a newer toast short.
    m_tracker.clock().cancel(m_toastTimer);
    m_toastTimer = m_tracker.clock().schedule(toastDurationMs, this, [this] {
        // The timer has fired, so its id is forgotten before listeners hear of the change.
        m_toastTimer = 0;
        m_toastVisible = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

#include "moc_NetworkActivityPresenter.cpp"
