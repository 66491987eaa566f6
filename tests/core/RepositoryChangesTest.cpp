// The working tree's changes on real repositories: every kind git reports is committed as
// ticked, a branch switch never undoes one, and where the branch stands against its upstream.
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString porcelain(GitRepoFixture &repo)
{
    return QString::fromUtf8(repo.git({"status", "--porcelain=v1", "--untracked-files=all"}).out);
}

// Records of `git status -z`: each followed by a NUL.
QByteArray nulSeparated(std::initializer_list<const char *> records)
{
    QByteArray out;
    for (const char *record : records)
        out += QByteArray(record) + '\0';
    return out;
}

QStringList committedNames(GitRepoFixture &repo)
{
    return QString::fromUtf8(repo.git({"show", "--name-status", "-M", "--format=", "HEAD"}).out)
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(RepositoryChangesTest, ChangedPathsNameEveryEntryAndARenamesOldPath)
{
    const struct {
        const char *name;
        QByteArray porcelainZ;
        QStringList paths;
    } cases[] = {
        {"empty", {}, {}},
        {"kinds", nulSeparated({" M a.txt", "D  old.txt", "?? new dir/", "A  .envrc"}),
         {"a.txt", "old.txt", "new dir", ".envrc"}},
        {"staged rename", nulSeparated({"R  after", "before", " D gone"}), {"after", "before", "gone"}},
        {"renamed then changed", nulSeparated({"RM x y", "x"}), {"x y", "x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Repository::changedPaths(c.porcelainZ), c.paths) << c.name;
}

TEST(RepositoryChangesTest, CommitsDeletionsRenamesAndHiddenFilesExactlyAsTicked)
{
    GitRepoFixture repo;
    for (const char *rel : {"old.txt", "file with spaces.md", "before", ".gitignore", "untouched.txt", "left.txt"})
        repo.write(rel, QByteArray("first version of ") + rel + "\n");
    repo.commitAll("initial");
    repo.remove("old.txt");                          // unstaged deletion
    repo.git({"rm", "-q", "--", "file with spaces.md"}); // staged deletion, as Delete leaves it
    repo.git({"mv", "before", "after"});              // staged rename
    repo.write(".gitignore", "*.log\n");              // a hidden file, changed
    repo.write(".envrc", "export A=1\n");
    repo.git({"add", "--", ".envrc"});                // a hidden file, staged new
    repo.remove("left.txt");                          // a change not ticked

    Repository repository = openedAt(repo.path());
    QStringList ticked;
    for (const char *rel : {"old.txt", "file with spaces.md", "after", ".gitignore", ".envrc"})
        ticked << repo.absolutePath(rel);
    ASSERT_TRUE(succeeded(repository.actions().commit(ticked, "Commit what was ticked")));

    QStringList committed = committedNames(repo);
    committed.sort();
    EXPECT_EQ(committed, (QStringList{"A\t.envrc", "D\tfile with spaces.md", "D\told.txt", "M\t.gitignore",
                                      "R100\tbefore\tafter"}));
    EXPECT_EQ(porcelain(repo), " D left.txt\n") << "only the unticked change stays";
}

TEST(RepositoryChangesTest, RevertingANewFileUnstagesAndRemovesItAndARenameComesBackWhole)
{
    GitRepoFixture repo;
    repo.write("kept.txt", "k\n");
    repo.commitAll("initial");
    repo.write("staged.txt", "s\n");
    repo.git({"add", "--", "staged.txt"});
    repo.git({"mv", "kept.txt", "renamed.txt"});

    Repository repository = openedAt(repo.path());
    EXPECT_FALSE(valueOf(repository.actions().isInHead(repo.absolutePath("staged.txt"))));
    EXPECT_TRUE(valueOf(repository.actions().isInHead(repo.absolutePath("kept.txt"))));
    ASSERT_TRUE(succeeded(repository.actions().revert({repo.absolutePath("staged.txt"), repo.absolutePath("renamed.txt")})));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("staged.txt")));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("renamed.txt")));
    EXPECT_TRUE(QFileInfo::exists(repo.absolutePath("kept.txt")));
    EXPECT_EQ(porcelain(repo), "");

    // Before the first commit every file is new.
    GitRepoFixture unborn;
    unborn.write("first.txt", "f\n");
    unborn.git({"add", "--", "first.txt"});
    Repository fresh = openedAt(unborn.path());
    EXPECT_FALSE(valueOf(fresh.actions().isInHead(unborn.absolutePath("first.txt"))));
    ASSERT_TRUE(succeeded(fresh.actions().revert({unborn.absolutePath("first.txt")})));
    EXPECT_EQ(porcelain(unborn), "");
}

TEST(RepositoryChangesTest, SwitchingNeverUndoesAChangeAndNamesTheChangesItCarried)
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
        const QString before = porcelain(repo);
        const QString text = failureText(repository.actions().switchToBranch("other"));
        EXPECT_TRUE(text.contains("would undo uncommitted changes")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.blockedPath)) << text.toStdString();
        EXPECT_EQ(valueOf(repository.getCurrentBranch()), "main");
        EXPECT_EQ(porcelain(repo), before) << "nothing changed";
        repo.git({"reset", "-q", "--hard"});
        repo.git({"clean", "-qfd"});
    }

    // Changes to paths both branches have alike come along, and are named.
    repo.remove("shared.txt");
    repo.write("new.txt", "n\n");
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("other")), (QStringList{"new.txt", "shared.txt"}));
    EXPECT_EQ(valueOf(repository.getCurrentBranch()), "other");
    EXPECT_EQ(porcelain(repo), " D shared.txt\n?? new.txt\n");
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("main")), (QStringList{"new.txt", "shared.txt"}));
    EXPECT_EQ(porcelain(repo), " D shared.txt\n?? new.txt\n") << "the deletion survived the round trip";

    // A clean tree carries nothing; a branch that does not exist fails with git's reason.
    repo.git({"reset", "-q", "--hard"});
    repo.git({"clean", "-qfd"});
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("other")), QStringList{});
    EXPECT_TRUE(failureText(repository.actions().switchToBranch("no-such-branch")).startsWith("Failed to switch branch: "));
}

TEST(RepositoryChangesTest, UpstreamCountsFollowAFetchAndARejectedPushIsExplained)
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
