#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

/// What happened to one path, as bits that do not depend on the kernel interface.
enum WatchFlag : quint32 {
    watchCreated = 0x100,
    watchRemoved = 0x200,
    watchMetadata = 0x400,
    watchRenamed = 0x800,
    watchModified = 0x1000,
    watchIsDirectory = 0x20000,
    watchOverflow = 0x40000, ///< the kernel dropped events; the path is the watched root
    watchGitRef = 0x80000,   ///< HEAD, the index, packed-refs or a ref of the root's git folder changed
};

/// One change below a watched folder.
class Logger;

struct WatchEvent {
    QString path;   ///< absolute
    quint32 flags;  ///< WatchFlag bits
};

/// Recursive inotify watching of one folder on a thread of its own.
///
/// Every folder below the root is watched except folders named ".git" and symbolic
/// links (never followed). Folders created or moved in later are watched as they appear,
/// and what they already hold by then is reported as created, so a file written right
/// after its folder is not missed. When the kernel's watch limit is reached one warning
/// is logged and the watcher keeps working with what it watches.
///
/// With setWatchGitRefs(), the few files of the root's git folder that name the branches and
/// what is staged are watched as well, never the rest of it: "HEAD" and "index" of the git
/// folder (the one a ".git" file names, for a linked worktree or a submodule), "packed-refs" and everything below "refs/"
/// of the common folder it shares with its main tree (the same folder when there is none). Their events carry watchGitRef;
/// git's ".lock" files and every other name in those folders are left out.
///
/// Events are handed to the sink on the watcher's own thread, a read's worth at a time,
/// with repeated events of one path within that read merged.
class InotifyWatcher {
public:
    using Sink = std::function<void(QList<WatchEvent>)>;

    /// `logger` hears of a stopped or overflowing watch (from the watcher's thread); it must outlive this.
    InotifyWatcher(QString root, Logger &logger);
    ~InotifyWatcher(); ///< stops as stop() does

    InotifyWatcher(const InotifyWatcher &) = delete;
    InotifyWatcher &operator=(const InotifyWatcher &) = delete;

    /// Also watch what names the branches (see above); set before start().
    void setWatchGitRefs(bool on) { m_watchGitRefs = on; }
    /// Called once on the watcher's thread when the initial walk is done: from then on every
    /// change is seen. Set before start().
    void setOnWatching(std::function<void()> watching) { m_watching = std::move(watching); }

    /// Starts watching; the initial walk runs on the watcher's thread, so this returns at
    /// once. False (and nothing watched) when the kernel refuses an inotify instance.
    bool start(Sink sink);
    /// Stops the thread and closes the instance; the sink is not called afterwards.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    /// What a watched folder is: part of the working tree, its git folder or the common one
    /// (only some names in them count), or a folder below "refs/".
    enum class Kind { tree, gitFolder, commonFolder, refs };

    void run();
    void addGitRefWatches();
    QStringList addTree(const QString &path, bool collectContents, Kind kind = Kind::tree);
    void addWatch(const QString &path, Kind kind);
    void removeTree(const QString &path);
    void readEvents(QList<WatchEvent> &out);

    QString m_root;
    Logger &m_logger;
    Sink m_sink;
    std::function<void()> m_watching;
    int m_fd = -1;
    int m_stopFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    QHash<int, QString> m_paths; // watch descriptor -> folder (watcher thread only)
    QHash<int, Kind> m_kinds;    // watch descriptor -> what it watches, when not Kind::tree
    bool m_watchGitRefs = false;
    bool m_limitWarned = false;
};
