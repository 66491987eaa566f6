#pragma once

#include <Platform/Clock.h>

#include <QObject>
#include <functional>

/// When the repository view refreshes by itself: after the folder watcher saw a change, and
/// every auto-refresh interval. At most one refresh runs and one waits: a change seen while a
/// refresh runs starts one more refresh after it ends, however many changes arrive meanwhile,
/// so an agent writing without pause costs one refresh per burst, never one per write. A change
/// the user waits for (a spec the agent wrote) asks for a run now instead: it starts beside a
/// running refresh, whose result the newer one then replaces, but never beside two.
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
    /// Something the user waits for changed: refreshes now, even while a refresh runs (it reads
    /// everything a waiting one would). While a refresh started so still runs beside another,
    /// a further call waits as changeSeen() does.
    void runNow();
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
    bool m_overtaking = false; // a run started by runNow() beside another is running
    int m_intervalSeconds = 0;
    quint64 m_tick = 0;
};
