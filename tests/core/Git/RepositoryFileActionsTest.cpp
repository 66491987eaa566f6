// Single files on real repositories: a revert, a rename and a deletion change exactly the file
// named, inside the working tree only.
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

TEST(RepositoryFileActions, RevertingANewFileUnstagesAndRemovesItAndARenameComesBackWhole)
{
    GitRepoFixture repo;
    repo.write("kept.txt", "k\n");
    repo.commitAll("initial");
    repo.write("staged.txt", "s\n");
    repo.git({"add", "--", "staged.txt"});
    // Git records this in the index as kept.txt deleted and renamed.txt added, with the file
    // already moved on disk.
    repo.git({"mv", "kept.txt", "renamed.txt"});

    Repository repository = openedAt(repo.path());
    // The question is about the last commit, not the index or the disk: staged.txt is in both of
    // those but not in HEAD, while kept.txt has left both and is still in HEAD.
    EXPECT_FALSE(valueOf(repository.actions().isInHead(repo.absolutePath("staged.txt"))));
    EXPECT_TRUE(valueOf(repository.actions().isInHead(repo.absolutePath("kept.txt"))));
    // Just the new name of the rename is passed, so revert has to find kept.txt by itself and
    // bring it back.
    ASSERT_TRUE(succeeded(repository.actions().revert({repo.absolutePath("staged.txt"), repo.absolutePath("renamed.txt")})));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("staged.txt")));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("renamed.txt")));
    EXPECT_TRUE(QFileInfo::exists(repo.absolutePath("kept.txt")));
    EXPECT_EQ(repo.porcelain(), "");

    // Before the first commit every file is new.
    GitRepoFixture unborn;
    unborn.write("first.txt", "f\n");
    unborn.git({"add", "--", "first.txt"});
    Repository fresh = openedAt(unborn.path());
    // With no commit there is no HEAD to look in, and the answer still has to be no.
    EXPECT_FALSE(valueOf(fresh.actions().isInHead(unborn.absolutePath("first.txt"))));
    ASSERT_TRUE(succeeded(fresh.actions().revert({unborn.absolutePath("first.txt")})));
    EXPECT_EQ(unborn.porcelain(), "");
}

TEST(RepositoryFileActions, RevertRestoresFilesAndRefusesPathsOutsideTheTree)
{
    GitRepoFixture f;
    f.write("sub/dir/a.txt", "original\n");
    // A leading dash would make git read the name as an option unless it is passed as a path.
    f.write("-dash.txt", "original\n");
    f.write("a.txt", "original root\n");
    f.commitAll("base");
    f.write("sub/dir/a.txt", "changed\n");
    f.write("-dash.txt", "changed\n");
    f.write("a.txt", "changed root\n");
    // The trailing slash checks that a root written this way still matches the absolute paths of
    // files below it.
    Repository repo = openedAt(f.path() + "/");

    ASSERT_TRUE(succeeded(repo.actions().revert({f.absolutePath("sub/dir/a.txt"), f.absolutePath("-dash.txt")})));
    EXPECT_EQ(TestFiles::read(f.absolutePath("sub/dir/a.txt")), "original\n");
    EXPECT_EQ(TestFiles::read(f.absolutePath("-dash.txt")), "original\n");

    // A same-named file elsewhere, and a sibling whose name only starts like the tree's.
    QTemporaryDir elsewhere;
    // Two of these begin with the tree's path as plain text. With a tree at /tmp/r, both
    // /tmp/r2/a.txt and /tmp/r/../a.txt start with /tmp/r, so the check must compare whole folder
    // names and resolve the dots.
    for (const QString &outside : {elsewhere.filePath("a.txt"), f.path() + "2/a.txt", f.path() + "/../a.txt"}) {
        const QString text = failureText(repo.actions().revert({outside}));
        EXPECT_TRUE(text.contains("not inside the repository")) << text.toStdString();
    }
    // Each refused path ends in a.txt, so matching by file name alone would have reverted this
    // changed file.
    EXPECT_EQ(TestFiles::read(f.absolutePath("a.txt")), "changed root\n");

    // A file the last commit lacks had nothing before it: reverting it takes it away.
    f.write("untracked.txt", "u\n");
    ASSERT_TRUE(succeeded(repo.actions().revert({f.absolutePath("untracked.txt"), f.absolutePath("a.txt")})));
    EXPECT_FALSE(QFileInfo::exists(f.absolutePath("untracked.txt")));
    EXPECT_EQ(TestFiles::read(f.absolutePath("a.txt")), "original root\n");
}

TEST(RepositoryFileActions, MoveFileRenamesTrackedThroughGitAndUntrackedOnDisk)
{
    GitRepoFixture f;
    f.write("-tracked.txt", "tracked\n");
    f.commitAll("base");
    f.write("untracked.txt", "untracked\n");
    f.write("taken.txt", "keep me\n");
    Repository repo = openedAt(f.path() + "/");

    ASSERT_TRUE(succeeded(repo.actions().moveFile(f.absolutePath("-tracked.txt"), f.absolutePath("renamed.txt"))));
    ASSERT_TRUE(succeeded(repo.actions().moveFile(f.absolutePath("untracked.txt"), f.absolutePath("moved.txt"))));
    // "renamed" needs the move recorded in git's index; moved on disk alone, the file would read
    // as deleted plus untracked. The untracked file stays untracked under its new name.
    const std::map<std::string, std::string> expected{
        {"renamed.txt", "renamed"}, {"moved.txt", "untracked"}, {"taken.txt", "untracked"}};
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), expected);
    EXPECT_EQ(TestFiles::read(f.absolutePath("moved.txt")), "untracked\n");

    // Nothing is overwritten, nothing moves across the tree's edge.
    const GitOutcome<> clash = repo.actions().moveFile(f.absolutePath("moved.txt"), f.absolutePath("taken.txt"));
    // moved.txt is untracked, so the refusal is made without git and leaves no detail. The tracked
    // renamed.txt below meets the same taken name but goes through git, whose own "fatal: " line
    // is passed on.
    EXPECT_EQ(failureText(clash), "'taken.txt' already exists.");
    EXPECT_TRUE(clash.failure().detail.isEmpty()) << "no git run said so";
    EXPECT_EQ(TestFiles::read(f.absolutePath("taken.txt")), "keep me\n");
    EXPECT_TRUE(failureText(repo.actions().moveFile(f.absolutePath("renamed.txt"), f.absolutePath("taken.txt")))
                    .startsWith("Failed to rename file: fatal: "));
    QTemporaryDir elsewhere;
    EXPECT_TRUE(failureText(repo.actions().moveFile(f.absolutePath("moved.txt"), elsewhere.filePath("out.txt")))
                    .contains("not inside the repository"));
    EXPECT_TRUE(QFile::exists(f.absolutePath("moved.txt")));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("out.txt")));
}

TEST(RepositoryFileActions, RemoveFileDeletesTrackedFilesAndReportsGitsRefusal)
{
    GitRepoFixture f;
    f.write("-gone.txt", "g\n");
    f.write("edited.txt", "e\n");
    f.commitAll("base");
    f.write("edited.txt", "changed\n");
    Repository repo = openedAt(f.path() + "/");

    ASSERT_TRUE(succeeded(repo.actions().removeFile(f.absolutePath("-gone.txt"))));
    EXPECT_FALSE(QFile::exists(f.absolutePath("-gone.txt")));
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())),
              (std::map<std::string, std::string>{{"-gone.txt", "deleted"}, {"edited.txt", "modified"}}));

    // Git will not remove a file whose content differs from the last commit unless forced, so the
    // edit survives and git's "error: " line reaches the caller.
    const QString refused = failureText(repo.actions().removeFile(f.absolutePath("edited.txt")));
    EXPECT_TRUE(refused.startsWith("Failed to delete file: error: ")) << refused.toStdString();
    EXPECT_TRUE(QFile::exists(f.absolutePath("edited.txt")));

    QTemporaryDir elsewhere;
    // The outside path shares its file name with a file in the tree, which must not be deleted in
    // its place.
    EXPECT_TRUE(failureText(repo.actions().removeFile(elsewhere.filePath("edited.txt")))
                    .contains("not inside the repository"));
    EXPECT_TRUE(QFile::exists(f.absolutePath("edited.txt")));
}
