// A commit on real repositories: every kind of change git reports goes in exactly as ticked, a
// submodule changed only inside is refused, and a commit that fails leaves the index as it was.
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace {

QStringList committedNames(GitRepoFixture &repo)
{
    return QString::fromUtf8(repo.git({"show", "--name-status", "-M", "--format=", "HEAD"}).out)
        .split('\n', Qt::SkipEmptyParts);
}

// No identity git may use: a commit fails after the ticked files were staged.
void withoutIdentity(GitRepoFixture &repo)
{
    repo.git({"config", "--unset", "user.name"});
    repo.git({"config", "--unset", "user.email"});
    repo.git({"config", "user.useConfigOnly", "true"});
}

} // namespace

TEST(RepositoryCommit, CommitsDeletionsRenamesAndHiddenFilesExactlyAsTicked)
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
    EXPECT_EQ(repo.porcelain(), " D left.txt\n") << "only the unticked change stays";
}

// Told that the ticked files are every change, the commit stages the tree whole without
// reading the status again; it goes ahead only when what was staged is exactly what was
// ticked. A file written since the list was read stays out, and a ticked file that is no
// change any more is named by git instead of being passed over.
TEST(RepositoryCommit, ACommitOfEveryChangeTakesOnlyWhatWasTicked)
{
    using Coverage = RepositoryActions::Coverage;
    const struct {
        const char *name;
        Coverage coverage;
        const char *writtenSince; ///< a file written after the list was read, not ticked
        const char *gone;         ///< a ticked file that is no change
        bool commits;
        QStringList committed;
        QString left;
    } cases[] = {
        {"every change", Coverage::every, nullptr, nullptr, true,
         {"A\t.envrc", "A\tnew dir/x.txt", "D\told.txt", "M\ta.txt", "R100\tbefore\tafter"}, ""},
        {"every change, as status reads", Coverage::unknown, nullptr, nullptr, true,
         {"A\t.envrc", "A\tnew dir/x.txt", "D\told.txt", "M\ta.txt", "R100\tbefore\tafter"}, ""},
        {"a file written since", Coverage::every, "late.txt", nullptr, true,
         {"A\t.envrc", "A\tnew dir/x.txt", "D\told.txt", "M\ta.txt", "R100\tbefore\tafter"}, "?? late.txt\n"},
        {"a ticked file that is none", Coverage::every, nullptr, "missing.txt", false, {},
         "A  .envrc\n M a.txt\nR  before -> after\n D old.txt\n?? \"new dir/x.txt\"\n"},
        {"some of them, by the paths", Coverage::some, nullptr, nullptr, true,
         {"A\t.envrc", "A\tnew dir/x.txt", "D\told.txt", "M\ta.txt", "R100\tbefore\tafter"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        for (const char *rel : {"a.txt", "old.txt", "before"})
            repo.write(rel, QByteArray("first version of ") + rel + "\n");
        repo.commitAll("initial");
        repo.write("a.txt", "changed\n");
        repo.remove("old.txt");
        repo.git({"mv", "before", "after"});
        repo.write(".envrc", "export A=1\n");
        repo.git({"add", "--", ".envrc"});
        repo.write("new dir/x.txt", "new\n");
        QStringList ticked;
        for (const char *rel : {"a.txt", "old.txt", "after", ".envrc", "new dir"})
            ticked << repo.absolutePath(rel);
        if (c.writtenSince)
            repo.write(c.writtenSince, "written since\n");
        if (c.gone)
            ticked << repo.absolutePath(c.gone);

        Repository repository = openedAt(repo.path());
        const GitOutcome<> outcome = repository.actions().commit(ticked, "Everything", c.coverage);
        EXPECT_EQ(bool(outcome), c.commits) << outcome.text().toStdString();
        if (c.commits) {
            QStringList committed = committedNames(repo);
            committed.sort();
            EXPECT_EQ(committed.join(" | ").toStdString(), c.committed.join(" | ").toStdString());
        } else {
            EXPECT_TRUE(outcome.text().contains(c.gone)) << outcome.text().toStdString();
            EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "initial\n");
        }
        EXPECT_EQ(repo.porcelain().toStdString(), c.left.toStdString());
    }
}

TEST(RepositoryCommit, ASubmoduleChangedOnlyInsideIsRefusedAndItsNewCommitIsRecorded)
{
    GitRepoFixture repo;
    repo.write("top.txt", "top\n");
    repo.write("sub/inner.txt", "inner\n");
    repo.git({"-C", "sub", "init", "-q"});
    repo.git({"-C", "sub", "-c", "user.name=T", "-c", "user.email=t@example.com", "add", "inner.txt"});
    repo.git({"-C", "sub", "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-m", "inner"});
    repo.git({"add", "top.txt", "sub"});
    repo.git({"commit", "-q", "-m", "initial"});
    const QByteArray recorded = repo.git({"rev-parse", "HEAD:sub"}).out;

    // Edited inside, nothing committed there: the parent has nothing of it to take.
    repo.write("sub/inner.txt", "edited inside\n");
    repo.write("top.txt", "top changed\n");
    Repository repository = openedAt(repo.path());
    const QStringList both{repo.absolutePath("top.txt"), repo.absolutePath("sub")};
    for (const QStringList &ticked : {both, QStringList{repo.absolutePath("sub")}}) {
        const QString text = failureText(repository.actions().commit(ticked, "Take the submodule"));
        EXPECT_TRUE(text.contains("sub is a submodule")) << text.toStdString();
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "initial\n");
        // The fixture's git reads as the application does, outside submodules' work trees.
        EXPECT_EQ(QString::fromUtf8(repo.git({"diff", "--cached", "--name-only"}).out), "") << "nothing was staged";
        EXPECT_EQ(repo.porcelain(), " M top.txt\n");
    }

    // Committed inside: the parent records the submodule's new commit.
    repo.git({"-C", "sub", "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-a", "-m", "two"});
    ASSERT_TRUE(succeeded(repository.actions().commit(both, "Record the submodule")));
    EXPECT_NE(repo.git({"rev-parse", "HEAD:sub"}).out, recorded);
    EXPECT_EQ(repo.git({"rev-parse", "HEAD:sub"}).out, repo.git({"-C", "sub", "rev-parse", "HEAD"}).out);
    EXPECT_EQ(repo.porcelain(), "");
}

TEST(RepositoryCommit, AFailedCommitLeavesTheIndexAsItWasBeforeStaging)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("base");
    repo.write("a.txt", "a changed\n");
    repo.write("new.txt", "new\n");
    repo.write("staged.txt", "staged before\n");
    repo.git({"add", "--", "staged.txt"});
    Repository repository = openedAt(repo.path());
    const QByteArray index = repo.indexBytes();

    // No identity git may use: the commit fails after the ticked files were staged.
    withoutIdentity(repo);
    const QString text =
        failureText(repository.actions().commit({repo.absolutePath("a.txt"), repo.absolutePath("new.txt")}, "m"));
    EXPECT_TRUE(text.contains("user.email") || text.contains("identity")) << text.toStdString();
    EXPECT_EQ(repo.indexBytes(), index);
    EXPECT_EQ(QString::fromUtf8(repo.git({"status", "--porcelain=v1"}).out), " M a.txt\nA  staged.txt\n?? new.txt\n");
}

TEST(RepositoryCommit, ACommitThatStagedNothingSaysWhyAndNotThatFilesAreStillStaged)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("base");
    repo.write("a.txt", "a changed\n");
    repo.write("new.txt", "new\n");
    Repository repository = openedAt(repo.path());
    // What a git killed mid-write leaves: git refuses to touch the index while it is there.
    repo.write(".git/index.lock", "");
    const QByteArray index = repo.indexBytes();
    const QByteArray status = repo.git({"status", "--porcelain=v1"}).out;

    // The paths named, and the tree staged whole.
    const QStringList ticked{repo.absolutePath("a.txt"), repo.absolutePath("new.txt")};
    for (const CommitCoverage coverage : {CommitCoverage::some, CommitCoverage::every}) {
        const QString text = failureText(repository.actions().commit(ticked, "m", coverage));
        EXPECT_TRUE(text.contains("index.lock")) << text.toStdString();
        EXPECT_FALSE(text.contains("still staged")) << text.toStdString();
        EXPECT_EQ(repo.indexBytes(), index);
        EXPECT_EQ(repo.git({"status", "--porcelain=v1"}).out, status);
    }
}

TEST(RepositoryCommit, AFailedCommitKeepsAChangeWrittenInTheSecondTheFileWasStaged)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("base");
    // Within one second: a.txt staged, the index written, a.txt rewritten at the same size.
    // Only the index's own time tells git to look at the content (the change time is left
    // out so that the seconds the test takes do not matter).
    repo.git({"config", "core.trustctime", "false"});
    const struct timespec second[2] = {{1767225600, 0}, {1767225600, 0}};
    const auto setTime = [&](const QString &rel) {
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(repo.absolutePath(rel)).constData(), second, 0), 0);
    };
    setTime("a.txt");
    repo.git({"update-index", "--refresh"});
    setTime(".git/index");
    repo.write("a.txt", "b\n");
    setTime("a.txt");
    repo.write("new.txt", "new\n");
    Repository repository = openedAt(repo.path());

    withoutIdentity(repo);
    EXPECT_FALSE(failureText(repository.actions().commit({repo.absolutePath("new.txt")}, "m")).isEmpty());
    EXPECT_EQ(QString::fromUtf8(repo.git({"status", "--porcelain=v1"}).out), " M a.txt\n?? new.txt\n");
}

// Two windows on one repository commit at once. While the first one's commit is under way (here
// held at the question about the repository's hook, where a user may leave it for minutes), the
// second says that another commit runs, changes nothing, and can be made once the first ended;
// the first commits what it was given, untouched by the second.
TEST(RepositoryCommit, ASecondCommitWhileAnotherRunsSaysSoAndTouchesNothing)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commitAll("base");
    repo.write(".git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(repo.absolutePath(".git/hooks/pre-commit"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.write("a.txt", "a changed\n");
    repo.write("b.txt", "b changed\n");

    Repository first = openedAt(repo.path());
    std::promise<void> asked;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    first.setProgramConsent([&asked, answered](const RepositoryPrograms &) -> ConsentAnswer {
        asked.set_value();
        answered.wait();
        return true;
    });
    std::future<GitOutcome<>> firstCommit = std::async(std::launch::async, [&] {
        return first.actions().commit({repo.absolutePath("a.txt")}, "first window");
    });
    asked.get_future().wait();

    Repository second = openedAt(repo.path());
    const QByteArray index = repo.indexBytes();
    std::future<GitOutcome<>> secondCommit = std::async(std::launch::async, [&] {
        return second.actions().commit({repo.absolutePath("b.txt")}, "second window");
    });
    // Only a guard against waiting for ever: the answer comes at once.
    const bool answeredAtOnce = secondCommit.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const QByteArray indexMeanwhile = repo.indexBytes();
    answer.set_value();
    ASSERT_TRUE(answeredAtOnce) << "the second commit waited for the first";
    EXPECT_EQ(failureText(secondCommit.get()), RepositoryActions::anotherCommitText());
    EXPECT_EQ(indexMeanwhile, index);

    ASSERT_TRUE(succeeded(firstCommit.get()));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}).out, "first window\n");
    EXPECT_EQ(committedNames(repo), QStringList{"M\ta.txt"});
    EXPECT_EQ(repo.git({"status", "--porcelain=v1"}).out, " M b.txt\n");

    // Once the first ended, the second goes through.
    ASSERT_TRUE(succeeded(second.actions().commit({repo.absolutePath("b.txt")}, "second window")));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}).out, "second window\n");
}
