#pragma once

#include <Platform/Background.h>
#include <Platform/Clock.h>

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class ClaudeWatcher;
class Logger;
class Preferences;
class RefreshScheduler;

/// When the window's repository is read again by itself: the folder watcher's batches, a
/// change in the git folder, and the "autoRefreshInterval" preference (seconds, 0 = never),
/// coalesced by a RefreshScheduler; a spec the agent wrote at once. Also says when the root no
/// longer leads to the folder that was opened. A part of RepositoryLoader, which keeps what
/// the changes mean for the next refresh.
class RepositoryWatch : public QObject {
    Q_OBJECT
public:
    /// What the watch calls, on the main thread.
    struct Hooks {
        /// Paths (absolute) that changed, before the refresh they ask for starts.
        std::function<void(const QStringList &paths)> filesChanged;
        /// HEAD, the index or a ref changed, before the refresh it asks for starts.
        std::function<void()> gitRefsChanged;
        /// The root was moved or deleted, or a folder above it renamed.
        std::function<void()> rootMoved;
        /// Starts one refresh in the background.
        std::function<void()> refresh;
    };

    /// `logger`, `preferences` and `clock` must outlive the watch; `clock` drives the
    /// watcher's batching, its root check and the interval.
    RepositoryWatch(Logger &logger, Preferences &preferences, Clock &clock, Hooks hooks, QObject *parent = nullptr);
    ~RepositoryWatch() override;

    /// Watches the working tree at `root`, and refreshes every interval, from now on.
    /// `loadedRefs`: GitRefStamp::of(root) as it was when what is shown was read. Once the
    /// watcher sees every folder, the stamp is taken again: a branch, HEAD or the index written
    /// before the watcher could see it is then read again, as a write it saw would be.
    void start(const QString &root, const QByteArray &loadedRefs);
    /// Stops watching, forgets a waiting refresh and stops the interval (the repository closed).
    void stop();
    /// Whether every change from now on is seen: the watcher looks everywhere, and what was
    /// written before it looked was compared with what the load read.
    bool seesEverything() const { return m_seesEverything; }
    /// Whether a refresh runs: a change seen meanwhile starts one more once it has ended.
    void setBusy(bool busy);
    /// What the folder watcher calls with each batch of changed paths (absolute).
    void handleFileChanges(const QStringList &paths);

private:
    void refsChanged();

    Logger &m_logger;
    Preferences &m_preferences;
    Clock &m_clock;
    Hooks m_hooks;
    std::unique_ptr<ClaudeWatcher> m_watcher;
    std::unique_ptr<RefreshScheduler> m_scheduler;
    Background::Task m_refsCheck{this}; ///< the stamp taken again once the watcher sees everything
    bool m_seesEverything = false;
};
