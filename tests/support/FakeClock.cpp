/*
 * Pending calls sit in a multimap keyed by due millisecond, and advance() takes them out in key
 * order and runs them on the caller's thread, so equal due times run in the order they were
 * scheduled.
 */
#include "FakeClock.h"

#include <QTimeZone>

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

quint64 FakeClock::schedule(int ms, QObject *receiver, std::function<void()> fn)
{
    const quint64 id = ++m_next;
    m_pending.emplace(m_now.toMSecsSinceEpoch() + qMax(0, ms), Pending{id, receiver, std::move(fn)});
    return id;
}

void FakeClock::cancel(quint64 id)
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->second.id == id) {
            m_pending.erase(it);
            return;
        }
    }
}

void FakeClock::advance(qint64 ms)
{
    const qint64 end = m_now.toMSecsSinceEpoch() + ms;
    while (!m_pending.empty() && m_pending.begin()->first <= end) {
        // Taken out before it runs, so the call may itself schedule or cancel; a new call due by
        // `end` still runs in this advance().
        auto node = m_pending.extract(m_pending.begin());
        m_now = QDateTime::fromMSecsSinceEpoch(node.key(), m_now.timeZone());
        if (node.mapped().receiver)
            node.mapped().fn();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(end, m_now.timeZone());
}
