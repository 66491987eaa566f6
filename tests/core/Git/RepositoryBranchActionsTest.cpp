// Branches on real repositories: a switch never undoes a change, every way of changing branch
// keeps uncommitted work, a switch cut short is found and finished, and a push the remote
// refuses is explained.
#include "Git/GitRunRecorder.h"
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>

TEST(RepositoryBranchActions, SwitchingNeverUndoesAChangeAndNamesTheChangesItCarried)
{
    GitRepoFixture repo;
    repo.write("shared.txt", "same\n");
    repo.write("differs.txt", "main\n");
    repo.commitAll("base");
    repo.git({"switch", "-q", "-c", "other"});
    repo.write("differs.txt", "other\n");
    repo.commitAll("other's version");
    repo.git({"switch", "-q", "main"});
    repo.write("only-main.txt", "m\n");
    repo.commitAll("a file the other branch lacks");

    // Each change git would otherwise take in (and lose on the way back) or overwrite.
    const struct {
        const char *name;
        std::function<void()> change;
        const char *blockedPath;
    } blocked[] = {
        {"staged deletion of a file the branch lacks", [&] { repo.git({"rm", "-q", "--", "only-main.txt"}); },
         "only-main.txt"},
        {"unstaged deletion of a file the branch has otherwise", [&] { repo.remove("differs.txt"); }, "differs.txt"},
        {"staged edit of a file the branch has otherwise",
         [&] {
             repo.write("differs.txt", "edited\n");
             repo.git({"add", "--", "differs.txt"});
         },
         "differs.txt"},
    };
    Repository repository = openedAt(repo.path());
    for (const auto &c : blocked) {
        SCOPED_TRACE(c.name);
        c.change();
        const QString before = repo.porcelain();
        const QString text = failureText(repository.actions().switchToBranch("other"));
        EXPECT_TRUE(text.contains("would undo uncommitted changes")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.blockedPath)) << text.toStdString();
        EXPECT_EQ(valueOf(repository.getCurrentBranch()), "main");
        EXPECT_EQ(repo.porcelain(), before) << "nothing changed";
        repo.git({"reset", "-q", "--hard"});
        repo.git({"clean", "-qfd"});
    }

    // Changes to paths both branches have alike come along, and are named.
    repo.remove("shared.txt");
    repo.write("new.txt", "n\n");
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("other")), (QStringList{"new.txt", "shared.txt"}));
    EXPECT_EQ(valueOf(repository.getCurrentBranch()), "other");
    EXPECT_EQ(repo.porcelain(), " D shared.txt\n?? new.txt\n");
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("main")), (QStringList{"new.txt", "shared.txt"}));
    EXPECT_EQ(repo.porcelain(), " D shared.txt\n?? new.txt\n") << "the deletion survived the round trip";

    // A clean tree carries nothing; a branch that does not exist fails with git's reason.
    repo.git({"reset", "-q", "--hard"});
    repo.git({"clean", "-qfd"});
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("other")), QStringList{});
    EXPECT_TRUE(failureText(repository.actions().switchToBranch("no-such-branch")).startsWith("Failed to switch branch: "));
}

TEST(RepositoryBranchActions, EveryWayOfChangingBranchKeepsAnUncommittedDeletion)
{
    // A remote branch and a local one each have another version of a file the user deleted.
    GitRepoFixture upstream;
    upstream.write("docs/plain-old.md", "old\n");
    upstream.write("shared.txt", "same\n");
    upstream.commitAll("base");
    upstream.git({"switch", "-q", "-c", "remote-topic"});
    upstream.write("docs/plain-old.md", "the remote's version\n");
    upstream.commitAll("remote edit");
    upstream.git({"switch", "-q", "main"});
    GitRepoFixture repo;
    repo.git({"remote", "add", "origin", upstream.path()});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"checkout", "-q", "-b", "main", "--track", "origin/main"});
    repo.git({"branch", "local-topic"});
    repo.git({"switch", "-q", "local-topic"});
    repo.write("docs/plain-old.md", "the local branch's version\n");
    repo.commitAll("local edit");
    repo.git({"switch", "-q", "main"});
    repo.remove("docs/plain-old.md");
    Repository repository = openedAt(repo.path());
    const QString deleted = " D docs/plain-old.md\n";
    ASSERT_EQ(repo.porcelain(), deleted);

    const struct {
        const char *way;
        std::function<QString()> move; // the failure text
        const char *shownName;
    } refused[] = {
        {"switch", [&] { return failureText(repository.actions().switchToBranch("local-topic")); }, "'local-topic'"},
        {"track remote",
         [&] { return failureText(repository.actions().trackRemoteBranch("origin/remote-topic")); },
         "'origin/remote-topic'"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.way);
        const QString text = c.move();
        EXPECT_TRUE(text.contains("would undo uncommitted changes")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.shownName)) << text.toStdString();
        EXPECT_TRUE(text.contains("docs/plain-old.md")) << text.toStdString();
        EXPECT_EQ(valueOf(repository.getCurrentBranch()), "main");
        EXPECT_EQ(repo.porcelain(), deleted) << "the deletion is still there";
    }
    EXPECT_FALSE(repo.tryGit({"rev-parse", "-q", "--verify", "refs/heads/remote-topic"}).ok())
        << "no local branch was made";

    // A new branch starts where the tree came from: the deletion comes along, and stays on the
    // way back.
    ASSERT_TRUE(succeeded(repository.actions().createBranch("new-work")));
    EXPECT_EQ(valueOf(repository.getCurrentBranch()), "new-work");
    EXPECT_EQ(repo.porcelain(), deleted);
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("main")), QStringList{"docs/plain-old.md"});
    EXPECT_EQ(repo.porcelain(), deleted);

    // Tracking a remote branch that has the changed path alike carries the change and names it.
    repo.git({"checkout", "-q", "--", "docs/plain-old.md"});
    repo.remove("shared.txt");
    const GitOutcome<RepositoryActions::TrackedBranch> tracked =
        repository.actions().trackRemoteBranch("origin/remote-topic");
    ASSERT_TRUE(succeeded(tracked));
    EXPECT_EQ(tracked.value().branch, "remote-topic");
    EXPECT_EQ(tracked.value().carried, QStringList{"shared.txt"});
    EXPECT_EQ(repo.porcelain(), " D shared.txt\n");
    EXPECT_EQ(TestFiles::read(repo.absolutePath("docs/plain-old.md")), "the remote's version\n");
}

TEST(RepositoryBranchActions, UpstreamCountsFollowAFetchAndARejectedPushIsExplained)
{
    QTemporaryDir remoteDir;
    const QString bare = remoteDir.filePath("remote.git");
    GitRepoFixture mine;
    mine.write("a.txt", "a\n");
    mine.commitAll("initial");
    mine.git({"init", "-q", "--bare", bare});
    mine.git({"remote", "add", "origin", bare});
    mine.git({"push", "-q", "-u", "origin", "main"});

    Repository repository = openedAt(mine.path());
    // The remote is a folder here, whose hooks a push runs: the user allows it.
    repository.setProgramConsent([](const RepositoryPrograms &) { return true; });
    EXPECT_EQ(valueOf(repository.upstreamState()), (UpstreamState{"main", "origin/main", 0, 0}));

    // Someone else pushes twice; this clone commits once.
    GitRepoFixture theirs;
    theirs.git({"remote", "add", "origin", bare});
    theirs.git({"fetch", "-q", "origin"});
    theirs.git({"checkout", "-q", "-B", "main", "origin/main"});
    for (const char *rel : {"b.txt", "c.txt"}) {
        theirs.write(rel, "x\n");
        theirs.commitAll(rel);
    }
    theirs.git({"push", "-q", "origin", "main"});
    mine.write("mine.txt", "m\n");
    mine.commitAll("mine");

    EXPECT_EQ(valueOf(repository.upstreamState()), (UpstreamState{"main", "origin/main", 1, 0}))
        << "before a fetch the branch knows nothing of theirs";
    ASSERT_TRUE(succeeded(repository.actions().fetch()));
    EXPECT_EQ(valueOf(repository.upstreamState()), (UpstreamState{"main", "origin/main", 1, 2}));

    const GitOutcome<> pushed = repository.actions().push();
    ASSERT_FALSE(pushed.ok());
    EXPECT_EQ(pushed.text(), RepositoryActions::rejectedPushText("main"));
    EXPECT_TRUE(pushed.text().contains("remote has commits that 'main' does not have"));
    EXPECT_FALSE(pushed.text().contains("hint:")) << "git's own advice stays in the detail";
    EXPECT_TRUE(pushed.detail().contains("[rejected]"));

    // A branch without an upstream has no counts.
    mine.git({"switch", "-q", "-c", "local-only"});
    EXPECT_EQ(valueOf(repository.upstreamState()), std::nullopt);
}

// A switch a kill cut short (git wrote part of the target's files and never the index) leaves
// HEAD where it was and those files looking like edits. They are found as exactly the files that
// differ from HEAD, whatever they hold now (the target's version, nothing, or the part of one git
// was writing when it was killed; a file the target lacks: gone), and each way
// out does what it says: finishing lands on the target with a clean tree (a local branch, or a new
// one following the remote branch the switch was tracking), putting back leaves HEAD and gives
// those files HEAD's version, in one git run over all the files HEAD has rather than one a file;
// the user's own changes survive either.
TEST(RepositoryBranchActions, ASwitchCutShortIsFoundAndEitherFinishedOrPutBack)
{
    enum class Way { finish, finishTracking, putBack };
    for (const Way way : {Way::finish, Way::finishTracking, Way::putBack}) {
        SCOPED_TRACE(way == Way::finish ? "finish" : way == Way::finishTracking ? "finish tracking" : "put back");
        GitRepoFixture repo;
        for (int i = 0; i < 8; ++i)
            repo.write(QString("f%1.txt").arg(i), "main " + QByteArray::number(i) + "\n");
        repo.write("gone.txt", "only on main\n");
        repo.write("mine.txt", "shared\n");
        repo.commitAll("main");
        repo.git({"switch", "-q", "-c", "target"});
        for (int i = 0; i < 8; ++i)
            repo.write(QString("f%1.txt").arg(i), "target " + QByteArray::number(i) + "\n");
        repo.remove("gone.txt");
        repo.write("sub/new.txt", "only on target\n");
        repo.commitAll("target");
        repo.git({"switch", "-q", "main"});
        QString target = "refs/heads/target";
        if (way == Way::finishTracking) {
            // The branch is only the remote's: the switch was making a local one follow it.
            repo.git({"remote", "add", "origin", repo.path()});
            repo.git({"update-ref", "refs/remotes/origin/target", "target"});
            repo.git({"branch", "-q", "-D", "target"});
            target = "refs/remotes/origin/target";
        }
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();
        const QString from = valueOf(actions.commitOf("HEAD"));
        const QString to = valueOf(actions.commitOf(target));

        // The user's own edits before the switch, carried by it.
        repo.write("mine.txt", "my edit\n");
        repo.write("untracked.txt", "mine\n");
        EXPECT_EQ(valueOf(actions.halfSwitchedPaths(from, to)), QStringList{});
        // Git got half way: four files written, one removed, one new one written, and the next
        // one cut off while git wrote it.
        for (int i = 0; i < 4; ++i)
            repo.write(QString("f%1.txt").arg(i), "target " + QByteArray::number(i) + "\n");
        repo.remove("gone.txt");
        repo.write("sub/new.txt", "only on target\n");
        repo.write("f4.txt", "tar");
        const QStringList half{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "gone.txt", "sub/new.txt"};
        EXPECT_EQ(valueOf(actions.halfSwitchedPaths(from, to)), half);

        if (way != Way::putBack) {
            const bool tracking = way == Way::finishTracking;
            ASSERT_TRUE(succeeded(actions.finishSwitch(tracking ? "origin/target" : "target", tracking, from, to)));
            EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/target\n");
            EXPECT_EQ(TestFiles::read(repo.absolutePath("f6.txt")), "target 6\n");
            if (tracking) {
                EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "target@{upstream}"}).out, "origin/target\n");
            }
        } else {
            GitRunRecorder recorder(*repository.runner());
            ASSERT_TRUE(succeeded(actions.putBackSwitch(from, to)));
            QStringList changes;
            for (const GitRunRecord &run : recorder.runs())
                if (run.userAction && !run.configurationRead)
                    changes << (run.args.contains("checkout") ? "checkout"
                                : run.args.contains("rm")     ? "rm"
                                                              : run.args.join(' '));
            // The six files HEAD has in one checkout; the one it lacks leaves the index in one more.
            EXPECT_EQ(changes, (QStringList{"checkout", "rm"}));
            EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/main\n");
            EXPECT_EQ(QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed()), from);
            EXPECT_EQ(TestFiles::read(repo.absolutePath("f0.txt")), "main 0\n");
            EXPECT_EQ(TestFiles::read(repo.absolutePath("f4.txt")), "main 4\n");
            EXPECT_EQ(TestFiles::read(repo.absolutePath("gone.txt")), "only on main\n");
            EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("sub/new.txt")));
        }
        // Only the user's own changes are left, as they were.
        EXPECT_EQ(repo.porcelain(), " M mine.txt\n?? untracked.txt\n");
        EXPECT_EQ(TestFiles::read(repo.absolutePath("mine.txt")), "my edit\n");
        // Nothing is half-written any more (for a finished switch: HEAD is elsewhere).
        EXPECT_EQ(valueOf(actions.halfSwitchedPaths(from, to)), QStringList{});
    }
}
