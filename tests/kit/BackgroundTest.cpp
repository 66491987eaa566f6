// The one async helper against Qt's own use of threads.
#include <Platform/Background.h>

#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
