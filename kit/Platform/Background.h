#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

/// Counts the states a receiver has shown, so that a result computed for an earlier one is
/// dropped. The receiver advances it whenever what it shows is replaced (a repository closed,
/// another file chosen). Main thread only, like its receiver.
class Generation {
public:
    quint64 current() const { return m_value; }
    /// Makes every result still on its way stale; returns the new value.
    quint64 advance() { return ++m_value; }

private:
    quint64 m_value = 0;
};

/// The one way work leaves the UI thread: `work` runs on a pool and `apply` gets its result on
/// `receiver`'s thread, never after the receiver was destroyed. Git runs, file reads, keyring
/// calls and folder walks all go through here, so the window never waits for them.
namespace Background {

/// Work that must not run beside other work of its kind (one keyring conversation at a time),
/// or that must not take every core (a parallel folder walk leaves room for the UI and git).
class Lane {
public:
    explicit Lane(int maxThreads) { m_pool.setMaxThreadCount(qMax(1, maxThreads)); }
    /// Waits for what was queued: the work may still use what its owner holds.
    ~Lane() { m_pool.waitForDone(); }
    Lane(const Lane &) = delete;
    Lane &operator=(const Lane &) = delete;

    QThreadPool *pool() { return &m_pool; }

private:
    QThreadPool m_pool;
};

/// The pool run(), start(), detach() and release() share. Not Qt's global pool: Qt's own
/// painting and image scaling split large jobs over that one and wait for the pieces on the
/// UI thread, so work here that waits on another process (a keyring behind its unlock prompt,
/// a session bus that never answers) would freeze the window once it held every thread of it.
inline QThreadPool *pool()
{
    // Never deleted: at exit a stuck call may still hold a thread, and the program ends
    // without waiting for it (finish()).
    static QThreadPool *const shared = new QThreadPool;
    return shared;
}

template <typename Work>
using ResultOf = std::invoke_result_t<std::decay_t<Work>>;

namespace detail {
template <typename Result, typename Apply>
QFutureWatcher<Result> *watch(QObject *receiver, Apply &&apply)
{
    static_assert(!std::is_void_v<Result>, "background work hands back a result");
    // The watcher is the receiver's child: when the receiver goes first, nobody is called.
    // Connected before the future is set, so work that finishes at once is not missed.
    auto *watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, apply = std::forward<Apply>(apply)]() mutable {
                         Result result = watcher->result();
                         watcher->deleteLater();
                         apply(std::move(result));
                     });
    return watcher;
}
} // namespace detail

/// Returns the work's future for a caller that must later wait for it (a last write queued
/// behind it); most callers ignore it.
template <typename Work, typename Apply>
QFuture<ResultOf<Work>> run(QObject *receiver, Work &&work, Apply &&apply)
{
    auto *watcher = detail::watch<ResultOf<Work>>(receiver, std::forward<Apply>(apply));
    QFuture<ResultOf<Work>> future = QtConcurrent::run(pool(), std::forward<Work>(work));
    watcher->setFuture(future);
    return future;
}

/// As run(), on `lane` instead of the shared pool().
template <typename Work, typename Apply>
void run(QObject *receiver, Lane &lane, Work &&work, Apply &&apply)
{
    auto *watcher = detail::watch<ResultOf<Work>>(receiver, std::forward<Apply>(apply));
    watcher->setFuture(QtConcurrent::run(lane.pool(), std::forward<Work>(work)));
}

/// Work whose result nobody waits for (a best-effort cleanup). It must own what it uses.
template <typename Work>
void detach(Work &&work)
{
    pool()->start(std::forward<Work>(work));
}

/// Work that returns its future to a caller that is itself off the UI thread and joins it.
template <typename Work>
auto start(Work &&work)
{
    return QtConcurrent::run(pool(), std::forward<Work>(work));
}

/// Calls `each` on every element of `items` on `lane`, and returns when all are done. For a
/// worker thread that splits its own work; never called on the UI thread.
template <typename Sequence, typename Each>
void forEach(Lane &lane, Sequence &items, Each &&each)
{
    QtConcurrent::blockingMap(lane.pool(), items, std::forward<Each>(each));
}

/// Lets go of `value` on the pool instead of here. Freeing a published list of 100,000 paths
/// is 100,000 small frees; done on the UI thread at every refresh it would stall the window
/// for tens of milliseconds. Pass the last owner by moving it in; only for values no other
/// thread writes to (Qt's implicitly shared containers, plain data). `T` must be copyable:
/// the pool holds the task in a std::function.
template <typename T>
void release(T value)
{
    // The task object, and with it the value, is destroyed by the pool thread that ran it.
    detach([held = std::move(value)] { Q_UNUSED(held); });
}

/// Gives running work up to `milliseconds` (-1: as long as it takes) to finish; false when some
/// is still running. For the exit path, and for tests that wait for every result to land.
inline bool finish(int milliseconds = -1)
{
    return pool()->waitForDone(milliseconds);
}

/// As run(), and `apply` is called only while `generation` still has the value it had when the
/// work started; a result that comes back later goes to `dropped` instead, for bookkeeping
/// that must happen either way (a counter of running tasks, say). `generation` belongs to the
/// receiver, so it lives as long as anything that reads it here.
template <typename Work, typename Apply, typename Dropped>
void run(QObject *receiver, const Generation &generation, Work &&work, Apply &&apply, Dropped &&dropped)
{
    using Result = ResultOf<Work>;
    const quint64 started = generation.current();
    run(receiver, std::forward<Work>(work),
        [&generation, started, apply = std::forward<Apply>(apply),
         dropped = std::forward<Dropped>(dropped)](Result result) mutable {
            if (generation.current() == started)
                apply(std::move(result));
            else
                dropped();
        });
}

template <typename Work, typename Apply>
void run(QObject *receiver, const Generation &generation, Work &&work, Apply &&apply)
{
    run(receiver, generation, std::forward<Work>(work), std::forward<Apply>(apply), [] {});
}

/// The work a receiver keeps running for what it shows (a file's diff, a key read): each run()
/// makes the result of every earlier one stale, so only the newest reaches `apply`. Keep it as a
/// member of the receiver: results are checked against it on the receiver's thread, and none
/// arrives once the receiver is gone. Main thread only, like its receiver.
class Task {
public:
    Task() = default;
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    /// Runs `work` off the UI thread; `apply` gets its result on `receiver`'s thread only while
    /// no later run() of this task was made and cancel() was not called since; never after the
    /// receiver is destroyed. A result made stale goes to `dropped` instead (with the result when
    /// it takes one), for bookkeeping that must happen either way.
    template <typename Work, typename Apply, typename Dropped>
    void run(QObject *receiver, Work &&work, Apply &&apply, Dropped &&dropped)
    {
        using Result = ResultOf<Work>;
        const quint64 started = ++m_newest;
        ++m_running;
        Background::run(receiver, std::forward<Work>(work),
                        [this, started, apply = std::forward<Apply>(apply),
                         dropped = std::forward<Dropped>(dropped)](Result result) mutable {
                            --m_running;
                            if (m_newest == started)
                                apply(std::move(result));
                            else if constexpr (std::is_invocable_v<Dropped &, Result>)
                                dropped(std::move(result));
                            else
                                dropped();
                        });
    }

    template <typename Work, typename Apply>
    void run(QObject *receiver, Work &&work, Apply &&apply)
    {
        run(receiver, std::forward<Work>(work), std::forward<Apply>(apply), [] {});
    }

    /// Voids every result still on its way: what it was computed for was replaced.
    void cancel() { ++m_newest; }

    /// Whether some run's result has been neither applied nor dropped yet.
    bool isRunning() const { return m_running > 0; }

private:
    quint64 m_newest = 0;
    int m_running = 0;
};

} // namespace Background
