// The one async helper against Qt's own use of threads.
#include <Platform/Background.h>

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

// Qt scales a large image (and fills large areas when painting) in slices on its global thread
// pool, and the calling thread waits for every slice. Work sent off through the helper that
// blocks — a keyring call behind an unlock prompt, a session bus that never answers — must not
// be able to hold those threads: on a two-core machine the window froze in its first paint.
TEST(Background, BlockedWorkNeverHoldsUpQtsOwnParallelWork)
{
    QSemaphore gate;
    const int blocked = QThread::idealThreadCount() + 1;
    for (int i = 0; i < blocked; ++i)
        Background::detach([&gate] { gate.acquire(); });

    QImage large(3000, 3000, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::darkCyan);
    std::mutex mutex;
    std::condition_variable changed;
    bool scaled = false;
    std::thread scaler([&] {
        const QImage smaller = large.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const std::lock_guard lock(mutex);
        scaled = smaller.width() == 1500;
        changed.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = changed.wait_for(lock, std::chrono::seconds(20), [&] { return scaled; });
    }
    gate.release(blocked);
    scaler.join();
    EXPECT_TRUE(Background::finish(20000));
    EXPECT_TRUE(inTime) << "the scaling waited for threads that blocked work held";
}

namespace {
// One step a receiver takes: run work that hands back `value`, or cancel() what is on its way.
constexpr int CancelStep = 0;

struct TaskStaleCase {
    const char *name;
    std::vector<int> steps;
    std::vector<int> applied;
    int dropped;
};
} // namespace

// Only the newest run's result reaches its receiver; every result made stale by a later run or
// by cancel() goes to `dropped`, so bookkeeping done either way still happens.
TEST(BackgroundTask, OnlyTheNewestResultIsApplied)
{
    const std::vector<TaskStaleCase> cases = {
        {"one run", {1}, {1}, 0},
        {"a later run", {1, 2}, {2}, 1},
        {"three runs", {1, 2, 3}, {3}, 2},
        {"cancel", {1, CancelStep}, {}, 1},
        {"run after cancel", {1, CancelStep, 2}, {2}, 1},
        {"cancel with nothing running", {CancelStep, 1}, {1}, 0},
    };
    for (const TaskStaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        QObject receiver;
        Background::Task task(&receiver);
        std::vector<int> applied;
        int dropped = 0;
        EXPECT_FALSE(task.isRunning());
        for (const int step : c.steps) {
            if (step == CancelStep) {
                task.cancel();
                continue;
            }
            task.run([step] { return step; }, [&applied](int value) { applied.push_back(value); },
                     [&dropped] { ++dropped; });
            // The result comes back through the event loop, so it is on its way still.
            EXPECT_TRUE(task.isRunning());
        }
        ASSERT_TRUE(waitUntil([&] { return !task.isRunning(); }));
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(dropped, c.dropped);
    }
}

// Bookkeeping that needs what a stale run found (a value it moved) gets the result.
TEST(BackgroundTask, AStaleResultReachesDroppedWhenItTakesOne)
{
    QObject receiver;
    Background::Task task(&receiver);
    std::vector<int> applied;
    std::vector<int> dropped;
    for (const int value : {1, 2})
        task.run([value] { return value; }, [&applied](int v) { applied.push_back(v); },
                 [&dropped](int v) { dropped.push_back(v); });
    ASSERT_TRUE(waitUntil([&] { return !task.isRunning(); }));
    EXPECT_EQ(applied, std::vector<int>{2});
    EXPECT_EQ(dropped, std::vector<int>{1});
}

// A task is running until its last result was applied or dropped, not only its newest one.
TEST(BackgroundTask, RunsUntilEveryResultLanded)
{
    // The held first run takes a thread of its own: on a machine (or a pinning) of one core the
    // pool has only one, and the second run would wait behind it.
    auto *pool = Background::pool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    QObject receiver;
    Background::Task task(&receiver);
    QSemaphore firstGate;
    bool applied = false;
    task.run([&firstGate] { firstGate.acquire(); return 1; }, [](int) {});
    task.run([] { return 2; }, [&applied](int) { applied = true; });
    const bool newerApplied = waitUntil([&] { return applied; });
    EXPECT_TRUE(newerApplied);
    EXPECT_TRUE(task.isRunning()) << "the first result is still on its way";
    firstGate.release();
    EXPECT_TRUE(waitUntil([&] { return !task.isRunning(); }));
    pool->setMaxThreadCount(threads);
}

// A receiver destroyed while its work runs is never called back, neither applied nor dropped.
TEST(BackgroundTask, NoResultReachesADestroyedReceiver)
{
    auto receiver = std::make_unique<QObject>();
    Background::Task task(receiver.get());
    QSemaphore gate;
    int calls = 0;
    task.run([&gate] { gate.acquire(); return 1; }, [&calls](int) { ++calls; },
             [&calls] { ++calls; });
    task.run([] { return 2; }, [&calls](int) { ++calls; }, [&calls] { ++calls; });
    receiver.reset();
    gate.release();
    ASSERT_TRUE(Background::finish(20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// A ticket belongs to the newest start: a later renew() or a cancel() voids it, a look at the
// current state does not, and a task that is gone leaves nothing current.
TEST(BackgroundTask, ATicketIsCurrentUntilALaterStartOrTheTaskGoes)
{
    QObject receiver;
    auto task = std::make_unique<Background::Task>(&receiver);
    const Background::Task::Ticket first = task->renew();
    const Background::Task::Ticket looked = task->ticket();
    EXPECT_TRUE(first.isCurrent());
    EXPECT_TRUE(looked.isCurrent());
    const Background::Task::Ticket second = task->renew();
    EXPECT_FALSE(first.isCurrent());
    EXPECT_FALSE(looked.isCurrent());
    EXPECT_TRUE(second.isCurrent());
    task->cancel();
    EXPECT_FALSE(second.isCurrent());
    const Background::Task::Ticket third = task->renew();
    task.reset();
    EXPECT_FALSE(third.isCurrent());
    EXPECT_FALSE(Background::Task::Ticket().isCurrent());
}

namespace {
// What happens to a task after the run whose stop a test watches.
enum class AfterRun { nothing, laterRun, cancel, renew, destroyed };

struct StopCase {
    const char *name;
    AfterRun after;
    bool stops;
};
} // namespace

// Work that takes a stop is told when its result would be dropped: a later run, a renew() or a
// cancel() made it stale, or the task is gone. The newest run's stop stays live, and so does
// one a look at the task (ticket()) leaves current. The work holds until it reads "stop" (or
// the case's end), so the token reaches work while it runs, as a git child's poll does.
TEST(BackgroundTask, WorkIsToldToStopOnceItsResultWouldBeDropped)
{
    const std::vector<StopCase> cases = {
        {"nothing after it", AfterRun::nothing, false},
        {"a later run", AfterRun::laterRun, true},
        {"a renew", AfterRun::renew, true},
        {"cancel", AfterRun::cancel, true},
        {"the task destroyed", AfterRun::destroyed, true},
    };
    // The held run and a later one each take a thread.
    const int threads = Background::pool()->maxThreadCount();
    Background::pool()->setMaxThreadCount(std::max(threads, 2));
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A task is a member of its receiver: the two go together.
        auto receiver = std::make_unique<QObject>();
        auto task = std::make_unique<Background::Task>(receiver.get());
        std::atomic_bool started = false;
        std::atomic_bool release = false;
        std::atomic_bool sawStop = false;
        std::optional<bool> applied;
        task->run(
            [&](Background::StopToken stop) {
                started = true;
                while (!stop.stop_requested() && !release)
                    std::this_thread::yield();
                sawStop = stop.stop_requested();
                return sawStop.load();
            },
            [&applied](bool stopped) { applied = stopped; });
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
        const Background::Task::Ticket looked = task->ticket();
        switch (c.after) {
        case AfterRun::nothing: break;
        case AfterRun::laterRun: task->run([] { return false; }, [](bool) {}); break;
        case AfterRun::renew: task->renew(); break;
        case AfterRun::cancel: task->cancel(); break;
        case AfterRun::destroyed:
            task.reset();
            receiver.reset();
            break;
        }
        EXPECT_EQ(looked.stopToken().stop_requested(), c.stops) << "a ticket's stop follows its start";
        if (c.stops) {
            EXPECT_TRUE(waitUntil([&] { return sawStop.load(); })) << "the running work never read stop";
        }
        release = true;
        ASSERT_TRUE(Background::finish(20000));
        EXPECT_EQ(sawStop, c.stops);
        if (task) {
            ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
            // Only the live run's result is applied, and it never read stop.
            EXPECT_EQ(applied.has_value(), !c.stops);
            const Background::Task::Ticket newest = task->ticket();
            EXPECT_FALSE(newest.stopToken().stop_requested()) << "the newest start is live";
        }
    }
    Background::pool()->setMaxThreadCount(threads);
}

// A stop read after its task is gone still answers, from any thread: nothing it points at went.
TEST(BackgroundTask, AStopOutlivesItsTask)
{
    Background::StopToken kept;
    {
        QObject receiver;
        Background::Task task(&receiver);
        kept = task.renew().stopToken();
        EXPECT_FALSE(kept.stop_requested());
    }
    bool read = false;
    std::thread([&] { read = kept.stop_requested(); }).join();
    EXPECT_TRUE(read);
    EXPECT_FALSE(Background::StopToken().stop_requested()) << "a token nobody made never stops";
}

namespace {
// Gives the shared pool `threads` threads for one test, then its old size back.
class PoolThreads {
public:
    explicit PoolThreads(int threads) : m_old(Background::pool()->maxThreadCount())
    {
        Background::pool()->setMaxThreadCount(threads);
    }
    ~PoolThreads()
    {
        Background::finish(20000);
        Background::pool()->setMaxThreadCount(m_old);
    }
    PoolThreads(const PoolThreads &) = delete;
    PoolThreads &operator=(const PoolThreads &) = delete;

private:
    int m_old;
};

// Everything a queue's owner saw, in the order it saw it.
struct QueueOwner : QObject {
    Background::Queue queue{this};
    std::vector<int> applied;
};
} // namespace

// Steps start in the order they were queued, never two at once, even with threads to spare, and
// their results come back in that order.
TEST(BackgroundQueue, StepsRunOneAtATimeInTheirOrder)
{
    const PoolThreads threads(4);
    QueueOwner owner;
    std::mutex mutex;
    std::vector<int> started;
    std::atomic_int running = 0;
    std::atomic_int overlaps = 0;
    for (int step = 0; step < 6; ++step)
        owner.queue.run(
            [&, step] {
                if (running.fetch_add(1) != 0)
                    ++overlaps;
                {
                    const std::lock_guard lock(mutex);
                    started.push_back(step);
                }
                std::this_thread::yield();
                --running;
                return step;
            },
            [&owner](int step) { owner.applied.push_back(step); });
    EXPECT_TRUE(owner.queue.isBusy());
    ASSERT_TRUE(waitUntil([&] { return !owner.queue.isBusy(); }));
    const std::vector<int> order{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(started, order);
    EXPECT_EQ(owner.applied, order);
    EXPECT_EQ(overlaps, 0);
}

// While a step waits on something slow (a keyring behind its unlock prompt), other work on the
// pool goes on; only the steps queued behind it wait.
TEST(BackgroundQueue, ASlowStepHoldsUpOnlyTheStepsBehindIt)
{
    const PoolThreads threads(2);
    QueueOwner owner;
    QSemaphore gate;
    std::atomic_bool secondStarted = false;
    owner.queue.run([&gate] { gate.acquire(); return 1; }, [&owner](int v) { owner.applied.push_back(v); });
    owner.queue.run([&secondStarted] { secondStarted = true; return 2; },
                    [&owner](int v) { owner.applied.push_back(v); });
    QObject other;
    bool otherApplied = false;
    Background::run(&other, [] { return 3; }, [&otherApplied](int) { otherApplied = true; });
    EXPECT_TRUE(waitUntil([&] { return otherApplied; }));
    EXPECT_FALSE(secondStarted);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !owner.queue.isBusy(); }));
    EXPECT_EQ(owner.applied, (std::vector<int>{1, 2}));
}

// An owner that goes drops what is still queued, and the running step's result reaches nobody;
// a last write it leaves behind still runs, after the running step's work.
TEST(BackgroundQueue, AnOwnerThatGoesDropsWhatWaitsAndGetsNothing)
{
    const PoolThreads threads(2);
    auto owner = std::make_unique<QueueOwner>();
    QSemaphore gate;
    std::atomic_bool firstDone = false;
    std::atomic_bool secondRan = false;
    std::atomic_bool leftAfterFirst = false;
    int calls = 0;
    owner->queue.run([&] { gate.acquire(); firstDone = true; return 1; }, [&calls](int) { ++calls; });
    owner->queue.run([&secondRan] { secondRan = true; return 2; }, [&calls](int) { ++calls; });
    owner->queue.afterRunning([&] { leftAfterFirst = firstDone.load(); });
    owner.reset();
    gate.release();
    ASSERT_TRUE(Background::finish(20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(leftAfterFirst) << "the last write ran before the step under way was done";
}

// A step whose work is chosen when its turn comes writes what was typed while it waited, and
// one with nothing left to do by then is passed over for the next.
TEST(BackgroundQueue, AStepChosenWhenDueTakesTheNewestValue)
{
    const PoolThreads threads(2);
    QueueOwner owner;
    QSemaphore gate;
    owner.queue.run([&gate] { gate.acquire(); return 1; }, [&owner](int v) { owner.applied.push_back(v); });
    int typed = 10;
    owner.queue.runWhenDue(
        [&typed]() -> std::function<int()> { return [value = typed] { return value; }; },
        [&owner](int v) { owner.applied.push_back(v); });
    owner.queue.runWhenDue([]() -> std::function<int()> { return {}; },
                           [&owner](int v) { owner.applied.push_back(-v); });
    owner.queue.run([] { return 4; }, [&owner](int v) { owner.applied.push_back(v); });
    typed = 20;
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !owner.queue.isBusy(); }));
    EXPECT_EQ(owner.applied, (std::vector<int>{1, 20, 4}));
}

// Work that splits itself over the pool and joins its pieces finishes even when the pool has a
// single thread, which the outer work holds: a piece no thread took runs where it is joined.
// Several such jobs at once, pieces within pieces, as a load's walk beside git's status.
TEST(BackgroundPiece, NestedPiecesFinishOnAPoolOfOneThread)
{
    const PoolThreads threads(1);
    QObject receiver;
    std::vector<int> totals;
    for (int job = 0; job < 3; ++job)
        Background::run(
            &receiver,
            [job] {
                Background::Piece<int> walk = Background::fork([] {
                    Background::Piece<int> inner = Background::fork([] { return 1; });
                    return inner.join() + 10;
                });
                Background::Piece<int> status = Background::fork([] { return 100; });
                Background::Piece<int> unjoined = Background::fork([] { return 0; });
                return walk.join() + status.join() + 1000 * job;
            },
            [&totals](int total) { totals.push_back(total); });
    ASSERT_TRUE(waitUntil([&] { return totals.size() == 3; }));
    std::sort(totals.begin(), totals.end());
    EXPECT_EQ(totals, (std::vector<int>{111, 1111, 2111}));
}

// A piece another thread already runs is waited for, and runs once: with a thread free, the
// worker and its piece run side by side.
TEST(BackgroundPiece, APieceAnotherThreadRunsIsWaitedForNotRunTwice)
{
    const PoolThreads threads(2);
    QObject receiver;
    std::optional<int> joined;
    std::atomic_int runs = 0;
    Background::run(
        &receiver,
        [&runs] {
            QSemaphore started;
            QSemaphore gate;
            Background::Piece<int> piece = Background::fork([&] {
                ++runs;
                started.release();
                gate.acquire();
                return 7;
            });
            // The piece runs elsewhere while this worker goes on.
            const bool beside = started.tryAcquire(1, 20000);
            gate.release();
            const int value = piece.join();
            return beside ? value : -1;
        },
        [&joined](int value) { joined = value; });
    ASSERT_TRUE(waitUntil([&] { return joined.has_value(); }, 30000));
    EXPECT_EQ(*joined, 7);
    EXPECT_EQ(runs, 1);
}

// An owner goes only once every Hold it gave is let go, and waits only then:
// with none out it goes at once. The destroying thread says when it starts to wait, so the test
// knows the owner is waiting, not merely slow to get there.
TEST(BackgroundHolders, AnOwnerGoesOnlyOnceEveryHoldItGaveIsLetGo)
{
    {
        bool waited = false;
        auto unheld = std::make_unique<Background::Holders>([&waited] { waited = true; });
        Background::Holders::Hold dropped = unheld->hold();
        dropped.reset();
        unheld.reset();
        EXPECT_FALSE(waited) << "an owner with no hold out went without waiting";
    }

    QSemaphore waiting;
    auto holders = std::make_unique<Background::Holders>([&waiting] { waiting.release(); });
    Background::Holders::Hold hold = holders->hold();
    Background::Holders::Hold copy = hold;
    std::atomic<bool> gone{false};
    std::thread closer([&] {
        holders.reset();
        gone = true;
    });
    ASSERT_TRUE(waiting.tryAcquire(1, 20000)) << "the owner went without waiting for its holds";
    EXPECT_FALSE(gone);
    hold.reset();
    copy.reset();
    closer.join();
    EXPECT_TRUE(gone);
}
