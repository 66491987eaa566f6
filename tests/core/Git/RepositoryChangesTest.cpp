// The working tree's changes on real repositories: every kind git reports is committed as
// ticked, a branch switch never undoes one, and where the branch stands against its upstream.
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <sys/stat.h>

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

// Told that the ticked files are every change, the commit stages the tree whole without
// reading the status again; it goes ahead only when what was staged is exactly what was
// ticked. A file written since the list was read stays out, and a ticked file that is no
// change any more is named by git instead of being passed over.
TEST(RepositoryChangesTest, ACommitOfEveryChangeTakesOnlyWhatWasTicked)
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
        EXPECT_EQ(porcelain(repo).toStdString(), c.left.toStdString());
    }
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

TEST(RepositoryChangesTest, EveryWayOfChangingBranchKeepsAnUncommittedDeletion)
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
    ASSERT_EQ(porcelain(repo), deleted);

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
        EXPECT_EQ(porcelain(repo), deleted) << "the deletion is still there";
    }
    EXPECT_FALSE(repo.tryGit({"rev-parse", "-q", "--verify", "refs/heads/remote-topic"}).ok())
        << "no local branch was made";

    // A new branch starts where the tree came from: the deletion comes along, and stays on the
    // way back.
    ASSERT_TRUE(succeeded(repository.actions().createBranch("new-work")));
    EXPECT_EQ(valueOf(repository.getCurrentBranch()), "new-work");
    EXPECT_EQ(porcelain(repo), deleted);
    EXPECT_EQ(valueOf(repository.actions().switchToBranch("main")), QStringList{"docs/plain-old.md"});
    EXPECT_EQ(porcelain(repo), deleted);

    // Tracking a remote branch that has the changed path alike carries the change and names it.
    repo.git({"checkout", "-q", "--", "docs/plain-old.md"});
    repo.remove("shared.txt");
    const GitOutcome<RepositoryActions::TrackedBranch> tracked =
        repository.actions().trackRemoteBranch("origin/remote-topic");
    ASSERT_TRUE(succeeded(tracked));
    EXPECT_EQ(tracked.value().branch, "remote-topic");
    EXPECT_EQ(tracked.value().carried, QStringList{"shared.txt"});
    EXPECT_EQ(porcelain(repo), " D shared.txt\n");
    EXPECT_EQ(TestFiles::read(repo.absolutePath("docs/plain-old.md")), "the remote's version\n");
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

namespace {

// Stands in for git: the first run of `held` (a subcommand) that holds the index lock as git
// would, says so on one pipe and waits on another before running the real git; every run
// notes its subcommand and GIT_OPTIONAL_LOCKS in a log.
class HeldGit {
public:
    HeldGit(const QString &gitDir, const QString &held)
    {
        const QString started = m_dir.filePath("started"), release = m_dir.filePath("release");
        EXPECT_EQ(::mkfifo(QFile::encodeName(started).constData(), 0600), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(release).constData(), 0600), 0);
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "for a in \"$@\"; do case \"$a\" in status|commit|add) cmd=$a; break;; esac; done\n"
            "echo \"$cmd locks=${GIT_OPTIONAL_LOCKS:-unset}\" >> '%1'\n"
            "if [ \"$cmd\" = '%2' ] && [ -z \"$GIT_OPTIONAL_LOCKS\" ] && mkdir '%3' 2>/dev/null; then\n"
            "  : > '%4/index.lock'; echo started > '%5'; read line < '%6'; rm -f '%4/index.lock'\n"
            "fi\n"
            "exec '%7' \"$@\"\n")
                                   .arg(m_dir.filePath("log"), held, m_dir.filePath("once"), gitDir, started,
                                        release, m_previous);
        TestFiles::write(m_dir.filePath("git"), script.toUtf8());
        QFile(m_dir.filePath("git")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GitRunner::setExecutable(m_dir.filePath("git"));
    }
    ~HeldGit() { GitRunner::setExecutable(m_previous); }

    // Blocks until the held run has taken the lock.
    void awaitHeld() { pipe("started", QIODevice::ReadOnly); }
    void release() { pipe("release", QIODevice::WriteOnly); }
    QStringList log() const { return QString::fromUtf8(TestFiles::read(m_dir.filePath("log"))).split('\n', Qt::SkipEmptyParts); }

private:
    void pipe(const char *name, QIODevice::OpenMode mode)
    {
        QFile fifo(m_dir.filePath(name));
        ASSERT_TRUE(fifo.open(mode));
        if (mode == QIODevice::ReadOnly)
            fifo.readAll();
        else
            fifo.write("go\n");
    }

    QTemporaryDir m_dir;
    const QString m_previous = GitRunner::executable();
};

} // namespace

TEST(RepositoryChangesTest, OurOwnRunsTakeTurnsOnGitsIndexLockAndAStatusNeverWaits)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    Repository opened(repo.path());
    ASSERT_TRUE(opened.open().ok());

    {
        SCOPED_TRACE("a change started while a refresh holds the lock waits for it");
        repo.write("a.txt", "changed\n");
        HeldGit git(repo.absolutePath(".git"), "status");
        std::future<GitOutcome<StatusMap>> status = std::async(std::launch::async, [&] { return opened.getStatus(); });
        git.awaitHeld();
        // Another window on the same tree: its own Repository, the same turn.
        Repository other(repo.path());
        ASSERT_TRUE(other.open().ok());
        std::future<GitOutcome<>> commit =
            std::async(std::launch::async, [&] { return other.actions().commit({repo.absolutePath("a.txt")}, "m"); });
        // Without turns the commit fails on the lock at once; with them it is still waiting.
        EXPECT_EQ(commit.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        git.release();
        EXPECT_TRUE(status.get().ok());
        const GitOutcome<> committed = commit.get();
        EXPECT_TRUE(committed.ok()) << committed.failure().detail.toStdString();
        const QStringList log = git.log();
        EXPECT_TRUE(log.contains("status locks=unset"));
        EXPECT_LT(log.indexOf("status locks=unset"), log.indexOf("commit locks=unset")) << log.join(", ").toStdString();
    }
    {
        SCOPED_TRACE("a refresh while a change runs reads without the lock instead of waiting");
        repo.write("a.txt", "again\n");
        HeldGit git(repo.absolutePath(".git"), "add");
        std::future<GitOutcome<>> add = std::async(std::launch::async, [&] { return opened.actions().add({repo.absolutePath("a.txt")}); });
        git.awaitHeld();
        std::future<GitOutcome<StatusMap>> status = std::async(std::launch::async, [&] { return opened.getStatus(); });
        const bool statusDone = status.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        git.release();
        EXPECT_TRUE(statusDone);
        EXPECT_TRUE(add.get().ok());
        ASSERT_TRUE(status.get().ok());
        EXPECT_TRUE(git.log().contains("status locks=0")) << git.log().join(", ").toStdString();
    }
    {
        SCOPED_TRACE("a change that meets the lock of a git outside the application tries again");
        repo.write("a.txt", "once more\n");
        HeldGit git(repo.absolutePath(".git"), "status");
        // The agent's own status: not ours, so it takes no turn at our gate.
        std::future<GitResult> outside =
            std::async(std::launch::async, [&] { return GitRunner::run(repo.path(), {"status", "--porcelain"}); });
        git.awaitHeld();
        std::future<GitOutcome<>> add = std::async(std::launch::async, [&] { return opened.actions().add({repo.absolutePath("a.txt")}); });
        // Released only once the add has met the lock twice: it is trying again, not giving up.
        const bool triedAgain = waitUntil([&] { return git.log().count("add locks=unset") >= 2; }, 20000);
        git.release();
        EXPECT_TRUE(triedAgain);
        EXPECT_TRUE(outside.get().ok());
        const GitOutcome<> added = add.get();
        EXPECT_TRUE(added.ok()) << added.failure().detail.toStdString();
        EXPECT_EQ(QString::fromUtf8(repo.git({"--no-optional-locks", "status", "--porcelain", "--", "a.txt"}).out), "M  a.txt\n");
    }
}

TEST(RepositoryChangesTest, ASubmoduleChangedOnlyInsideIsRefusedAndItsNewCommitIsRecorded)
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
        EXPECT_EQ(porcelain(repo), " M top.txt\n");
    }

    // Committed inside: the parent records the submodule's new commit.
    repo.git({"-C", "sub", "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-a", "-m", "two"});
    ASSERT_TRUE(succeeded(repository.actions().commit(both, "Record the submodule")));
    EXPECT_NE(repo.git({"rev-parse", "HEAD:sub"}).out, recorded);
    EXPECT_EQ(repo.git({"rev-parse", "HEAD:sub"}).out, repo.git({"-C", "sub", "rev-parse", "HEAD"}).out);
    EXPECT_EQ(porcelain(repo), "");
}

// A switch a kill cut short (git wrote part of the target's files and never the index) leaves
// HEAD where it was and those files looking like edits. They are found as exactly the files that
// differ from HEAD, whatever they hold now (the target's version, nothing, or the part of one git
// was writing when it was killed; a file the target lacks: gone), and each way
// out does what it says: finishing lands on the target with a clean tree, putting back leaves
// HEAD and gives those files HEAD's version; the user's own changes survive either.
TEST(RepositoryChangesTest, ASwitchCutShortIsFoundAndEitherFinishedOrPutBack)
{
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finish" : "put back");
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
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();
        const QString from = valueOf(actions.commitOf("HEAD"));
        const QString to = valueOf(actions.commitOf("refs/heads/target"));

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

        if (finish) {
            ASSERT_TRUE(succeeded(actions.finishSwitch("target", half)));
            EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/target\n");
            EXPECT_EQ(TestFiles::read(repo.absolutePath("f6.txt")), "target 6\n");
        } else {
            QStringList absolute;
            for (const QString &path : half)
                absolute << repo.absolutePath(path);
            ASSERT_TRUE(succeeded(actions.revert(absolute)));
            EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/main\n");
            EXPECT_EQ(QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed()), from);
            EXPECT_EQ(TestFiles::read(repo.absolutePath("f0.txt")), "main 0\n");
            EXPECT_EQ(TestFiles::read(repo.absolutePath("gone.txt")), "only on main\n");
            EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("sub/new.txt")));
        }
        // Only the user's own changes are left, as they were.
        EXPECT_EQ(porcelain(repo), " M mine.txt\n?? untracked.txt\n");
        EXPECT_EQ(TestFiles::read(repo.absolutePath("mine.txt")), "my edit\n");
        // Nothing is half-written any more (for a finished switch: HEAD is elsewhere).
        EXPECT_EQ(valueOf(actions.halfSwitchedPaths(from, to)), QStringList{});
    }
}
