#include "Services/ClaudeWatcher.h"
#include "support/TestServices.h"
#include "Services/Logger.h"

#include "support/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct Batch {
    qint64 atMs;                 // fake time since start when the batch arrives
    QList<WatchEvent> events;
    QStringList expected;        // what onFileChange receives; empty: not called
};

TEST(ClaudeWatcherFilterTest, KeepsEveryChangeOutsideGitInEveryBatch)
{
    const Batch table[] = {
        {0, {{"/r/a.txt", watchModified}, {"/r/.git/index", watchModified}, {"/r/.gitignore", watchCreated}},
         {"/r/a.txt", "/r/.gitignore"}},
        // Soon after the last batch: still delivered, or the change would go unseen.
        {300, {{"/r/src/b.txt", watchCreated}}, {"/r/src/b.txt"}},
        // A removal and a mode change are changes git reports as well; so is an overflow.
        {500, {{"/r/gone.txt", watchRemoved}, {"/r/chmod.txt", watchMetadata}}, {"/r/gone.txt", "/r/chmod.txt"}},
        {600, {{"/r", watchOverflow}}, {"/r"}},
        {700, {{"/r/.git/HEAD", watchModified}, {"/r/.git/refs/heads/main", watchCreated}}, {}},
        {1000, {{"/r/d.txt", watchRenamed}, {"/r/d.txt", watchModified}, {"/r/e.txt", watchCreated | watchRemoved}},
         {"/r/d.txt", "/r/d.txt", "/r/e.txt"}},
    };

    FakeClock clock;
    const QDateTime start = clock.now();
    ClaudeWatcher watcher("/r", TestServices::processLog(), clock);
    QList<QStringList> received;
    watcher.onFileChange = [&](const QStringList &paths) { received.append(paths); };
    for (const Batch &batch : table) {
        clock.setNow(start.addMSecs(batch.atMs));
        received.clear();
        watcher.handleEvents(batch.events);
        if (batch.expected.isEmpty())
            EXPECT_TRUE(received.isEmpty()) << "batch at " << batch.atMs;
        else
            EXPECT_EQ(received, QList<QStringList>{batch.expected}) << "batch at " << batch.atMs;
    }
}

TEST(ClaudeWatcherFilterTest, LastEventTimeMarksEveryAcceptedBatchEvenAnEmptyOne)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    ClaudeWatcher watcher("/r", TestServices::processLog(), clock);
    int calls = 0;
    watcher.onFileChange = [&](const QStringList &) { ++calls; };
    EXPECT_EQ(watcher.lastEventTime().toMSecsSinceEpoch(), 0); // the first batch is always in time

    watcher.handleEvents({{"/r/.git/index", watchModified}});
    EXPECT_EQ(watcher.lastEventTime(), start);
    EXPECT_EQ(calls, 0);

    // Sooner than the interval: accepted all the same, and the mark moves on.
    clock.advance(ClaudeWatcher::eventDebounceInterval.count() * 3 / 5);
    watcher.handleEvents({{"/r/a.txt", watchModified}});
    EXPECT_EQ(watcher.lastEventTime(), clock.now());
    EXPECT_EQ(calls, 1);

    watcher.stop();
    EXPECT_EQ(watcher.lastEventTime(), clock.now());
}

TEST(ClaudeWatcherFilterTest, OwnWritesAreLeftOutForAWhile)
{
    FakeClock clock;
    ClaudeWatcher::clearOwnWrites();
    ClaudeWatcher::noteOwnWrite("/r/saved.md", clock.now());
    ClaudeWatcher watcher("/r", TestServices::processLog(), clock);
    QStringList received;
    watcher.onFileChange = [&](const QStringList &paths) { received = paths; };

    watcher.handleEvents({{"/r/saved.md.Xq1234", watchCreated}, {"/r/saved.md", watchRenamed},
                          {"/r/other.md", watchModified}});
    EXPECT_EQ(received, QStringList{"/r/other.md"});

    clock.advance(ClaudeWatcher::ownWriteWindowMs + 1000);
    watcher.handleEvents({{"/r/saved.md", watchModified}});
    EXPECT_EQ(received, QStringList{"/r/saved.md"});
    ClaudeWatcher::clearOwnWrites();
}

TEST(ClaudeWatcherTest, DeliversAFileWrittenInANewFolderOnTheMainThread)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/.git");
    FakeClock clock;
    ClaudeWatcher watcher(dir.path(), TestServices::processLog(), clock);
    QStringList received;
    QThread *deliveredOn = nullptr;
    watcher.onFileChange = [&](const QStringList &paths) {
        received += paths;
        deliveredOn = QThread::currentThread();
    };
    watcher.start();
    watcher.start(); // a second start is ignored
    ASSERT_TRUE(watcher.isRunning());

    // Git's own bookkeeping first: it must never arrive. Then a folder made after start
    // with a file written into it at once.
    auto write = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    };
    // Hands over batches as the fake clock passes their latency, until `path` arrives.
    auto waitFor = [&](const QString &path, const std::function<void()> &poke = {}) {
        QDeadlineTimer deadline(5000);
        while (!received.contains(path) && !deadline.hasExpired()) {
            if (poke)
                poke();
            if (QTest::qWaitFor([&] { return clock.pendingCount() > 0; }, 100))
                clock.advance(ClaudeWatcher::latencyMs);
        }
        return received.contains(path);
    };
    // The initial walk runs on the watcher's thread: rewrite a root file until it shows up.
    ASSERT_TRUE(waitFor(dir.path() + "/ready.txt", [&] { write(dir.path() + "/ready.txt"); }));
    received.clear();

    write(dir.path() + "/.git/index");
    QDir().mkpath(dir.path() + "/specs/new");
    write(dir.path() + "/specs/new/plan.md");
    waitFor(dir.path() + "/specs/new/plan.md");

    EXPECT_TRUE(received.contains(dir.path() + "/specs/new/plan.md")) << received.join(", ").toStdString();
    EXPECT_FALSE(received.contains(dir.path() + "/.git/index"));
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    watcher.stop();
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

} // namespace
