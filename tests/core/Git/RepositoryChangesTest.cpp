// What every part of a repository's actions reads and shares: the paths a status names as
// changed, and the turns our own runs take on git's index lock.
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

// Records of `git status -z`: each followed by a NUL.
QByteArray nulSeparated(std::initializer_list<const char *> records)
{
    QByteArray out;
    for (const char *record : records)
        out += QByteArray(record) + '\0';
    return out;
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

namespace {

// Stands in for the git `runner` starts: the first run of `held` (a subcommand) that holds the index lock as git
// would, says so on one pipe and waits on another before running the real git; every run
// notes its subcommand and GIT_OPTIONAL_LOCKS in a log.
class HeldGit {
public:
    HeldGit(GitRunner &runner, const QString &gitDir, const QString &held)
        : m_runner(runner), m_previous(runner.executable())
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
        m_runner.setExecutable(m_dir.filePath("git"));
    }
    ~HeldGit() { m_runner.setExecutable(m_previous); }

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

    GitRunner &m_runner;
    const QString m_previous;
    QTemporaryDir m_dir;
};

} // namespace

TEST(RepositoryChangesTest, OurOwnRunsTakeTurnsOnGitsIndexLockAndAStatusNeverWaits)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    const auto runner = std::make_shared<GitRunner>();
    Repository opened(runner, repo.path());
    ASSERT_TRUE(opened.open().ok());

    {
        SCOPED_TRACE("a change started while a refresh holds the lock waits for it");
        repo.write("a.txt", "changed\n");
        HeldGit git(*runner, repo.absolutePath(".git"), "status");
        std::future<GitOutcome<StatusMap>> status = std::async(std::launch::async, [&] { return opened.getStatus(); });
        git.awaitHeld();
        // Another window on the same tree: its own Repository, the same turn.
        Repository other(runner, repo.path());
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
        HeldGit git(*runner, repo.absolutePath(".git"), "add");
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
        HeldGit git(*runner, repo.absolutePath(".git"), "status");
        // The agent's own status: not ours, so it takes no turn at our gate.
        std::future<GitResult> outside =
            std::async(std::launch::async, [&] { return runner->run(repo.path(), {"status", "--porcelain"}); });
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

// The parts of one action share its answers about the repository's programs: a question answered
// for a revert (single files) is not asked again for the switch (branches) the same action runs
// next; the next action asks again.
TEST(RepositoryChangesTest, ThePartsOfOneActionAskAboutTheSameProgramsOnce)
{
    GitRepoFixture repo;
    repo.write(".gitattributes", "*.txt filter=keep\n");
    repo.write("a.txt", "one\n");
    repo.commitAll("base");
    repo.git({"branch", "other"});
    repo.git({"config", "filter.keep.clean", "cat"});
    repo.git({"config", "filter.keep.smudge", "cat"});
    repo.write("a.txt", "changed\n");
    int asked = 0;
    Repository repository = openedAt(repo.path());
    repository.setProgramConsent([&asked](const RepositoryPrograms &) {
        ++asked;
        return ConsentAnswer(true);
    });

    RepositoryActions action = repository.actions();
    ASSERT_TRUE(succeeded(action.revert({repo.absolutePath("a.txt")})));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(succeeded(action.switchToBranch("other")));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(succeeded(repository.actions().switchToBranch("main")));
    EXPECT_EQ(asked, 2);
}
