/*
 * Folds change notices, urgent requests and a repeating timer into calls of one start callback.
 * Two flags carry the state between calls: a waiting change, and an urgent run beside another. The
 * owner's setBusy() reports release both.
 */
#include "RefreshScheduler.h"

RefreshScheduler::RefreshScheduler(Clock &clock, std::function<void()> startRefresh, QObject *parent)
    : QObject(parent), m_clock(clock), m_startRefresh(std::move(startRefresh))
{
}

RefreshScheduler::~RefreshScheduler()
{
    stop();
}

void RefreshScheduler::changeSeen()
{
    // A refresh that already runs may have read the tree before this change: one more after
    // it, and only one, however many changes arrive meanwhile.
    if (m_busy) {
        m_waiting = true;
        return;
    }
    m_waiting = false;
    if (m_startRefresh)
        m_startRefresh();
}

void RefreshScheduler::runNow()
{
    if (m_busy && m_overtaking) {
        m_waiting = true;
        return;
    }
    // True only when this run starts beside another: the first call during a refresh starts one, a
    // second waits.
    m_overtaking = m_busy;
    m_waiting = false;
    if (m_startRefresh)
        m_startRefresh();
}

void RefreshScheduler::setBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        return;
    m_overtaking = false;
    // `m_busy` is already false here, so changeSeen() starts the refresh instead of queuing it
    // again.
    if (m_waiting)
        changeSeen();
}

void RefreshScheduler::setInterval(int seconds)
{
    if (m_tick != 0) {
        m_clock.cancel(m_tick);
        m_tick = 0;
    }
    m_intervalSeconds = seconds > 0 ? seconds : 0;
    scheduleTick();
}

void RefreshScheduler::stop()
{
    // `m_intervalSeconds` stays, so ticking resumes only through setInterval().
    m_waiting = false;
    m_overtaking = false;
    if (m_tick != 0) {
        m_clock.cancel(m_tick);
        m_tick = 0;
    }
}

void RefreshScheduler::scheduleTick()
{
    if (m_intervalSeconds <= 0)
        return;
    m_tick = m_clock.schedule(m_intervalSeconds * 1000, this, [this] {
        // This tick has fired, so its id is dropped before the next is scheduled.
        m_tick = 0;
        changeSeen();
        scheduleTick();
    });
}

#include "moc_RefreshScheduler.cpp"
