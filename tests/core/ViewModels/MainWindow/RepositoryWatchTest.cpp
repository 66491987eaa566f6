// What the load read and what the watcher sees meet without a gap: a branch or HEAD written
// after the load's reads but before the watcher looked everywhere is read again once it looks.
#include "ViewModels/MainWindow/RepositoryWatch.h"

#include "Services/Preferences.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/TestServices.h"

#include <Platform/Background.h>
#include <Platform/GitRefStamp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Each case builds a real repository, takes a ref stamp as a load would, changes something, and
// only then starts the watch with that earlier stamp. The gitRefsChanged count shows whether the
// watch noticed that the stamp had gone out of date before it began looking.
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
             // Staging moves neither HEAD nor a branch, only the index, yet this too must lead to
             // another read.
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
        // Leaves a branch that is not checked out, so one case can delete it and another can
        // switch to it.
        repo.git({"branch", "old", "HEAD~1"});
        // Starts one commit behind HEAD, so the case that points it at HEAD really changes its
        // value.
        repo.git({"update-ref", "refs/remotes/origin/main", "HEAD~1"});
        // Must come before meanwhile(): a stamp taken afterwards would already contain the change.
        const QByteArray loaded = GitRefStamp::of(repo.path());
        c.meanwhile(repo);

        FakeClock clock;
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("preferences.json"));
        prefs.setValue("autoRefreshInterval", 0);
        int refsChanged = 0;
        RepositoryWatch::Hooks hooks;
        hooks.filesChanged = [](const QStringList &) {};
        hooks.gitRefsChanged = [&] { ++refsChanged; };
        hooks.rootMoved = [] {};
        hooks.refresh = [] {};
        RepositoryWatch watch(TestServices::processLog(), prefs, clock, hooks);
        watch.start(repo.path(), loaded);
        // Runs the event loop while waiting; a timeout ends the whole test, skipping the remaining
        // cases.
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seesEverything(); }, 20000));
        Background::finish();
        QCoreApplication::processEvents();
        // An exact count also catches a change reported twice.
        EXPECT_EQ(refsChanged, c.readAgain ? 1 : 0);
        watch.stop();
    }
}
