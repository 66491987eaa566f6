#pragma once

#include <Platform/Clock.h>

#include <QPointer>
#include <map>

/// A clock that moves only when told: advance() runs every due call in time order.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 3, 4), QTime(8, 9, 10)));

    QDateTime now() const override { return m_now; }
    quint64 schedule(int ms, QObject *receiver, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    /// Moves time forward by `ms`, running each due call at its own time.
    void advance(qint64 ms);
    void setNow(const QDateTime &now) { m_now = now; }
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Pending {
        quint64 id;
        QPointer<QObject> receiver;
        std::function<void()> fn;
    };
    QDateTime m_now;
    quint64 m_next = 0;
    std::multimap<qint64, Pending> m_pending; // due time (ms since epoch) -> call
};
