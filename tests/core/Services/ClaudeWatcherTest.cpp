#include "Services/ClaudeWatcher.h"
#include "support/TestServices.h"
#include "Services/Logger.h"
#include "Services/OwnWrites.h"
#include "ViewModels/Editor/EditorDocument.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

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

TEST(ClaudeWatcherFilterTest, BranchChangesCallTheRefsHandlerOncePerBatchAndNeverAsFiles)
{
    const struct {
        const char *name;
        QList<WatchEvent> events;
        QStringList files; // what onFileChange receives; empty: not called
        int refCalls;
    } table[] = {
        {"a ref and HEAD", {{"/r/.git/refs/heads/topic", watchRenamed | watchGitRef}, {"/r/.git/HEAD", watchRenamed | watchGitRef}},
         {}, 1},
        {"a ref beside a file", {{"/r/a.txt", watchModified}, {"/elsewhere/gitdir/packed-refs", watchRenamed | watchGitRef}},
         {"/r/a.txt"}, 1},
        {"an overflow may have hidden either", {{"/r", watchOverflow}}, {"/r"}, 1},
        {"files only", {{"/r/a.txt", watchModified}}, {"/r/a.txt"}, 0},
    };
    FakeClock clock;
    ClaudeWatcher watcher("/r", TestServices::processLog(), clock);
    QList<QStringList> files;
    int refCalls = 0;
    watcher.onFileChange = [&](const QStringList &paths) { files.append(paths); };
    watcher.onGitRefsChange = [&] { ++refCalls; };
    for (const auto &c : table) {
        SCOPED_TRACE(c.name);
        files.clear();
        refCalls = 0;
        watcher.handleEvents(c.events);
        EXPECT_EQ(refCalls, c.refCalls);
        EXPECT_EQ(files, c.files.isEmpty() ? QList<QStringList>{} : QList<QStringList>{c.files});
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
    OwnWrites ownWrites(clock);
    ownWrites.note("/r/saved.md");
    ClaudeWatcher watcher("/r", TestServices::processLog(), clock, &ownWrites);
    QStringList received;
    watcher.onFileChange = [&](const QStringList &paths) { received = paths; };

    watcher.handleEvents({{"/r/saved.md.Xq1234", watchCreated}, {"/r/saved.md", watchRenamed},
                          {"/r/other.md", watchModified}});
    EXPECT_EQ(received, QStringList{"/r/other.md"});

    clock.advance(OwnWrites::windowMs + 1000);
    watcher.handleEvents({{"/r/saved.md", watchModified}});
    EXPECT_EQ(received, QStringList{"/r/saved.md"});

    // A long session's saves are not all kept: only those that can still leave something out.
    for (int i = 0; i < 1000; ++i) {
        ownWrites.note(QStringLiteral("/r/file%1.md").arg(i));
        clock.advance(OwnWrites::windowMs / 4);
    }
    EXPECT_LE(ownWrites.held(), 5);
}

// Two programs in one process (as tests build them) each have their own record: a watcher
// leaves out the saves of the writers that share its record, and sees every other program's
// as the outside changes they are to it.
TEST(ClaudeWatcherFilterTest, OnlyTheWritesOfItsOwnProgramAreLeftOut)
{
    QTemporaryDir dir;
    const QString file = TestFiles::write(dir.filePath("notes.md"), "on disk");
    FakeClock clock;
    OwnWrites mine(clock);
    OwnWrites theirs(clock);
    EditorDocument editor(clock, &mine);
    QSignalSpy loaded(&editor, &EditorDocument::loaded);
    editor.open(file);
    ASSERT_TRUE(loaded.wait(10000));
    editor.edit("typed");
    ScriptedPrompter prompter;
    ASSERT_EQ(editor.save(prompter), EditorDocument::SaveResult::saved);

    const QList<WatchEvent> save{{file + ".Xq1234", watchCreated}, {file, watchRenamed}};
    const struct {
        const char *name;
        const OwnWrites *record;
        QStringList kept;
    } watchers[] = {
        {"the editor's program", &mine, {}},
        {"another program", &theirs, {file + ".Xq1234", file}},
        {"a watcher told of no writes", nullptr, {file + ".Xq1234", file}},
    };
    for (const auto &w : watchers) {
        SCOPED_TRACE(w.name);
        ClaudeWatcher watcher(dir.path(), TestServices::processLog(), clock, w.record);
        QStringList kept;
        watcher.onFileChange = [&](const QStringList &paths) { kept = paths; };
        watcher.handleEvents(save);
        EXPECT_EQ(kept, w.kept);
    }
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
    // What the clock holds besides a batch on its way: the root's own check.
    const int rootChecks = clock.pendingCount();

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
            if (QTest::qWaitFor([&] { return clock.pendingCount() > rootChecks; }, 100))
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

// inotify sees nothing above the root: a folder above it renamed, or the root replaced by
// another folder of its name, is found by the root's own check, and said once.
TEST(ClaudeWatcherTest, SaysOnceWhenTheRootNoLongerLeadsToItsFolder)
{
    const struct {
        const char *name;
        std::function<void(const QString &outer, const QString &root)> move;
    } cases[] = {
        {"a folder above it renamed", [](const QString &outer, const QString &) {
             ASSERT_TRUE(QDir().rename(outer, outer + "-renamed"));
         }},
        {"replaced by another folder of its name", [](const QString &, const QString &root) {
             ASSERT_TRUE(QDir().rename(root, root + "-old"));
             ASSERT_TRUE(QDir().mkpath(root));
         }},
        {"deleted", [](const QString &, const QString &root) { ASSERT_TRUE(QDir(root).removeRecursively()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString outer = dir.filePath("outer");
        const QString root = outer + "/repo";
        ASSERT_TRUE(QDir().mkpath(root + "/src"));
        FakeClock clock;
        ClaudeWatcher watcher(root, TestServices::processLog(), clock);
        int moved = 0;
        watcher.onRootMoved = [&moved] { ++moved; };
        watcher.start();
        ASSERT_TRUE(watcher.isRunning());

        clock.advance(ClaudeWatcher::rootCheckMs * 3);
        EXPECT_EQ(moved, 0) << "a root where it was is not moved";
        c.move(outer, root);
        clock.advance(ClaudeWatcher::rootCheckMs);
        EXPECT_EQ(moved, 1);
        clock.advance(ClaudeWatcher::rootCheckMs * 3);
        EXPECT_EQ(moved, 1) << "said once";
    }
}

TEST(ClaudeWatcherTest, SeesBranchesAndTheIndexChangedOutsideInTheGitFolderAWorktreeNames)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    QTemporaryDir worktrees;
    const QString linked = worktrees.filePath("linked");
    repo.git({"worktree", "add", "-q", "-b", "linked", linked});

    struct Watched {
        std::unique_ptr<ClaudeWatcher> watcher;
        QStringList files;
        int refCalls = 0;
    };
    FakeClock clock;
    auto watch = [&](const QString &root) {
        auto w = std::make_unique<Watched>();
        w->watcher = std::make_unique<ClaudeWatcher>(root, TestServices::processLog(), clock);
        Watched *raw = w.get();
        w->watcher->onFileChange = [raw](const QStringList &paths) { raw->files += paths; };
        w->watcher->onGitRefsChange = [raw] { ++raw->refCalls; };
        w->watcher->start();
        return w;
    };
    const std::unique_ptr<Watched> main = watch(repo.path());
    const std::unique_ptr<Watched> worktree = watch(linked);
    // What the clock holds besides batches on their way: each root's own check.
    const int rootChecks = clock.pendingCount();
    // Hands over batches as the fake clock passes their latency, until `done`.
    auto waitUntil = [&](const std::function<bool()> &done, const std::function<void()> &poke = {}) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            if (poke)
                poke();
            if (QTest::qWaitFor([&] { return clock.pendingCount() > rootChecks; }, 100))
                clock.advance(ClaudeWatcher::latencyMs);
        }
        return done();
    };
    // The first walks run on the watchers' threads: rewrite a file in each until it shows.
    ASSERT_TRUE(waitUntil([&] { return main->files.contains(repo.absolutePath("ready.txt"))
                                       && worktree->files.contains(linked + "/ready.txt"); },
                          [&] {
                              TestFiles::write(repo.absolutePath("ready.txt"), "r");
                              TestFiles::write(linked + "/ready.txt", "r");
                          }));
    // A marker written after a git command arrives after every event that command caused.
    int marks = 0;
    auto settle = [&] {
        const QString marker = QStringLiteral("mark-%1.txt").arg(++marks);
        TestFiles::write(repo.absolutePath(marker), "m");
        TestFiles::write(linked + "/" + marker, "m");
        return waitUntil([&] { return main->files.contains(repo.absolutePath(marker))
                                      && worktree->files.contains(linked + "/" + marker); });
    };

    // An add changes what is staged in that tree's own index, which no other tree shares.
    repo.git({"add", "--", "ready.txt"});
    ASSERT_TRUE(settle());
    EXPECT_GT(main->refCalls, 0);
    EXPECT_EQ(worktree->refCalls, 0);

    const struct {
        const char *name;
        std::function<void()> change;
        bool seenByMain;
        bool seenByWorktree;
    } changes[] = {
        {"a branch made in the main tree (refs/ are shared)", [&] { repo.git({"branch", "topic"}); }, true, true},
        {"a switch in the main tree (its own HEAD)", [&] { repo.git({"switch", "-q", "topic"}); }, true, false},
        {"refs packed", [&] { repo.git({"pack-refs", "--all"}); }, true, true},
        {"a switch in the linked worktree (the HEAD its .git file leads to)",
         [&] { repo.git({"-C", linked, "switch", "-q", "-c", "other"}); }, true, true},
        // A git at work takes it and renames it over the index, which is the change; one left
        // behind going is a change of its own, though the index stays as it was.
        {"a lock on the index taken", [&] { TestFiles::write(repo.absolutePath(".git/index.lock"), ""); }, false,
         false},
        {"a lock on the index deleted", [&] { repo.remove(".git/index.lock"); }, true, false},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        main->refCalls = worktree->refCalls = 0;
        c.change();
        ASSERT_TRUE(settle());
        EXPECT_EQ(main->refCalls > 0, c.seenByMain);
        EXPECT_EQ(worktree->refCalls > 0, c.seenByWorktree);
        for (const Watched *w : {main.get(), worktree.get()}) {
            for (const QString &file : w->files)
                EXPECT_FALSE(file.contains("/.git/") || file.contains("/worktrees/")) << file.toStdString();
        }
    }
}

} // namespace
