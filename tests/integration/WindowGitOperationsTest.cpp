// The window's commit, push and fetch against real temporary repositories and a local bare remote.
#include "Platform/Background.h"
#include <support/GitOutcomeChecks.h>
#include <support/GitRepoFixture.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <Platform/Background.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts from its own
// repository with a.txt and b.txt committed and nothing else changed. The operation under test
// goes through openedAt(), while git() reads the outcome back with plain git commands, so a wrong
// result cannot hide behind the code that produced it.
class WindowGitOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        repo = fixture.path();
        fixture.write("a.txt", "a\n");
        fixture.write("b.txt", "b\n");
        fixture.commitAll("initial");
    }

    // Tests name files by absolute path, as commit() takes them, but the fixture wants paths
    // relative to its root: repo + "/a.txt" becomes "a.txt" here.
    void write(const QString &path, const QByteArray &text) { fixture.write(QDir(repo).relativeFilePath(path), text); }

    // Runs git in the working tree, or in `dir` when one is given. A failing command marks the
    // test as failed but does not stop it, and whatever output there was is still returned.
    // Trimming also removes a leading space, so a porcelain line " M b.txt" has to be expected as
    // "M b.txt".
    QString git(const QStringList &args, const QString &dir = {})
    {
        // Stands in for the user's terminal, whose remote here is a folder.
        GitRunner::Options options;
        options.extraTransports = {QStringLiteral("file")};
        const GitResult r = GitRunner().run(dir.isEmpty() ? repo : dir, args, options);
        EXPECT_TRUE(r.ok()) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    // Only creates the remote and names it origin: nothing is pushed and no upstream is set, so a
    // test that needs one must run push -u itself. The returned path lets a test run git() inside
    // the remote.
    QString addBareRemote()
    {
        const QString bare = m_remoteDir.filePath("remote.git");
        git({"init", "-q", "--bare", bare}, m_remoteDir.path());
        git({"remote", "add", "origin", bare});
        return bare;
    }

    /// The working tree opened by a user who allowed its hooks.
    Repository allowingHooks() const
    {
        Repository repository = openedAt(repo);
        repository.setProgramConsent([](const RepositoryPrograms &) { return true; });
        return repository;
    }

    // Git skips a hook that is not executable, so the owner's execute bit is added once the file
    // exists. Without it the hook tests would run no hook at all.
    void hook(const QString &name, const QByteArray &script)
    {
        const QString path = repo + "/.git/hooks/" + name;
        write(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    GitRepoFixture fixture;
    QString repo;

private:
    // Kept apart from the working tree, so the remote never shows up as an untracked folder in git
    // status. It is deleted with the fixture.
    QTemporaryDir m_remoteDir;
};

} // namespace

TEST_F(WindowGitOperations, CommitsOnlyTheCheckedFiles)
{
    write(repo + "/a.txt", "a changed\n");
    write(repo + "/b.txt", "b changed, maybe a secret\n");
    // The space in the name checks that a path reaches git as one argument.
    write(repo + "/new file.txt", "new\n");

    const GitOutcome<> result =
        openedAt(repo).actions().commit({repo + "/a.txt", repo + "/new file.txt"}, "First line\n\nBody line");
    ASSERT_TRUE(result.ok()) << result.text().toStdString();
    EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), "a.txt\nnew file.txt");
    EXPECT_EQ(git({"log", "-1", "--format=%B"}), "First line\n\nBody line");
    // The unchecked edit is still there and still unstaged; the status column for the index is the
    // space that git() trimmed.
    EXPECT_EQ(git({"status", "--porcelain"}), "M b.txt");
}

TEST_F(WindowGitOperations, ChangesStagedForUncheckedFilesStayStagedAndOutOfTheCommit)
{
    write(repo + "/a.txt", "a changed\n");
    write(repo + "/b.txt", "b staged, not checked\n");
    write(repo + "/staged-new.txt", "staged, not checked\n");
    // Both files are in the index before the commit, so a plain git commit would take them along.
    git({"add", "b.txt", "staged-new.txt"});
    write(repo + "/c.txt", "new and checked\n");

    const GitOutcome<> result = openedAt(repo).actions().commit({repo + "/a.txt", repo + "/c.txt"}, "two");
    ASSERT_TRUE(result.ok()) << result.text().toStdString();
    EXPECT_EQ(git({"show", "--name-status", "--format=", "HEAD"}), "M\ta.txt\nA\tc.txt");
    // The letter in the first column means the change is in the index: both entries are still
    // staged, not merely still modified on disk.
    EXPECT_EQ(git({"status", "--porcelain"}), "M  b.txt\nA  staged-new.txt");
    // ":b.txt" reads the blob in the index, which shows that the staged content itself survived
    // the commit.
    EXPECT_EQ(git({"show", ":b.txt"}), "b staged, not checked");
}

TEST_F(WindowGitOperations, DeletionsAndRenamesCommitWhole)
{
    const struct {
        const char *name;
        // Each command is split at single spaces, so no argument may contain one.
        QStringList prepare;                 // git commands, run in order
        bool moveOnDiskOnly;                 // a.txt -> moved.txt outside git
        QStringList checked;
        QString committed;                   // git show --name-status -M of the new commit
        // Compared after b.txt's own unstaged line is taken out and the rest is trimmed, so " D
        // a.txt" is written as "D a.txt".
        QString statusAfter;
    } cases[] = {
        {"staged deletion", {"rm -q a.txt"}, false, {"a.txt"}, "D\ta.txt", ""},
        {"staged rename, checked by its new path", {"mv a.txt moved.txt"}, false, {"moved.txt"},
         "R100\ta.txt\tmoved.txt", ""},
        {"staged rename, not checked", {"mv a.txt moved.txt"}, false, {"b.txt"}, "M\tb.txt",
         "R  a.txt -> moved.txt"},
        // git sees a rename it was not told about as a removal and a new file: each side
        // commits on its own, the other stays as it is.
        {"unstaged rename, new side checked", {}, true, {"moved.txt"}, "A\tmoved.txt", "D a.txt"},
        {"unstaged rename, old side checked", {}, true, {"a.txt"}, "D\ta.txt", "?? moved.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture each;
        each.write("a.txt", "a\n");
        each.write("b.txt", "b\n");
        each.commitAll("initial");
        // A bystander edit in every case: it must stay out of the commit unless b.txt is the
        // checked file.
        each.write("b.txt", "b changed\n");
        for (const QString &command : c.prepare)
            each.git(command.split(' '));
        if (c.moveOnDiskOnly) {
            // Moves the file without touching the index, which still lists a.txt and knows nothing
            // of moved.txt.
            ASSERT_TRUE(QFile::rename(each.absolutePath("a.txt"), each.absolutePath("moved.txt")));
        }
        QStringList checked;
        for (const QString &rel : c.checked)
            checked << each.absolutePath(rel);

        const GitOutcome<> result = openedAt(each.path()).actions().commit(checked, "msg");
        ASSERT_TRUE(result.ok()) << result.text().toStdString();
        // -M makes git pair a deletion with an addition as a rename. The content did not change,
        // so the similarity is full and the line begins with R100.
        EXPECT_EQ(QString::fromUtf8(each.git({"show", "-M", "--name-status", "--format=", "HEAD"}).out).trimmed(),
                  c.committed);
        QStringList status = QString::fromUtf8(each.git({"status", "--porcelain"}).out).split('\n', Qt::SkipEmptyParts);
        status.removeAll(" M b.txt");
        EXPECT_EQ(status.join('\n').trimmed(), c.statusAfter);
    }
}

TEST_F(WindowGitOperations, TheFirstCommitAlsoTakesOnlyTheCheckedFiles)
{
    // This repository has no commit yet, so there is no HEAD against which staged and checked
    // files could be told apart.
    GitRepoFixture fresh;
    fresh.write("x.txt", "x\n");
    fresh.write("y.txt", "y\n");
    fresh.git({"add", "y.txt"});
    const GitOutcome<> result = openedAt(fresh.path()).actions().commit({fresh.absolutePath("x.txt")}, "first");
    ASSERT_TRUE(result.ok()) << result.text().toStdString();
    EXPECT_EQ(fresh.git({"show", "--name-only", "--format=", "HEAD"}).out, "x.txt\n");
    EXPECT_EQ(fresh.git({"status", "--porcelain"}).out, "A  y.txt\n");
}

TEST_F(WindowGitOperations, ADeletedCheckedFileIsCommittedAsADeletion)
{
    // Gone from disk only; the index still lists it, so the commit has to record the removal
    // itself.
    QFile::remove(repo + "/a.txt");
    const GitOutcome<> result = openedAt(repo).actions().commit({repo + "/a.txt"}, "remove a");
    ASSERT_TRUE(result.ok()) << result.text().toStdString();
    EXPECT_EQ(git({"show", "--name-status", "--format=", "HEAD"}), "D\ta.txt");
}

TEST_F(WindowGitOperations, AFailingAddStopsBeforeTheCommit)
{
    const QString head = git({"rev-parse", "HEAD"});
    // A valid change beside the bad path: if the commit went ahead with the files that could be
    // added, HEAD would move.
    write(repo + "/a.txt", "a changed\n");

    // A path git does not know: git's own message comes back and nothing is committed.
    GitOutcome<> result = openedAt(repo).actions().commit({repo + "/a.txt", repo + "/gone.txt"}, "msg");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.text().contains("gone.txt")) << result.text().toStdString();
    EXPECT_EQ(git({"rev-parse", "HEAD"}), head);

    // A path outside the working tree is refused before git runs.
    result = openedAt(repo).actions().commit({QDir::tempPath() + "/elsewhere.txt"}, "msg");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.text().contains("not inside the repository"));
    EXPECT_EQ(git({"rev-parse", "HEAD"}), head);
}

TEST_F(WindowGitOperations, NothingToCommitReportsGitsMessage)
{
    // Git prints this message on standard output rather than standard error, so the outcome's text
    // has to cover that stream too.
    const GitOutcome<> result = openedAt(repo).actions().commit({}, "msg");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.text().contains("nothing to commit")) << result.text().toStdString();
}

TEST_F(WindowGitOperations, PushWithoutUpstreamFailsWithGitsTextThenSucceedsWithOne)
{
    const QString bare = addBareRemote();
    GitOutcome<> result = openedAt(repo).actions().push();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.text().contains("upstream")) << result.text().toStdString();

    // Creates main on the remote and records it as the upstream, which is what the first push
    // lacked.
    git({"push", "-q", "-u", "origin", "main"});
    write(repo + "/a.txt", "more\n");
    ASSERT_TRUE(openedAt(repo).actions().commit({repo + "/a.txt"}, "second").ok());
    // The remote is a folder here, whose hooks a push runs: without a yes git may not reach it.
    result = allowingHooks().actions().push();
    ASSERT_TRUE(result.ok()) << result.text().toStdString();
    EXPECT_EQ(git({"rev-parse", "main"}, bare), git({"rev-parse", "HEAD"}));
}

TEST_F(WindowGitOperations, FetchFailsWithGitsTextForAMissingRemote)
{
    // Git stores a remote's address without looking at it, so this step succeeds and the failure
    // is left to the fetch.
    git({"remote", "add", "origin", repo + "/../no-such-remote.git"});
    const GitOutcome<> result = openedAt(repo).actions().fetch();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.text().contains("no-such-remote")) << result.text().toStdString();
}

// A process blocks when it writes to a full pipe that nobody reads. A runner that waited for git
// to exit before reading its output would hang here.
TEST_F(WindowGitOperations, LargeOutputDoesNotStall)
{
    // Hooks write far more than a pipe holds, on both streams.
    hook("pre-commit", "head -c 300000 /dev/zero | tr '\\0' o\nhead -c 300000 /dev/zero | tr '\\0' e >&2\nexit 0\n");
    write(repo + "/a.txt", "changed\n");
    EXPECT_TRUE(allowingHooks().actions().commit({repo + "/a.txt"}, "big").ok());

    addBareRemote();
    // Has to come before the pre-push hook below is installed, since that hook fails every push.
    git({"push", "-q", "-u", "origin", "main"});
    write(repo + "/b.txt", "changed\n");
    ASSERT_TRUE(allowingHooks().actions().commit({repo + "/b.txt"}, "to push").ok());
    hook("pre-push", "head -c 400000 /dev/zero | tr '\\0' x >&2\nexit 1\n");
    const GitOutcome<> push = allowingHooks().actions().push();
    EXPECT_FALSE(push.ok());
    // At least, not exactly: git may add lines of its own, but none of the hook's 400000
    // characters may be cut.
    EXPECT_GE(push.text().size(), 400000);
}

TEST_F(WindowGitOperations, InvalidUtf8OutputReadsAsUnknownError)
{
    // The octal escapes are the bytes 0xFF and 0xFE, which occur nowhere in valid UTF-8. The
    // readable word after them does not save the text.
    hook("pre-commit", "printf '\\377\\376 broken' >&2\nexit 1\n");
    write(repo + "/a.txt", "changed\n");
    const GitOutcome<> result = allowingHooks().actions().commit({repo + "/a.txt"}, "msg");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.text(), "Unknown error");
}

TEST_F(WindowGitOperations, AsyncResultsArriveOnTheReceiverOnlyWhileTheyAreCurrent)
{
    write(repo + "/a.txt", "changed\n");
    QObject receiver;
    std::optional<GitOutcome<>> got;
    // The repository is opened here and moves into the work, so the worker uses its own object and
    // not the fixture's.
    Background::run(&receiver, [r = openedAt(repo)]() mutable { return r.actions().commit({r.path() + "/a.txt"}, "async"); },
                    [&](const GitOutcome<> &outcome) { got = outcome; });
    EXPECT_FALSE(got.has_value());   // never synchronous
    // Waiting runs the event loop that delivers the result. It is an ASSERT because the next line
    // dereferences the optional.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000));
    EXPECT_TRUE(succeeded(*got));

    // A result for a state that was replaced meanwhile is dropped; its bookkeeping still runs.
    Background::Task task(&receiver);
    bool applied = false;
    bool dropped = false;
    task.run([r = openedAt(repo)] { return r.getStatus(); },
             [&](const GitOutcome<StatusMap> &) { applied = true; }, [&] { dropped = true; });
    // No events were processed since run(), so the result cannot have been applied yet, however
    // fast the work was.
    task.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped; }, 20000));
    EXPECT_FALSE(applied);

    // Nothing is delivered to a receiver that is gone.
    bool called = false;
    {
        // Destroyed at the end of this block, while the fetch may still be running; `called` lives
        // outside it so that a wrong late call could still be seen.
        QObject shortLived;
        Background::run(&shortLived, [r = openedAt(repo)]() mutable { return r.actions().fetch(); },
                        [&](const GitOutcome<> &) { called = true; });
    }
    QTest::qWait(0);
    // The order matters: first the work ends, then the event loop gets a turn to deliver anything
    // it posted. Checking `called` earlier could pass merely because the result was still on its
    // way.
    Background::finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
