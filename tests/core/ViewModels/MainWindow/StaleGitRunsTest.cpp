// A git run whose result nobody waits for any more ends its child at once, and one that does not
// answer ends at its deadline with the screen saying what did not answer. Git is made to block
// by a named pipe where it reads a file: a `.gitignore` for `git status`, an included
// configuration file for every run.
#include "support/ChildProcesses.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"
#include "support/WaitUntil.h"

#include "Git/GitRunner.h"
#include "Git/Repository.h"
#include "ViewModels/Diff/DiffViewModel.h"

#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

void setReadDeadline(GitRunner &runner, int readMs)
{
    runner.setDeadlines({readMs, runner.deadlines().actionMs});
}

// Far longer than any wait below: a child still there when the wait ends ran on to its deadline.
constexpr int kLongReadMs = 120'000;
constexpr int kGoneWithinMs = 15'000;

void plantPipe(GitRepoFixture &repo, const QString &rel)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(rel)).constData(), 0600), 0);
}

void commitOneFile(GitRepoFixture &repo)
{
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
}

// The children running git with `word` once at least one is there; empty when none came.
QList<pid_t> blockedGit(const QByteArray &word)
{
    QList<pid_t> found;
    waitUntil([&] {
        found = ChildProcesses::running({word});
        return !found.isEmpty();
    });
    return found;
}

bool allGone(const QList<pid_t> &children)
{
    return waitUntil(
        [&] { return std::none_of(children.cbegin(), children.cend(), ChildProcesses::isRunning); }, kGoneWithinMs);
}

class StaleGitRunsTest : public RepositoryViewModelFixture {};

} // namespace

// A refresh whose result would be dropped (a newer refresh, the repository closed or replaced,
// the window gone) ends its `git status` at once rather than at its deadline.
TEST_F(StaleGitRunsTest, ARefreshNobodyWaitsForEndsItsGitAtOnce)
{
    setReadDeadline(*runner, kLongReadMs);
    GitRepoFixture other;
    commitOneFile(other);
    const struct {
        const char *name;
        std::function<void()> drop;
    } cases[] = {
        {"a newer refresh", [&] { model->refresh(); }},
        {"the repository closed", [&] { model->closeRepository(); }},
        {"another repository opened", [&] { EXPECT_TRUE(load(other.path())); }},
        {"the window gone", [&] { model.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model = std::make_unique<RepositoryViewModel>(runner, TestServices::processLog(), *prefs, clock);
        GitRepoFixture repo;
        commitOneFile(repo);
        ASSERT_TRUE(load(repo.path()));
        plantPipe(repo, ".gitignore");
        model->refresh();
        const QList<pid_t> blocked = blockedGit("status");
        ASSERT_FALSE(blocked.isEmpty()) << "git status never started";
        c.drop();
        EXPECT_TRUE(allGone(blocked)) << "the stale git status ran on";
        // What still waits on the pipe (the newer refresh) goes with the window.
        model.reset();
        EXPECT_TRUE(Background::finish(kGoneWithinMs));
    }
}

// A load replaced by another ends its git too: the window never shows "No Repository Open"
// behind a read that will not answer while the user already chose another folder. The load asks
// git which of the names the index does not hold are ignored, which reads the ignore file.
TEST_F(StaleGitRunsTest, ALoadReplacedByAnotherEndsItsGitAtOnce)
{
    setReadDeadline(*runner, kLongReadMs);
    GitRepoFixture stuck;
    commitOneFile(stuck);
    stuck.write("new.txt", "untracked\n");
    plantPipe(stuck, ".gitignore");
    GitRepoFixture other;
    commitOneFile(other);
    model->loadRepository(stuck.path());
    const QList<pid_t> blocked = blockedGit("check-ignore");
    ASSERT_FALSE(blocked.isEmpty()) << "git check-ignore never started";
    EXPECT_TRUE(load(other.path()));
    EXPECT_TRUE(allGone(blocked)) << "the replaced load's git ran on";
    EXPECT_EQ(model->repository()->path(), other.path());
}

// A diff load replaced by a newer one, or whose view model went with its view, ends its git.
TEST_F(StaleGitRunsTest, ADiffNobodyWaitsForEndsItsGitAtOnce)
{
    setReadDeadline(*runner, kLongReadMs);
    for (const bool reload : {true, false}) {
        SCOPED_TRACE(reload ? "a newer load" : "the view model gone");
        GitRepoFixture repo;
        commitOneFile(repo);
        repo.write("a.txt", "changed\n");
        auto repository = std::make_shared<Repository>(runner, repo.path());
        ASSERT_TRUE(repository->open().ok());
        // Every run reads the configuration first; the included pipe holds that read.
        plantPipe(repo, "pipe.cfg");
        repo.git({"config", "include.path", "../pipe.cfg"});
        auto diff = DiffViewModel::make(repo.absolutePath("a.txt"), DiffViewModel::repositoryDiff(repository));
        diff->load();
        const QList<pid_t> blocked = blockedGit("config");
        ASSERT_FALSE(blocked.isEmpty()) << "git never started";
        if (reload)
            diff->load();
        else
            diff.reset();
        EXPECT_TRUE(allGone(blocked)) << "the stale diff's git ran on";
        diff.reset();
        EXPECT_TRUE(Background::finish(kGoneWithinMs));
    }
}

// A git that does not answer ends at its deadline, and the window names what did not answer,
// whether the repository was being opened or refreshed.
TEST_F(StaleGitRunsTest, AGitThatDoesNotAnswerIsNamedOnScreen)
{
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "refresh" : "load");
        GitRepoFixture repo;
        commitOneFile(repo);
        if (whileOpen) {
            ASSERT_TRUE(load(repo.path()));
        }
        // The ignore file is read by a refresh's status, and by a load's question of which of the
        // names the index does not hold are ignored.
        repo.write("new.txt", "untracked\n");
        plantPipe(repo, ".gitignore");
        // Short only for the run that must end at it, and long enough that no other git reaches
        // it first on a slow or busy machine.
        setReadDeadline(*runner, 3000);
        EXPECT_FALSE(whileOpen ? refresh() : load(repo.path()));
        const QString shown = model->errorMessage();
        EXPECT_TRUE(shown.contains(QLatin1String(whileOpen ? "git status" : "git check-ignore"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("did not answer within 3 s"))) << shown.toStdString();
    }
}
