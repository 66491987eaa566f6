// The one async helper against Qt's own use of threads.
#include <Platform/Background.h>

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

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
        Background::Task task;
        std::vector<int> applied;
        int dropped = 0;
        EXPECT_FALSE(task.isRunning());
        for (const int step : c.steps) {
            if (step == CancelStep) {
                task.cancel();
                continue;
            }
            task.run(&receiver, [step] { return step; }, [&applied](int value) { applied.push_back(value); },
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
    Background::Task task;
    std::vector<int> applied;
    std::vector<int> dropped;
    for (const int value : {1, 2})
        task.run(&receiver, [value] { return value; }, [&applied](int v) { applied.push_back(v); },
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
    Background::Task task;
    QSemaphore firstGate;
    bool applied = false;
    task.run(&receiver, [&firstGate] { firstGate.acquire(); return 1; }, [](int) {});
    task.run(&receiver, [] { return 2; }, [&applied](int) { applied = true; });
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
    Background::Task task;
    QSemaphore gate;
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    task.run(receiver.get(), [&gate] { gate.acquire(); return 1; }, [&calls](int) { ++calls; },
             [&calls] { ++calls; });
    task.run(receiver.get(), [] { return 2; }, [&calls](int) { ++calls; }, [&calls] { ++calls; });
    receiver.reset();
    gate.release();
    ASSERT_TRUE(Background::finish(20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}
