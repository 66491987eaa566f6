#pragma once

#include "InotifyWatcher.h"

#include <Platform/Clock.h>

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class OwnWrites;

/// Notices files that change on disk inside one working tree, so the application can
/// follow what an agent writes while it works.
///
/// Events from the recursive inotify layer are gathered on the main thread for
/// `latencyMs` after the first one, then the batch goes through handleEvents(): paths
/// inside "/.git/" are dropped, every other event is kept (a removal and a mode change are
/// changes git reports too; an overflow names the root). Kept paths reach `onFileChange` on
/// the main thread, in event order; a path can appear more than once.
///
/// The git folder itself is not watched, except the few files that name the branches and what
/// is staged (HEAD, the index, packed-refs, refs/; see InotifyWatcher): a batch with a change
/// there, or an overflow, calls `onGitRefsChange` once, whoever made the change (the agent's
/// add, commit, reset, switch, fetch or push, or our own).
///
/// Batches handed over while running are at least `eventDebounceInterval` apart: events that
/// come sooner after the last accepted batch wait in the next one. No batch is ever dropped for
/// coming soon, since the change it carries would then stay unseen until something else
/// happened; the repository view coalesces the refreshes they cause.
///
/// inotify sees nothing of the folders above the root: a rename of one of them moves the
/// working tree without an event inside it. So while running, the watcher checks every
/// `rootCheckMs` that the root's path still leads to the folder it started on, and calls
/// `onRootMoved` once when it does not.
///
/// inotify cannot tell which process wrote a file, so the application's own writes are
/// left out by path instead: code that saves a file notes it first in the program's OwnWrites,
/// and events for that path (or its save-temporary "path.*") within `OwnWrites::windowMs` are
/// dropped. Child processes (git, the terminal's shell, the agent) are never left out.
class ClaudeWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int latencyMs = 500;
    /// The least time between two batches handed over while running.
    static constexpr std::chrono::milliseconds eventDebounceInterval{500};
    static constexpr int rootCheckMs = 1000;

    /// A stopped watcher for `path` (the working tree's root). `clock` drives batching; `logger`
    /// (used from the watcher's thread too) must outlive the watcher, and so must `ownWrites`:
    /// the writes it holds are left out (none: every change is kept).
    ClaudeWatcher(const QString &path, Logger &logger, Clock &clock = Clock::system(),
                  const OwnWrites *ownWrites = nullptr, QObject *parent = nullptr);
    ~ClaudeWatcher() override; ///< stops as stop() does

    /// Set before start(); called on the main thread with each accepted batch.
    std::function<void(const QStringList &paths)> onFileChange;
    /// Set before start(); called on the main thread after a batch in which HEAD, the index or a
    /// ref changed.
    std::function<void()> onGitRefsChange;
    /// Set before start(); called on the main thread, once, when the root's path no longer
    /// leads to the folder the watcher started on (it, or a folder above it, was moved or
    /// deleted).
    std::function<void()> onRootMoved;
    /// Set before start(); called on the main thread, once, when every folder is watched: a
    /// change made before then may not have been seen.
    std::function<void()> onWatching;

    QString path() const { return m_path; }
    bool isRunning() const { return m_isRunning; }
    /// When handleEvents() last accepted a batch, by the watcher's clock, whether or not it kept
    /// anything; the start of 1970 before the first. Survives stop().
    QDateTime lastEventTime() const { return m_lastEventTime; }

    /// Starts watching; a second call while running does nothing. When the kernel refuses
    /// an inotify instance the watcher stays stopped (start() may be tried again).
    void start();
    /// Stops watching; events not yet handed over are dropped. Does nothing when stopped.
    void stop();

    /// Runs one gathered batch through the filter and hands the kept paths to
    /// `onFileChange`. The inotify layer's entry point; tests call it directly.
    void handleEvents(const QList<WatchEvent> &events);

private:
    void enqueue(const QList<WatchEvent> &events);
    void flush();
    void checkRoot();

    /// Device and inode of the root, as the path led when the watcher started.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &) const = default;
    };
    static std::optional<Identity> identityOf(const QString &path);

    QString m_path;
    Logger &m_logger;
    Clock &m_clock;
    const OwnWrites *m_ownWrites;
    bool m_isRunning = false;
    QDateTime m_lastEventTime = QDateTime::fromMSecsSinceEpoch(0);
    std::unique_ptr<InotifyWatcher> m_stream;
    QList<WatchEvent> m_pending;
    quint64 m_flushId = 0;
    std::optional<Identity> m_rootIdentity;
    quint64 m_rootCheckId = 0;
};
