/*
 * Implements the clock with system time and one QTimer per scheduled call, filed under its id
 * until it fires, is cancelled or is destroyed.
 */
#include "Clock.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    quint64 schedule(int ms, QObject *receiver, std::function<void()> fn) override
    {
        // Incremented before use, so the first id is 1.
        const quint64 id = ++m_next;
        // As the receiver's child, the timer dies with it, which drops the pending call.
        auto *timer = new QTimer(receiver);
        timer->setSingleShot(true);
        m_timers.insert(id, timer);
        QObject::connect(timer, &QTimer::timeout, receiver, [this, id, timer, fn = std::move(fn)] {
            // Removed before fn() runs, so cancelling this id from inside it finds nothing.
            m_timers.remove(id);
            timer->deleteLater();
            fn();
        });
        QObject::connect(timer, &QObject::destroyed, [this, id] { m_timers.remove(id); });
        timer->start(ms);
        return id;
    }

    void cancel(quint64 id) override
    {
        if (QPointer<QTimer> timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    quint64 m_next = 0;
    QHash<quint64, QPointer<QTimer>> m_timers;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
