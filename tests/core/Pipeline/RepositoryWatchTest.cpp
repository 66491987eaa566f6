// What the load read and what the watcher sees meet without a gap: a branch or HEAD written
// after the load's reads but before the watcher looked everywhere is read again once it looks.
#include "Git/GitRunner.h"
#include "Pipeline/RepositoryWatch.h"
#include "Pipeline/RepositoryLoader.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include "Services/AtomicWrite.h"
#include "Services/ClaudeWatcher.h"
#include "Services/OwnWrites.h"
#include "Services/Preferences.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <Platform/Background.h>
#include <Platform/GitRefStamp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(RepositoryWatchTest, WhatWasWrittenBeforeTheWatcherLookedIsReadAgain)
{
    const struct {
        const char *name;
        std::function<void(GitRepoFixture &)> meanwhile; // between the load's reads and the watch
        bool readAgain;
    } cases[] = {
        {"nothing written", [](GitRepoFixture &) {}, false},
        {"a branch made", [](GitRepoFixture &repo) { repo.git({"branch", "made-meanwhile"}); }, true},
        {"a branch deleted", [](GitRepoFixture &repo) { repo.git({"branch", "-D", "old"}); }, true},
        {"a remote branch moved", [](GitRepoFixture &repo) {
             repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
         }, true},
        {"HEAD switched", [](GitRepoFixture &repo) { repo.git({"switch", "-q", "old"}); }, true},
        {"a file staged", [](GitRepoFixture &repo) {
             repo.write("a.txt", "changed\n");
             repo.git({"add", "a.txt"});
         }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("first");
        repo.write("a.txt", "b\n");
        repo.commitAll("second");
        repo.git({"branch", "old", "HEAD~1"});
        repo.git({"update-ref", "refs/remotes/origin/main", "HEAD~1"});
        const QByteArray loaded = GitRefStamp::of(repo.path());
        c.meanwhile(repo);

        FakeClock clock;
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("preferences.json"));
        prefs.setValue("autoRefreshInterval", 0);
        RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock);
        RepositoryWatch &watch = model.watch();
        watch.start(repo.path(), loaded);
        const quint64 movedBefore = watch.pending().take().movedSeen;
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seesEverything(); }, 20000));
        Background::finish();
        QCoreApplication::processEvents();
        EXPECT_EQ(watch.pending().take().movedSeen - movedBefore, c.readAgain ? 1u : 0u);
        watch.stop();
    }
}

// The watch keeps the changes it saw until a refresh shows them: a refresh takes what was seen
// when it started, a published one drops exactly that, a failed or gone one leaves everything
// to be read again, and a refresh asked whole covers every change seen before it.
TEST(RepositoryWatchTest, ChangesSeenStayUntilARefreshShowsThem)
{
    struct Remaining {
        QStringList paths;
        bool whole;
    };
    const QString a = "/r/a.txt", b = "/r/b.txt", c = "/r/c.txt";
    const struct {
        const char *name;
        bool wholeAsked;
        bool published;
        Remaining remaining;
    } cases[] = {
        {"published", false, true, {{c}, false}},
        {"failed", false, false, {{a, b, c}, true}},
        {"asked whole, published", true, true, {{c}, false}},
        {"asked whole, failed", true, false, {{a, b, c}, true}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        FakeClock clock;
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("preferences.json"));
        RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock);
        RepositoryLoader &loader = model.loader();
        RepositoryWatch &watch = model.watch();
        watch.handleFileChanges({a, b});
        Q_EMIT loader.refreshStarted(t.wholeAsked);
        watch.handleFileChanges({c});
        Q_EMIT loader.refreshEnded(t.published);
        const RefreshWork::Pending::Taken left = watch.pending().take();
        EXPECT_EQ(left.paths, t.remaining.paths.size());
        EXPECT_EQ(left.whole, t.remaining.whole);
        if (!t.remaining.whole) {
            EXPECT_EQ(watch.pending().paths(), std::optional<QStringList>(t.remaining.paths));
        }
    }
}

// The window's watcher leaves out what the program it belongs to wrote itself, and keeps every
// other write to the tree (the agent's).
TEST(RepositoryWatchTest, TheProgramsOwnSavesAreLeftOutAndEveryOtherWriteKept)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    FakeClock clock;
    OwnWrites ownWrites(clock);
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    prefs.setValue("autoRefreshInterval", 0);
    RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock, nullptr, &ownWrites);
    RepositoryWatch &watch = model.watch();
    watch.start(repo.path(), GitRefStamp::of(repo.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seesEverything(); }, 20000));
    // What the clock holds besides a batch on its way: the root's own check.
    const int rootChecks = clock.pendingCount();
    // As while a refresh runs: what is seen waits in the pending changes.
    watch.setBusy(true);

    const QString saved = repo.absolutePath("a.txt");
    const QString agents = repo.absolutePath("agents.txt");
    ASSERT_EQ(writeFileAtomically(saved, "saved\n", &ownWrites), std::nullopt);
    // Written after the save, so it arrives after every event of the save.
    TestFiles::write(agents, "the agent's\n");
    const auto seen = [&] { return watch.pending().paths().value_or(QStringList()); };
    QDeadlineTimer deadline(20000);
    while (!seen().contains(agents) && !deadline.hasExpired()) {
        if (QTest::qWaitFor([&] { return clock.pendingCount() > rootChecks; }, 100))
            clock.advance(ClaudeWatcher::latencyMs);
    }
    ASSERT_TRUE(seen().contains(agents)) << seen().join(", ").toStdString();
    for (const QString &path : seen())
        EXPECT_FALSE(path.startsWith(saved)) << path.toStdString();
    watch.stop();
}

// A refresh dropped for a newer one never ends; the newer one's end covers what both took.
TEST(RepositoryWatchTest, ARefreshDroppedForANewerOneLeavesNothingBehind)
{
    FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock);
    RepositoryLoader &loader = model.loader();
    RepositoryWatch &watch = model.watch();
    watch.handleFileChanges({"/r/a.txt"});
    Q_EMIT loader.refreshStarted(false);
    watch.handleFileChanges({"/r/b.txt"});
    Q_EMIT loader.refreshStarted(false);
    Q_EMIT loader.refreshEnded(true);
    EXPECT_EQ(watch.pending().take().paths, 0);
    EXPECT_EQ(watch.pending().waitedMs(), -1);
    // A second end with no start since (the dropped one's never comes) finds nothing to drop.
    watch.handleFileChanges({"/r/c.txt"});
    Q_EMIT loader.refreshEnded(true);
    EXPECT_EQ(watch.pending().take().paths, 1);
}

// A write to the index or HEAD (the agent's add, reset, commit) asks for the entries it moved,
// never for everything: the refresh that took the move clears it once published, a move seen
// while it ran waits for the next one, and a failed refresh leaves a whole read behind.
TEST(RepositoryWatchTest, AnIndexWriteAsksForTheEntriesItMovedUntilARefreshShowsThem)
{
    const QString a = "/r/a.txt";
    const struct {
        const char *name;
        bool fileFirst;    // a file was written before the move
        bool movedAgain;   // the index was written again while the refresh ran
        bool published;
        bool movedAfter;   // still owed afterwards
        std::optional<QStringList> pathsAfter; // what the next refresh reads (nullopt: everything)
        bool owedAfter;
    } cases[] = {
        {"a move alone, published", false, false, true, false, std::nullopt, false},
        {"a file and a move, published", true, false, true, false, std::nullopt, false},
        {"moved again meanwhile", false, true, true, true, QStringList{}, true},
        {"failed", false, false, false, true, std::nullopt, true},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        RefreshWork::Pending pending;
        if (t.fileFirst)
            pending.changed({a});
        pending.indexMoved();
        // A refresh starting now reads the named paths (maybe none) and the moved entries.
        EXPECT_EQ(pending.paths(), std::optional<QStringList>(t.fileFirst ? QStringList{a} : QStringList{}));
        EXPECT_TRUE(pending.hasIndexMoved());
        const RefreshWork::Pending::Taken taken = pending.take();
        EXPECT_FALSE(taken.whole);
        if (t.movedAgain)
            pending.indexMoved();
        if (t.published)
            pending.published(taken);
        else
            pending.failed();
        EXPECT_EQ(pending.hasIndexMoved(), t.movedAfter);
        EXPECT_EQ(pending.paths(), t.pathsAfter);
        EXPECT_EQ(pending.waitedMs() >= 0, t.owedAfter);
    }
}
