#pragma once

#include <Platform/Clock.h>

#include <QObject>
#include <functional>

/// When the repository view refreshes by itself: after the folder watcher saw a change, and
/// every auto-refresh interval. At most one refresh runs and one waits: a change seen while a
/// refresh runs starts one more refresh after it ends, however many changes arrive meanwhile,
/// so an agent writing without pause costs one refresh per burst, never one per write.
///
/// Main thread. The clock drives the interval, so tests step it without sleeping.
class RefreshScheduler : public QObject {
    Q_OBJECT
public:
    /// `startRefresh` starts one refresh; the owner reports through setBusy() while any runs.
    RefreshScheduler(Clock &clock, std::function<void()> startRefresh, QObject *parent = nullptr);
    ~RefreshScheduler() override;

    /// Something changed: refreshes now, or once the refresh that runs has ended.
    void changeSeen();
    /// Whether a refresh runs (whoever started it). When the last one ends with a change
    /// waiting, the waiting refresh starts.
    void setBusy(bool busy);
    /// Refreshes every `seconds` on its own (0 or less: never). Restarts the count.
    void setInterval(int seconds);
    /// Forgets a waiting refresh and stops the interval (the repository closed).
    void stop();

    bool isWaiting() const { return m_waiting; }
    int interval() const { return m_intervalSeconds; }

private:
    void scheduleTick();

    Clock &m_clock;
    std::function<void()> m_startRefresh;
    bool m_busy = false;
    bool m_waiting = false;
    int m_intervalSeconds = 0;
    quint64 m_tick = 0;
};
