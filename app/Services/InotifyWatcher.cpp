/*
 * Turns inotify events below one folder into merged WatchEvent lists on a dedicated thread.
 * start() opens the inotify instance and an eventfd; run() then walks the tree once, waits in
 * poll(), drains the queue through readEvents() and hands the batch to the sink. m_paths and
 * m_kinds tie a watch descriptor to its folder, because the kernel reports only a descriptor and a
 * bare name, so folder creations and moves must update them. No lock guards m_paths: stop() clears
 * it only after join().
 */
#include "InotifyWatcher.h"

#include "Logger.h"

#include <Platform/GitDirectories.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the kernel refuse files and symbolic links, even when one
// replaced a folder after it was listed. IN_EXCL_UNLINK ends events for files unlinked but still
// open.
constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE
    | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_DELETE_SELF | IN_MOVE_SELF;

// Several bits can map at once: IN_CREATE with IN_ISDIR gives 0x100 | 0x20000 = 0x20100.
quint32 flagsFor(uint32_t mask)
{
    quint32 flags = 0;
    if (mask & IN_CREATE)
        flags |= watchCreated;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= watchRenamed;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flags |= watchModified;
    if (mask & IN_DELETE)
        flags |= watchRemoved;
    if (mask & IN_ATTRIB)
        flags |= watchMetadata;
    if (mask & IN_ISDIR)
        flags |= watchIsDirectory;
    return flags;
}

} // namespace

InotifyWatcher::InotifyWatcher(QString root, Logger &logger) : m_root(std::move(root)), m_logger(logger)
{
    // Paths are later joined with '/' and compared to m_root, so "/srv/repo//" becomes
    // "/srv/repo"; the size check keeps "/" itself.
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

InotifyWatcher::~InotifyWatcher()
{
    stop();
}

bool InotifyWatcher::start(Sink sink)
{
    if (isRunning())
        return true;
    // Non-blocking, because readEvents() reads until the queue is empty and would otherwise hang
    // there.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_stopFd < 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_sink = std::move(sink);
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void InotifyWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    // The flag ends a walk between two folders; the eventfd write wakes a poll() that has no
    // timeout. Call this from outside the sink, as a thread cannot join itself.
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_stopFd, &one, sizeof one);
    // Joined before the descriptors close, since the thread still polls and reads them.
    m_thread.join();
    ::close(m_fd);
    ::close(m_stopFd);
    m_fd = m_stopFd = -1;
    m_paths.clear();
    m_sink = nullptr;
    m_watching = nullptr;
}

void InotifyWatcher::run()
{
    addTree(m_root, false);
    if (m_watchGitRefs)
        addGitRefWatches();
    if (m_watching && !m_stopping)
        m_watching();
    QList<WatchEvent> batch;
    while (!m_stopping) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            m_logger.log(QStringLiteral("File watcher stopped: ") + QString::fromLocal8Bit(std::strerror(errno)),
                         LogLevel::error, LogCategory::fileOperations);
            return;
        }
        if (m_stopping || (fds[1].revents & POLLIN))
            return;
        batch.clear();
        readEvents(batch);
        if (!batch.isEmpty() && !m_stopping)
            m_sink(batch);
    }
}

void InotifyWatcher::addGitRefWatches()
{
    // Found on this thread: a ".git" file is read to learn where the git folder lies.
    const GitDirectories dirs = GitDirectories::at(m_root);
    if (!dirs.found())
        return;
    // In an ordinary repository both folders are the same. A second watch on it would return the
    // same descriptor and overwrite its kind, losing HEAD and index, hence the comparison below.
    addWatch(dirs.own, Kind::gitFolder);
    // The main tree's HEAD there is not this tree's; its packed refs are everyone's.
    if (dirs.common != dirs.own)
        addWatch(dirs.common, Kind::commonFolder);
    addTree(dirs.common + QStringLiteral("/refs"), false, Kind::refs);
}

void InotifyWatcher::addWatch(const QString &path, Kind kind)
{
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kMask);
    if (wd >= 0) {
        // The kernel returns the existing descriptor for a folder already watched, so this insert
        // then replaces its old path.
        m_paths.insert(wd, path);
        // Kind::tree is stored as absence; the removal clears a kind the descriptor carried
        // earlier.
        if (kind == Kind::tree)
            m_kinds.remove(wd);
        else
            m_kinds.insert(wd, kind);
        return;
    }
    // Other failures, such as a folder deleted since it was listed, pass silently.
    if (errno == ENOSPC && !m_limitWarned) {
        m_limitWarned = true;
        m_logger.log(QStringLiteral("File watcher reached the system limit of inotify watches; "
                                    "changes in further folders are not seen (raise "
                                    "fs.inotify.max_user_watches). First folder left out: ")
                         + path,
                     LogLevel::warning, LogCategory::fileOperations);
    }
}

QStringList InotifyWatcher::addTree(const QString &top, bool collectContents, Kind kind)
{
    QStringList found;
    QStringList pending{top};
    while (!pending.isEmpty() && !m_stopping) {
        const QString folder = pending.takeLast();
        // Watched before it is listed: an entry made in between shows up in the listing, as an
        // event or as both, whereas the other order could miss it.
        addWatch(folder, kind);
        DIR *dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            continue;
        while (dirent *ent = ::readdir(dir)) {
            const char *name = ent->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
            bool isDir = ent->d_type == DT_DIR;
            // Some file systems leave d_type unset. lstat() keeps a link to a folder from counting
            // as one, which could lead the walk out of the tree or in circles.
            if (ent->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (collectContents)
                found.append(path);
            if (isDir && std::strcmp(name, ".git") != 0)
                pending.append(path);
        }
        ::closedir(dir);
    }
    return found;
}

void InotifyWatcher::removeTree(const QString &path)
{
    // The slash keeps siblings out: removing "/r/src" must not match "/r/src2".
    const QString prefix = path + QLatin1Char('/');
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it.value() == path || it.value().startsWith(prefix)) {
            ::inotify_rm_watch(m_fd, it.key());
            m_kinds.remove(it.key());
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyWatcher::readEvents(QList<WatchEvent> &out)
{
    alignas(inotify_event) char buffer[64 * 1024];
    QHash<QString, qsizetype> seen; // path -> index in out, so repeats within a read merge
    auto add = [&](const QString &path, quint32 flags) {
        // A file created and then written yields one entry with 0x100 | 0x1000 = 0x1100. The map
        // outlives each read(), so merging spans the whole call, and the order of changes to one
        // path is lost.
        if (const auto it = seen.constFind(path); it != seen.constEnd()) {
            out[*it].flags |= flags;
            return;
        }
        seen.insert(path, out.size());
        out.append(WatchEvent{path, flags});
    };
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: drained
        for (ssize_t offset = 0; offset < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Records vary in length: len counts the name with its NUL padding. Advancing before
            // the branches lets every continue below move on.
            offset += ssize_t(sizeof(inotify_event) + ev->len);
            // An overflow record carries descriptor -1, so it must be handled before the m_paths
            // lookup, which would discard it.
            if (ev->mask & IN_Q_OVERFLOW) {
                m_logger.log(QStringLiteral("File watcher missed events (kernel queue overflow) in ") + m_root,
                             LogLevel::warning, LogCategory::fileOperations);
                add(m_root, watchOverflow | watchModified);
                continue;
            }
            // The kernel has ended this watch, after removeTree(), a deletion or an unmount, so
            // the descriptor stands for no folder any more.
            if (ev->mask & IN_IGNORED) {
                m_paths.remove(ev->wd);
                m_kinds.remove(ev->wd);
                continue;
            }
            // Events queued before removeTree() dropped a folder still arrive and are skipped
            // here.
            const auto folder = m_paths.constFind(ev->wd);
            if (folder == m_paths.constEnd())
                continue;
            if (ev->len == 0) {
                // The root itself renamed or deleted: the repository is gone from where it was
                // opened, which its window must say at once.
                if ((ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && *folder == m_root)
                    add(m_root, watchRemoved | watchIsDirectory);
                continue;
            }
            const QByteArray rawName(ev->name);
            const QString path = *folder + QLatin1Char('/') + QFile::decodeName(rawName);
            const quint32 flags = flagsFor(ev->mask);
            const Kind kind = m_kinds.value(ev->wd, Kind::tree);
            if (kind == Kind::gitFolder || kind == Kind::commonFolder) {
                // Of the git folder itself only the names that say which branch is out, where
                // the branches point and what is staged. The index counts because none of our
                // own reads writes it (they run without git's optional locks): a change there
                // is someone's add, commit or reset.
                if ((kind == Kind::gitFolder && (rawName == "HEAD" || rawName == "index")) || rawName == "packed-refs")
                    add(path, flags | watchGitRef);
                // A lock on the index deleted rather than renamed into place: a git that gave
                // up, or the user clearing one a killed git left. Nothing of the index changed,
                // but the word on the lock no longer holds.
                else if (kind == Kind::gitFolder && rawName == "index.lock" && (ev->mask & IN_DELETE))
                    add(path, flags | watchGitRef);
                continue;
            }
            if (kind == Kind::refs) {
                // git writes "<ref>.lock" and renames it over the ref: the rename is the change.
                if (!rawName.endsWith(".lock"))
                    add(path, flags | watchGitRef);
                if (!(ev->mask & IN_ISDIR))
                    continue;
                // A watch follows the folder itself, not its name, so after a move its stored path
                // would be wrong.
                if (ev->mask & IN_MOVED_FROM)
                    removeTree(path);
                // A new "refs/heads/team" may already hold a branch before its watch exists, so
                // its contents are reported from the listing.
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                    for (const QString &inner : addTree(path, true, Kind::refs))
                        add(inner, watchCreated | watchGitRef);
                }
                continue;
            }
            add(path, flags);
            if (!(ev->mask & IN_ISDIR) || rawName == ".git")
                continue;
            if (ev->mask & IN_MOVED_FROM)
                removeTree(path);
            // A folder renamed inside the tree arrives as IN_MOVED_FROM, then IN_MOVED_TO: the old
            // watches go, and the new path is walked and watched afresh.
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                for (const QString &inner : addTree(path, true))
                    add(inner, watchCreated);
            }
        }
    }
}
