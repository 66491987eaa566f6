#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "Holders.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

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

/// The pool run(), fork(), detach() and release() share. Not Qt's global pool: Qt's own
/// painting and image scaling split large jobs over that one and wait for the pieces on the
/// UI thread, so work here that waits on another process (a keyring behind its unlock prompt,
/// a session bus that never answers) would freeze the window once it held every thread of it.
/// At least this many threads, whatever the cores.
inline constexpr int kMinimumThreads = 4;

inline QThreadPool *pool()
{
    // Never deleted: at exit a stuck call may still hold a thread, and the program ends
    // without waiting for it (finish()). Most work here waits on another process rather than
    // computing, so the threads are not sized by the cores alone: on a single core one keyring
    // read held behind its prompt would otherwise hold every refresh, diff and commit behind it.
    static QThreadPool *const shared = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(QThread::idealThreadCount(), kMinimumThreads));
        return threads;
    }();
    return shared;
}

template <typename Work>
using ResultOf = std::invoke_result_t<std::decay_t<Work>>;

/// Tells work on another thread that what it was started for is gone, so it can stop early
/// (GitRunner kills its child when it reads "stop"). A Task hands one to the work it runs:
/// it reads "stop" once a later run, renew() or cancel() made that work stale, or once the task
/// itself was destroyed. Cheap to copy, read from any thread, and safe to keep after its task is
/// gone. A default-made token never reads "stop".
using StopToken = std::stop_token;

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

/// The work a receiver keeps running for what it shows (a file's diff, a key read): each run()
/// makes the result of every earlier one stale, so only the newest reaches `apply`. Keep it as a
/// member of the receiver, built with it (`Background::Task m_load{this};`): every result is
/// delivered to that one receiver on its thread, none arrives once it is gone, and no run can
/// name another object. The work of a stale run is told to stop (StopToken).
/// Main thread only, like its receiver.
class Task {
public:
    /// Says whether what a step was started for is still what the task shows. For steps that
    /// come back some other way than run() (a network reply, a timer, another object's
    /// callback): a task destroyed meanwhile makes every ticket stale, so a ticket is safe to
    /// keep in a callback that outlives its receiver. Checked on the receiver's thread only.
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const
        {
            const std::shared_ptr<const quint64> newest = m_newest.lock();
            return newest && *newest == m_value;
        }
        /// The stop of the start this ticket belongs to: it reads "stop" when the ticket stops
        /// being current, and, unlike the ticket, may be read from any thread. For work of
        /// several steps that hands the stop on itself (a clone started after a token read).
        StopToken stopToken() const { return m_stop; }

    private:
        friend class Task;
        Ticket(const std::shared_ptr<quint64> &newest, quint64 value, StopToken stop)
            : m_newest(newest), m_value(value), m_stop(std::move(stop))
        {
        }
        std::weak_ptr<const quint64> m_newest;
        quint64 m_value = 0;
        StopToken m_stop;
    };

    /// `receiver` gets every result of this task; it owns the task (or outlives it).
    explicit Task(QObject *receiver) : m_receiver(receiver) {}
    /// What still runs for the task is told to stop: nobody will take its result.
    ~Task() { m_stop.request_stop(); }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    /// Runs `work` off the UI thread; `apply` gets its result on the receiver's thread only while
    /// no later run() of this task was made and cancel() was not called since; never after the
    /// receiver is destroyed. A result made stale goes to `dropped` instead (with the result when
    /// it takes one), for bookkeeping that must happen either way.
    ///
    /// Work that takes a StopToken is handed the stop of this run: it reads "stop" as soon as
    /// the result would be dropped (a later run, cancel(), the task destroyed), so a git run
    /// nobody waits for any more ends its child at once instead of at its deadline.
    template <typename Work, typename Apply, typename Dropped>
    void run(Work &&work, Apply &&apply, Dropped &&dropped)
    {
        const Ticket started = renew();
        if constexpr (std::is_invocable_v<std::decay_t<Work> &, StopToken>)
            start(started,
                  [work = std::forward<Work>(work), stop = started.stopToken()]() mutable { return work(stop); },
                  std::forward<Apply>(apply), std::forward<Dropped>(dropped));
        else
            start(started, std::forward<Work>(work), std::forward<Apply>(apply), std::forward<Dropped>(dropped));
    }

    template <typename Work, typename Apply>
    void run(Work &&work, Apply &&apply)
    {
        run(std::forward<Work>(work), std::forward<Apply>(apply), [] {});
    }

    /// Makes every earlier result and ticket stale (their work is told to stop), and returns the
    /// ticket of what starts now: for work of several steps that each check they still belong to
    /// the newest start.
    Ticket renew()
    {
        const quint64 value = ++*m_newest;
        stopEarlier();
        return Ticket(m_newest, value, m_stop.get_token());
    }

    /// The ticket of what the task shows now, leaving earlier ones current: for a step that
    /// must yield to anything started after it, without voiding what was started before.
    Ticket ticket() const { return Ticket(m_newest, *m_newest, m_stop.get_token()); }

    /// Voids every result still on its way, and tells its work to stop: what it was computed
    /// for was replaced.
    void cancel()
    {
        ++*m_newest;
        stopEarlier();
    }

    /// Whether some run's result has been neither applied nor dropped yet.
    bool isRunning() const { return m_running > 0; }

private:
    template <typename Work, typename Apply, typename Dropped>
    void start(const Ticket &started, Work &&work, Apply &&apply, Dropped &&dropped)
    {
        using Result = ResultOf<Work>;
        ++m_running;
        Background::run(m_receiver, std::forward<Work>(work),
                        [this, started, apply = std::forward<Apply>(apply),
                         dropped = std::forward<Dropped>(dropped)](Result result) mutable {
                            --m_running;
                            if (started.isCurrent())
                                apply(std::move(result));
                            else if constexpr (std::is_invocable_v<Dropped &, Result>)
                                dropped(std::move(result));
                            else
                                dropped();
                        });
    }

    // After the count moved: whatever reacts to the stop at once sees its ticket stale already.
    void stopEarlier()
    {
        m_stop.request_stop();
        m_stop = std::stop_source();
    }

    QObject *const m_receiver;
    std::shared_ptr<quint64> m_newest = std::make_shared<quint64>(0);
    std::stop_source m_stop; ///< the stop of the newest start; replaced at each renew() and cancel()
    int m_running = 0;
};

/// Work that must queue (writes to one key store, one after another, in the order asked): one
/// step runs at a time, on the shared pool, so a slow step holds one thread and never the rest of
/// the pool's work. Results reach the owner's thread in order. Keep it as a member of `receiver`:
/// when it goes, what is still queued is dropped and the running step's result reaches nobody.
/// Main thread only, like its receiver.
class Queue {
public:
    explicit Queue(QObject *receiver) : m_receiver(receiver) {}
    ~Queue()
    {
        m_state->closed = true;
        m_state->waiting.clear();
    }
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    /// Queues `work`; `apply` gets its result on the receiver's thread once every step queued
    /// before it was applied.
    template <typename Work, typename Apply>
    void run(Work &&work, Apply &&apply)
    {
        using Result = ResultOf<Work>;
        runWhenDue([work = std::forward<Work>(work)]() mutable { return std::function<Result()>(std::move(work)); },
                   std::forward<Apply>(apply));
    }

    /// Queues a step whose work is chosen only when its turn comes, on the receiver's thread:
    /// `prepare` returns it as a std::function, or an empty one when by then there is nothing to
    /// do (the value typed meanwhile is what is stored already), and the next step follows;
    /// isBusy() already leaves out the step passed over. This lets an owner fold values typed
    /// while a step ran into the one step still waiting.
    template <typename Prepare, typename Apply>
    void runWhenDue(Prepare &&prepare, Apply &&apply)
    {
        using Result = ResultOf<std::invoke_result_t<Prepare &>>;
        const std::weak_ptr<State> weak = m_state;
        m_state->waiting.push_back([receiver = m_receiver, weak, prepare = std::forward<Prepare>(prepare),
                                    apply = std::forward<Apply>(apply)]() mutable {
            const std::function<Result()> work = prepare();
            if (!work)
                return false;
            const std::shared_ptr<State> state = weak.lock();
            state->running = QFuture<void>(Background::run(receiver, work, [weak, apply](Result result) mutable {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || state->closed)
                    return;
                state->busy = false;
                state->running = {};
                apply(std::move(result));
                // `apply` may have closed the owner, and with it this queue.
                if (!state->closed)
                    startNext(*state);
            }));
            return true;
        });
        const std::shared_ptr<State> state = m_state;
        startNext(*state);
    }

    /// Hands `work` to the pool to run after the running step's work is done, with nothing to
    /// deliver to: for an owner about to go that must still leave a last write behind it.
    template <typename Work>
    void afterRunning(Work &&work)
    {
        if (m_state->running.isFinished())
            detach(std::forward<Work>(work));
        else
            m_state->running.then(pool(), std::forward<Work>(work));
    }

    /// Whether a step runs or waits.
    bool isBusy() const { return m_state->busy || !m_state->waiting.empty(); }

private:
    struct State {
        std::deque<std::function<bool()>> waiting;
        QFuture<void> running;
        bool busy = false;     ///< a step's work runs or its result is on its way
        bool starting = false; ///< a step's work is being chosen: what it queues waits its turn
        bool closed = false;
    };

    static void startNext(State &state)
    {
        if (state.starting)
            return;
        state.starting = true;
        while (!state.busy && !state.closed && !state.waiting.empty()) {
            std::function<bool()> start = std::move(state.waiting.front());
            state.waiting.pop_front();
            state.busy = start();
        }
        state.starting = false;
    }

    QObject *m_receiver;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

/// A piece of a worker's own job handed to the pool, so it runs beside what the worker does
/// next; join() gives its result. For pool work that splits itself (a folder walk beside git's
/// status) without ever waiting for a thread that may not come: join() takes a piece no thread
/// has started back and runs it on the joining thread, so a worker only ever waits for a piece
/// another thread is running already. A full pool, even one of a single thread, therefore runs
/// the pieces in turn instead of stopping; when a thread is free, they run side by side.
template <typename Result>
class Piece {
public:
    template <typename Work>
    explicit Piece(Work &&work) : m_job(std::make_unique<Job>(std::forward<Work>(work)))
    {
        pool()->start(m_job.get());
    }
    Piece(Piece &&) noexcept = default;
    Piece &operator=(Piece &&) = delete;
    Piece(const Piece &) = delete;
    Piece &operator=(const Piece &) = delete;
    /// A piece nobody joined (its worker returned early) is still finished before it goes: it
    /// may use what the worker holds.
    ~Piece()
    {
        if (m_job && !m_joined)
            finish();
    }

    /// The piece's result; call once.
    Result join()
    {
        finish();
        m_joined = true;
        return std::move(*m_job->result);
    }

private:
    struct Job : QRunnable {
        template <typename Work>
        explicit Job(Work &&work) : work(std::forward<Work>(work)) { setAutoDelete(false); }
        void run() override
        {
            result.emplace(work());
            done.release();
        }
        std::function<Result()> work;
        std::optional<Result> result;
        QSemaphore done;
    };

    void finish()
    {
        if (pool()->tryTake(m_job.get()))
            m_job->run();
        m_job->done.acquire();
        m_job->done.release();
    }

    std::unique_ptr<Job> m_job;
    bool m_joined = false;
};

/// Starts `work` as a piece of the calling worker's job; see Piece.
template <typename Work>
Piece<ResultOf<Work>> fork(Work &&work)
{
    return Piece<ResultOf<Work>>(std::forward<Work>(work));
}

} // namespace Background
