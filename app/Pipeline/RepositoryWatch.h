#pragma once

#include <Platform/Background.h>
#include <Platform/Clock.h>

#include "RefreshWork.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class ClaudeWatcher;
class Logger;
class OwnWrites;
class Preferences;
class RefreshScheduler;
class RepositoryLoader;

/// When the window's repository is read again by itself: the folder watcher's batches, a
/// change in the git folder, and the "autoRefreshInterval" preference (seconds, 0 = never),
/// coalesced by a RefreshScheduler; a spec the agent wrote at once. Also says when the root no
/// longer leads to the folder that was opened. Keeps the changes seen until a refresh shows
/// them, and asks `loader` to read them again, handing what is pending in one value
/// (`refresh(pending.take())`); it follows the loader's signals (what was
/// opened, closed, when a refresh starts, ends and runs), and the loader knows nothing of it.
class RepositoryWatch : public QObject {
    Q_OBJECT
public:
    /// `logger`, `preferences`, `clock`, `loader` and `ownWrites` must outlive the watch; `clock`
    /// drives the watcher's batching, its root check and the interval; the watcher leaves out
    /// the application's own writes `ownWrites` holds (none: it keeps every change).
    RepositoryWatch(Logger &logger, Preferences &preferences, Clock &clock, RepositoryLoader &loader,
                    const OwnWrites *ownWrites, QObject *parent = nullptr);
    ~RepositoryWatch() override;

    /// Watches the working tree at `root`, and refreshes every interval, from now on.
    /// `loadedRefs`: GitRefStamp::of(root) as it was when what is shown was read. Once the
    /// watcher sees every folder, the stamp is taken again: a branch, HEAD or the index written
    /// before the watcher could see it is then read again, as a write it saw would be.
    void start(const QString &root, const QByteArray &loadedRefs);
    /// Stops watching, forgets a waiting refresh and the changes seen, and stops the interval
    /// (the repository closed).
    void stop();
    /// Whether every change from now on is seen: the watcher looks everywhere, and what was
    /// written before it looked was compared with what the load read.
    bool seesEverything() const { return m_seesEverything; }
    /// Whether a refresh runs: a change seen meanwhile starts one more once it has ended.
    void setBusy(bool busy);
    /// What the folder watcher calls with each batch of changed paths (absolute). Public for
    /// benchmarks and tests that change files as the watcher would see them.
    void handleFileChanges(const QStringList &paths);
    /// What the folder watcher calls after a batch in which HEAD, the index or a ref changed:
    /// the branches are read again, and the status of the entries that moved. Public for
    /// benchmarks and tests that run git as the agent would.
    void refsChanged();
    /// Starts one refresh of the changes seen (everything when a whole read is owed).
    void refreshPending();
    /// The changes seen that no refresh has shown yet.
    const RefreshWork::Pending &pending() const { return m_pending; }

private:
    void noteStarted(bool wholeAsked);
    void noteEnded(bool published);

    Logger &m_logger;
    Preferences &m_preferences;
    Clock &m_clock;
    RepositoryLoader &m_loader;
    const OwnWrites *m_ownWrites;
    RefreshWork::Pending m_pending;
    /// What the refresh started last took of the pending changes: the loader keeps only the
    /// newest refresh, so only its end ever comes.
    std::optional<RefreshWork::Pending::Taken> m_taken;
    std::unique_ptr<ClaudeWatcher> m_watcher;
    std::unique_ptr<RefreshScheduler> m_scheduler;
    Background::Task m_refsCheck{this}; ///< the stamp taken again once the watcher sees everything
    bool m_seesEverything = false;
};
