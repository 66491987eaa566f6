#include "ClaudeWatcher.h"

#include "Logger.h"
#include "OwnWrites.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

ClaudeWatcher::ClaudeWatcher(const QString &path, Logger &logger, Clock &clock, const OwnWrites *ownWrites,
                             QObject *parent)
    : QObject(parent), m_path(path), m_logger(logger), m_clock(clock), m_ownWrites(ownWrites)
{
}

ClaudeWatcher::~ClaudeWatcher()
{
    stop();
}

void ClaudeWatcher::start()
{
    if (m_isRunning)
        return;
    auto stream = std::make_unique<InotifyWatcher>(m_path, m_logger);
    stream->setWatchGitRefs(true);
    QPointer<ClaudeWatcher> self(this);
    stream->setOnWatching([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && self->m_isRunning && self->onWatching)
                    self->onWatching();
            },
            Qt::QueuedConnection);
    });
    // The sink runs on the inotify thread; hopping through the event loop keeps every
    // use of the batch state on the main thread, and the guard drops events that arrive
    // after this watcher is gone.
    const bool started = stream->start([self](QList<WatchEvent> events) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, events = std::move(events)] {
                if (self && self->m_isRunning)
                    self->enqueue(events);
            },
            Qt::QueuedConnection);
    });
    if (!started)
        return;
    m_stream = std::move(stream);
    m_isRunning = true;
    m_rootIdentity = identityOf(m_path);
    if (m_rootIdentity)
        m_rootCheckId = m_clock.schedule(rootCheckMs, this, [this] { checkRoot(); });
}

std::optional<ClaudeWatcher::Identity> ClaudeWatcher::identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

void ClaudeWatcher::checkRoot()
{
    m_rootCheckId = 0;
    if (identityOf(m_path) == m_rootIdentity) {
        m_rootCheckId = m_clock.schedule(rootCheckMs, this, [this] { checkRoot(); });
        return;
    }
    // Once is enough: what the path leads to now is not this watcher's folder.
    m_logger.log(QStringLiteral("The watched folder is no longer at ") + m_path, LogLevel::warning,
                 LogCategory::fileOperations);
    if (onRootMoved)
        onRootMoved();
}

void ClaudeWatcher::stop()
{
    if (!m_isRunning)
        return;
    m_stream.reset();
    m_isRunning = false;
    m_pending.clear();
    if (m_flushId != 0) {
        m_clock.cancel(m_flushId);
        m_flushId = 0;
    }
    if (m_rootCheckId != 0) {
        m_clock.cancel(m_rootCheckId);
        m_rootCheckId = 0;
    }
}

void ClaudeWatcher::enqueue(const QList<WatchEvent> &events)
{
    // The first event after a batch comes no earlier than that batch, so gathering for the
    // latency keeps batches the debounce interval apart without dropping one.
    static_assert(std::chrono::milliseconds(latencyMs) >= eventDebounceInterval);
    m_pending.append(events);
    if (m_flushId == 0)
        m_flushId = m_clock.schedule(latencyMs, this, [this] { flush(); });
}

void ClaudeWatcher::flush()
{
    m_flushId = 0;
    const QList<WatchEvent> batch = std::exchange(m_pending, {});
    if (!batch.isEmpty())
        handleEvents(batch);
}

void ClaudeWatcher::handleEvents(const QList<WatchEvent> &events)
{
    // A batch is never dropped for coming soon after the last one: the change it carries
    // would then stay unseen until something else happened.
    const QDateTime nowTime = m_clock.now();
    m_lastEventTime = nowTime;

    Logger &logger = m_logger;
    const bool verbose = logger.isDebugEnabled();
    QStringList kept;
    QStringList refs;
    for (const WatchEvent &event : events) {
        if (event.flags & (watchGitRef | watchOverflow))
            refs.append(event.path.section(QLatin1Char('/'), -1));
        if (event.flags & watchGitRef)
            continue;
        if (event.path.contains(QLatin1String("/.git/")))
            continue;
        if (verbose) {
            logger.log(QStringLiteral("FSEvent: ") + event.path + QStringLiteral(" flags: ")
                           + QString::number(event.flags),
                       LogLevel::verbose, LogCategory::fileOperations);
        }
        if (!m_ownWrites || !m_ownWrites->covers(event.path, nowTime))
            kept.append(event.path);
    }
    if (!refs.isEmpty()) {
        refs.removeDuplicates();
        logger.log(QStringLiteral("Git refs changed: ") + refs.join(QStringLiteral(", ")), LogLevel::debug,
                   LogCategory::git);
        if (onGitRefsChange)
            onGitRefsChange();
    }
    if (kept.isEmpty())
        return;

    QStringList names;
    names.reserve(kept.size());
    for (const QString &path : kept)
        names.append(path.section(QLatin1Char('/'), -1));
    logger.log(QStringLiteral("File changes detected: ") + names.join(QStringLiteral(", ")), LogLevel::debug,
               LogCategory::fileOperations);
    if (onFileChange)
        onFileChange(kept);
}

#include "moc_ClaudeWatcher.cpp"
