// The exact git commands what the window does by itself runs, read from the runner's recorder:
// a run more is time on every refresh of a large tree, and a run that may reach the network is
// a stranger's repository talking to a server with the user's credentials at hand.
#include "Git/GitRunRecorder.h"
#include "Git/GitRunner.h"
#include "Git/Repository.h"
#include "Pipeline/RepositoryWatch.h"

#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"

#include <Platform/Background.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One line a command, so that a failure shows both lists as text.
std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// Every run, the runner's own configuration reads included: none may reach a transport, ask
// for a password or be a command whose work is the network.
void expectOffline(const QList<GitRunRecord> &runs)
{
    static const QStringList networkVerbs{"fetch", "pull", "push", "clone", "ls-remote", "remote-https", "submodule"};
    for (const GitRunRecord &run : runs) {
        SCOPED_TRACE(run.commandLine().toStdString());
        EXPECT_FALSE(run.userAction);
        EXPECT_EQ(run.allowedTransports, QString());
        const auto verb = std::find_if(run.args.cbegin(), run.args.cend(),
                                       [](const QString &arg) { return !arg.startsWith(QLatin1Char('-')); });
        EXPECT_FALSE(verb != run.args.cend() && networkVerbs.contains(*verb));
        // The window's reads never take git's optional locks: the watcher follows the index.
        EXPECT_FALSE(run.optionalLocks);
    }
}

/// A committed repository with an origin on a server, its branch following it, and one file
/// changed since: everything a window reads by itself has something to read.
struct TrackedRepository {
    TrackedRepository()
    {
        repo.write("a.txt", "a\n");
        repo.write("src/b.txt", "b\n");
        repo.commitAll("first");
        repo.git({"remote", "add", "origin", "https://example.com/team/project.git"});
        repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
        repo.git({"branch", "--set-upstream-to=origin/main"});
    }

    GitRepoFixture repo;
};

class GitCommandsTest : public RepositoryViewModelFixture {
protected:
    // Lets every piece of background work end and deliver what it posted back.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            Background::finish();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

TEST_F(GitCommandsTest, ALoadRunsItsListedReadsAndNothingElse)
{
    TrackedRepository tracked;
    tracked.repo.write("new.txt", "untracked\n");
    const QString path = tracked.repo.path();
    GitRunRecorder recorder(*runner);
    ASSERT_TRUE(load(path));
    settle();

    // Some reads run side by side, so their order is not part of it. The untracked files come
    // from the load's own walk: git is asked only which of them its ignore rules leave out.
    // The branch is read once, for the branch list and the upstream's ahead and behind alike.
    const QStringList expected{
        "git branch --show-current",
        "git config user.name",
        "git for-each-ref --format=%(refname)%00%(HEAD)%00%(symref)%00%(worktreepath)%00%(upstream)%00 refs/heads/ "
        "refs/remotes/",
        "git remote get-url origin",
        "git rev-list --left-right --count HEAD...@{upstream}",
        "git rev-parse --abbrev-ref --symbolic-full-name @{upstream}",
        "git rev-parse --absolute-git-dir",
        "git rev-parse --show-toplevel",
        "git status --ignore-submodules=dirty --porcelain=v1 -z --untracked-files=no --ignored=no --renames",
        "git config --type=bool --get core.ignorecase",
        "git check-ignore --no-index --stdin -z",
        // What is staged and HEAD, before and after the status: the agent's next stage or commit
        // then reads only the entries it moved.
        "git diff-index --ignore-submodules=dirty --cached --raw -z -M --no-abbrev HEAD --",
        "git rev-parse -q --verify HEAD^{commit}",
        "git rev-parse -q --verify HEAD^{commit}",
    };
    EXPECT_EQ(joined(sorted(recorder.commandsIn(path))), joined(sorted(expected)));
    expectOffline(recorder.runs());
    // The open finds the working tree and its git folder; every run after names both to git.
    const QString gitDir = QFileInfo(path + "/.git").canonicalFilePath();
    const QList<GitRunRecord> runs = recorder.runs();
    const auto found = std::find_if(runs.cbegin(), runs.cend(), [](const GitRunRecord &run) {
        return run.args == QStringList{"rev-parse", "--absolute-git-dir"};
    });
    ASSERT_NE(found, runs.cend());
    ASSERT_NE(found + 1, runs.cend());
    for (const GitRunRecord &run : QList<GitRunRecord>(found + 1, runs.cend())) {
        EXPECT_EQ(run.gitDirectory, gitDir) << run.commandLine().toStdString();
        EXPECT_EQ(run.workTree, path) << run.commandLine().toStdString();
    }
}

TEST_F(GitCommandsTest, ARefreshOfOneChangedTrackedFileComparesThatFileAlone)
{
    TrackedRepository tracked;
    GitRepoFixture &repo = tracked.repo;
    ASSERT_TRUE(load(repo.path()));
    settle();
    GitRunRecorder recorder(*runner);

    repo.write("src/b.txt", "b changed\n");
    ASSERT_TRUE(refreshedBy([&] { model->watch().handleFileChanges({repo.absolutePath("src/b.txt")}); }));
    settle();

    // Git names a changed file without hashing it, so the file is hashed to tell an edit from a
    // touch: two runs, neither of which reads HEAD's tree, the untracked files or the index
    // lock.
    EXPECT_EQ(joined(recorder.commandsIn(repo.path())),
              joined({"git diff-files --ignore-submodules=dirty --raw -z --no-renames -- src/b.txt",
                      "git hash-object -- src/b.txt"}));
    expectOffline(recorder.runs());
}

TEST_F(GitCommandsTest, AStageOrACommitByTheAgentIsReadFromTheIndexAndTheEntriesItMoved)
{
    TrackedRepository tracked;
    GitRepoFixture &repo = tracked.repo;
    repo.write("src/b.txt", "b changed\n");
    // Written well before the stage, as an agent's edit is: the entry git records is then
    // trusted by its times alone (a file written in the moment of the stage is read again).
    QFile edited(repo.absolutePath("src/b.txt"));
    ASSERT_TRUE(edited.open(QIODevice::ReadWrite));
    ASSERT_TRUE(edited.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    edited.close();
    ASSERT_TRUE(load(repo.path()));
    // Once the watcher looks everywhere, it compares the refs with what the load read: the
    // stage must come after that, as the agent's next command does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->watch().seesEverything(); }, 20000));
    settle();
    const QString before = QString::fromLatin1(repo.git({"rev-parse", "HEAD"}).out.trimmed());
    // The refresh's own runs: the branches are read beside it, as after any change of a ref.
    const auto refreshRuns = [&](const GitRunRecorder &recorder) {
        QStringList refresh;
        for (const QString &command : recorder.commandsIn(repo.path())) {
            if (!command.startsWith("git for-each-ref") && !command.contains("@{upstream}")
                && command != "git branch --show-current")
                refresh << command;
        }
        return joined(sorted(refresh));
    };

    // No walk of the tree, no status and nothing that lists every entry: the index is compared
    // with the entries kept of it, and HEAD is asked only of the entry that moved. The stage
    // recorded the file as it is, so no git compares it again.
    repo.git({"add", "--", "src/b.txt"});
    {
        GitRunRecorder recorder(*runner);
        ASSERT_TRUE(refreshedBy([&] { model->watch().refsChanged(); }));
        settle();
        EXPECT_EQ(refreshRuns(recorder),
                  joined(sorted({"git ls-tree -r -z --full-tree " + before + " -- src/b.txt",
                                 "git rev-parse -q --verify HEAD^{commit}"})));
        expectOffline(recorder.runs());
    }
    ASSERT_TRUE(model->snapshot()->summary);
    EXPECT_EQ(model->snapshot()->summary->modifiedFiles, QStringList{repo.absolutePath("src/b.txt")});

    // A commit: the paths between the two commits, then the same.
    repo.git({"commit", "-q", "-m", "b"});
    const QString after = QString::fromLatin1(repo.git({"rev-parse", "HEAD"}).out.trimmed());
    {
        GitRunRecorder recorder(*runner);
        ASSERT_TRUE(refreshedBy([&] { model->watch().refsChanged(); }));
        settle();
        EXPECT_EQ(refreshRuns(recorder),
                  joined(sorted({"git diff-tree -r -z --no-renames --name-status " + before + " " + after + " --",
                                 "git ls-tree -r -z --full-tree " + after + " -- src/b.txt",
                                 "git rev-parse -q --verify HEAD^{commit}"})));
        expectOffline(recorder.runs());
    }
    ASSERT_TRUE(model->snapshot()->summary);
    EXPECT_EQ(model->snapshot()->summary->modifiedFiles, QStringList{});
}

TEST(GitCommandsDiffTest, AClickedFilesDiffReadsItsOwnEntriesAndComparesThroughAScratchIndex)
{
    TrackedRepository tracked;
    GitRepoFixture &repo = tracked.repo;
    repo.write("src/b.txt", "b changed\n");
    repo.write("new.txt", "new\n");
    const auto runner = std::make_shared<GitRunner>();
    Repository opened(runner, repo.path());
    ASSERT_TRUE(opened.open().ok());
    opened.setBackground(true);
    const QString bObject = QString::fromUtf8(repo.git({"rev-parse", "HEAD:src/b.txt"}).out).trimmed();

    const struct {
        const char *name;
        const char *file;
        QStringList commands;
    } cases[] = {
        {"a changed tracked file",
         "src/b.txt",
         {"git ls-files --stage -z -- src/b.txt", "git ls-tree -z HEAD -- src/b.txt",
          "git update-index --add --cacheinfo 100644," + bObject + ",src/b.txt",
          "git diff --ignore-submodules=dirty --no-ext-diff --no-textconv --no-color --submodule=short -M -- src/b.txt"}},
        // The index says untracked: the file is read, not diffed.
        {"an untracked file", "new.txt", {"git ls-files --stage -z -- new.txt", "git ls-tree -z HEAD -- new.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRunRecorder recorder(*runner);
        const GitOutcome<FileDiff> diff = opened.diff().getDiff(repo.absolutePath(c.file));
        ASSERT_TRUE(diff.ok()) << diff.failure().detail.toStdString();
        EXPECT_FALSE(diff.value().text.isEmpty());
        // The index and the last commit are read side by side.
        EXPECT_EQ(joined(sorted(recorder.commandsIn(repo.path()))), joined(sorted(c.commands)));
        expectOffline(recorder.runs());
    }
}
