#include "Git/Repository.h"
#include "support/ChildProcesses.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

/// A runner whose git is a stand-in script.
class FakeGit {
public:
    explicit FakeGit(const QByteArray &script)
    {
        const QString path = m_dir.filePath(QStringLiteral("git"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_runner->setExecutable(path);
    }
    QString folder() const { return m_dir.path(); }
    const std::shared_ptr<GitRunner> &runner() const { return m_runner; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<GitRunner> m_runner = std::make_shared<GitRunner>();
};

} // namespace

TEST(GitRunner, RunsWithAFixedLocaleNoPromptClosedStdinAndArgumentsVerbatim)
{
    FakeGit fake(R"SH(printf 'LC_ALL=%s\n' "$LC_ALL"
printf 'PROMPT=%s\n' "$GIT_TERMINAL_PROMPT"
printf 'LITERAL=%s\n' "$GIT_LITERAL_PATHSPECS"
printf 'LOCKS=%s\n' "${GIT_OPTIONAL_LOCKS-unset}"
printf 'EXTRA=%s\n' "${ZW_EXTRA-unset}"
for a in "$@"; do printf 'ARG=%s\n' "$a"; done
printf 'STDIN=%s\n' "$(cat)"
printf 'PWD=%s\n' "$(pwd)"
)SH");
    const QStringList args{"diff", "--", "-dash file.txt", "$(touch x)"};

    const GitResult plain = fake.runner()->run(fake.folder(), args);
    ASSERT_TRUE(plain.ok()) << plain.err.toStdString();
    const QString expected = "LC_ALL=C.UTF-8\nPROMPT=0\nLITERAL=1\nLOCKS=unset\nEXTRA=unset\n"
                             // An automatic diff never enters a submodule's working tree.
                             "ARG=diff\nARG=--ignore-submodules=dirty\nARG=--\nARG=-dash file.txt\nARG=$(touch x)\nSTDIN=\nPWD="
        + fake.folder() + "\n";
    EXPECT_EQ(QString::fromUtf8(plain.out), expected);

    GitRunner::Options background;
    background.background = true;
    background.extraEnv.insert("ZW_EXTRA", "from env");
    const QString out = QString::fromUtf8(fake.runner()->run(fake.folder(), {}, background).out);
    EXPECT_TRUE(out.contains("LOCKS=0\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("EXTRA=from env\n")) << out.toStdString();
}

TEST(GitRunner, LargeOutputOnBothStreamsDoesNotStall)
{
    // Standard error first: a runner that reads one stream to its end before the other
    // would wait forever on a child blocked on the other, full pipe.
    FakeGit fake(R"([ "$1" = config ] && exit 0
head -c 3000000 /dev/zero | tr '\000' e >&2
head -c 3000000 /dev/zero | tr '\000' o
exit 3
)");
    const GitResult result = fake.runner()->run(fake.folder(), {"status"});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.out.size(), 3000000);
    EXPECT_EQ(result.err.size(), 3000000);
    EXPECT_EQ(result.out.count('o'), 3000000);
}

TEST(GitRunner, ARunWhoseConfigurationCannotBeReadDoesNotRunGit)
{
    // Without the configuration there is no knowing what to switch off: git must not run.
    FakeGit fake(R"SH(echo "$1" >> calls.log
[ "$1" = config ] && { echo "fatal: bad config line 3 in file .git/config" >&2; exit 128; }
echo ran
)SH");
    const GitResult automatic = fake.runner()->run(fake.folder(), {"status"});
    EXPECT_FALSE(automatic.ok());
    EXPECT_TRUE(automatic.out.isEmpty());
    EXPECT_TRUE(automatic.err.contains("bad config line 3")) << automatic.err.toStdString();
    EXPECT_TRUE(GitRunner::failureMessage("git status", fake.folder(), automatic).contains("bad config line 3"));

    // Nor for what the user asked for: without it there is no knowing which programs to ask about.
    GitRunner::Options user;
    user.userAction = true;
    user.consent = [](const RepositoryPrograms &) { return true; };
    const GitResult asked = fake.runner()->run(fake.folder(), {"commit"}, user);
    EXPECT_FALSE(asked.ok());
    EXPECT_TRUE(asked.err.contains("bad config line 3")) << asked.err.toStdString();

    // Where git works on no repository (a clone, the user's settings) nothing is read first.
    GitRunner::Options outside = user;
    outside.noRepository = true;
    EXPECT_TRUE(fake.runner()->run(fake.folder(), {"clone"}, outside).ok());
    QFile calls(fake.folder() + "/calls.log");
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll(), "config\nconfig\nclone\n");
}

TEST(GitRunner, MergedChannelsInterleaveBothStreamsIntoOut)
{
    FakeGit fake("echo out; echo err >&2; echo out2\n");
    GitRunner::Options merged;
    merged.mergeChannels = true;
    const GitResult result = fake.runner()->run(fake.folder(), {}, merged);
    EXPECT_EQ(result.out, "out\nerr\nout2\n");
    EXPECT_TRUE(result.err.isEmpty());
}

TEST(GitRunner, MissingExecutableIsReportedNotRun)
{
    const GitResult result = GitRunner("/nonexistent/zw/git").run("/tmp", {"status"});

    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.startError.isEmpty());
    const QString message = GitRunner::failureMessage("git status", "/tmp", result);
    EXPECT_TRUE(message.startsWith("git status could not be started in /tmp: ")) << message.toStdString();
}

TEST(GitRunner, FailureMessageNamesCommandPlaceAndGitsOwnWords)
{
    struct Case {
        QByteArray out, err;
        int exitCode;
        QString expected;
    };
    const Case cases[] = {
        {"", "fatal: not a git repository\n", 128, "git log failed in /w: fatal: not a git repository"},
        {"error from stdout\n", "", 1, "git log failed in /w: error from stdout"},
        {"", "", 2, "git log failed in /w: exit code 2"},
    };
    for (const Case &c : cases) {
        GitResult result;
        result.started = true;
        result.exitCode = c.exitCode;
        result.out = c.out;
        result.err = c.err;
        EXPECT_EQ(GitRunner::failureMessage("git log", "/w", result), c.expected);
    }
}

TEST(GitRunner, AFailingDiffIsAnErrorNotAnEmptyDiff)
{
    // "ls-files" knows the file, "diff" fails as git does on a broken object store; the folder
    // is its own git folder.
    FakeGit fake(R"SH(case "$1" in
rev-parse) [ "$2" = --absolute-git-dir ] && pwd; exit 0 ;;
status) exit 0 ;;
ls-files) echo f.txt ;;
diff) echo "fatal: unable to read 1234abcd" >&2; exit 128 ;;
esac
)SH");
    Repository repo(fake.runner(), fake.folder());
    ASSERT_TRUE(succeeded(repo.open()));
    const QString text = failureText(repo.diff().getDiff(fake.folder() + "/f.txt"));
    EXPECT_TRUE(text.contains("fatal: unable to read 1234abcd")) << text.toStdString();
}

namespace {

// Moves a file's modification time an hour back, as if it had been written long before the run.
void age(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return;
    const timeval past{info.st_mtim.tv_sec - 3600, 0};
    const timeval times[2] = {past, past};
    ASSERT_EQ(::utimes(name.constData(), times), 0) << name.constData();
}

void ageConfiguration(const GitRepoFixture &repo)
{
    for (const char *rel : {".git/config", ".git/HEAD", ".git/extra.inc", ".git/later.inc"})
        age(repo.absolutePath(QString::fromUtf8(rel)));
    const QString home = qEnvironmentVariable("HOME");
    for (const QString &file : {qEnvironmentVariable("GIT_CONFIG_GLOBAL"), home + "/.gitconfig",
                                home + "/.config/git/config", qEnvironmentVariable("XDG_CONFIG_HOME") + "/git/config"})
        if (!file.isEmpty())
            age(file);
}

} // namespace

TEST(GitRunner, TheConfigurationIsReadAgainOnlyWhenAFileOfItChanges)
{
    GitRepoFixture repo;
    repo.write("a.txt", "one\n");
    repo.write(".gitattributes", "*.txt diff=tool\n");
    repo.commitAll("base");
    repo.write("a.txt", "uno\n");
    repo.git({"config", "include.path", "extra.inc"});
    repo.git({"config", "--add", "include.path", "later.inc"}); // not there yet
    repo.write(".git/extra.inc", "[core]\n\tabbrev = 12\n");
    ageConfiguration(repo);
    GitRunner::Options options;
    options.configCache = std::make_shared<GitConfigCache>();
    const GitRunner runner;
    auto status = [&] { EXPECT_TRUE(runner.run(repo.path(), {"status", "--porcelain"}, options).ok()); };

    status();
    status();
    EXPECT_EQ(options.configCache->reads(), 1) << "nothing changed: read once";

    // Each file it came from, or would come from, is watched: a change in one is read once,
    // and reused again once it is old enough to tell the next change apart.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"an included file", [&] { repo.write(".git/extra.inc", "[core]\n\tabbrev = 13\n"); }},
        {"an include that appeared", [&] { repo.write(".git/later.inc", "[core]\n\tabbrev = 14\n"); }},
        {"the repository's own file", [&] { repo.git({"config", "core.abbrev", "15"}); }},
        {"the branch, for includes that depend on it", [&] { repo.git({"checkout", "-q", "-b", "topic"}); }},
    };
    int reads = 1;
    for (const auto &c : changes) {
        c.change();
        status();
        EXPECT_EQ(options.configCache->reads(), ++reads) << c.what;
        ageConfiguration(repo);
        status();
        status();
        EXPECT_EQ(options.configCache->reads(), ++reads) << c.what << ": kept after one more read";
    }

    // What the cache must never do: let a program the repository just named run.
    const QString marker = repo.absolutePath("ran");
    repo.write(".git/extra.inc", QByteArray("[diff \"tool\"]\n\ttextconv = touch '") + QFile::encodeName(marker)
                                     + "'; cat\n");
    age(repo.absolutePath(".git/extra.inc"));
    const GitResult diff = runner.run(repo.path(), {"diff", "--no-ext-diff", "--", "a.txt"}, options);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(diff.ok()) << "the cleared text conversion makes git fail loudly: " << diff.out.toStdString();
}

TEST(GitRunner, AGitThatDoesNotAnswerIsStoppedAtItsDeadlineAndSaysWhat)
{
    const struct {
        const char *name;
        std::function<void(GitRepoFixture &)> plant;
        const char *named; // what the failure names as not answering
    } cases[] = {
        {".gitignore is a named pipe",
         [](GitRepoFixture &repo) { ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(".gitignore")), 0600), 0); },
         "git status"},
        {"include.path names a named pipe",
         [](GitRepoFixture &repo) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath("pipe.cfg")), 0600), 0);
             repo.git({"config", "include.path", "../pipe.cfg"});
         },
         "git config --list"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        const auto runner = std::make_shared<GitRunner>();
        Repository repository = openedAt(repo.path(), runner);
        c.plant(repo);
        runner->setDeadlines({300, 300});
        const GitOutcome<StatusMap> status = repository.getStatus();
        ASSERT_FALSE(status.ok());
        // What the user reads names the command that did not answer.
        const QString text = status.text();
        EXPECT_TRUE(text.contains(QLatin1String(c.named))) << text.toStdString();
        EXPECT_TRUE(text.contains("did not answer within 300 ms")) << text.toStdString();
    }
}

// A commit's own deadline is long, but the configuration read before it is a read: an include that
// names a FIFO stops the commit at the read's deadline with the reason, not an hour later.
TEST(GitRunner, AUserActionWaitsForItsConfigurationNoLongerThanARead)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    const auto runner = std::make_shared<GitRunner>();
    Repository repository = openedAt(repo.path(), runner);
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath("pipe.cfg")), 0600), 0);
    repo.git({"config", "include.path", "../pipe.cfg"});
    repo.write("a.txt", "changed\n");
    runner->setDeadlines({300, runner->deadlines().actionMs});
    const GitOutcome<> committed = repository.actions().commit({repo.absolutePath("a.txt")}, "Change a");
    ASSERT_FALSE(committed.ok());
    const QString text = committed.text();
    EXPECT_TRUE(text.contains("git config --list")) << text.toStdString();
    EXPECT_TRUE(text.contains("did not answer within 300 ms")) << text.toStdString();
}

// A git still working on the processor at its deadline is said to be busy, not waiting for a pipe.
TEST(GitRunner, AGitStillWorkingAtItsDeadlineIsSaidToBeBusy)
{
    GitRepoFixture repo;
    QTemporaryDir dir;
    const QString script = dir.filePath("git");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Answers the runner's configuration read, then works for ever (shell built-ins only).
    file.write("#!/bin/sh\n[ \"$1\" = config ] && exit 0\nwhile :; do :; done\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GitRunner runner(script);
    runner.setDeadlines({300, 300});
    const GitResult result = runner.run(repo.path(), {"diff", "--", "a.txt"});
    EXPECT_TRUE(result.timedOut);
    const QString text = GitRunner::failureMessage("git diff", repo.path(), result);
    EXPECT_TRUE(text.contains("git diff --ignore-submodules=dirty -- a.txt did not answer within 300 ms and was "
                              "stopped: it was still busy on the processor"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("pipe")) << text.toStdString();
}

TEST(GitRunner, EveryRunHasADeadlineReadsAShortOne)
{
    const GitRunner::Deadlines deadlines = GitRunner().deadlines();
    EXPECT_GT(deadlines.readMs, 0);
    EXPECT_GT(deadlines.actionMs, deadlines.readMs);
    EXPECT_EQ(GitRunner::Options{}.timeoutMs, 0); // the kind's deadline, never "wait for ever"
}

// The application's quit stops its own runner: the runs under way end, new ones are refused, and
// another runner (a test's, the fixture's own) goes on as before.
TEST(GitRunner, AStopEndsItsRunnersRunsAndRefusesNewOnesAndNoOtherRunners)
{
    QTemporaryDir dir;
    const QString never = dir.filePath("never");
    ASSERT_EQ(::mkfifo(QFile::encodeName(never).constData(), 0600), 0);
    // Answers the configuration read, then waits for a writer that never comes.
    FakeGit waiting("[ \"$1\" = config ] && exit 0\nread line < '" + QFile::encodeName(never) + "'\n");
    FakeGit answering("[ \"$1\" = config ] && exit 0\necho answered\n");

    GitResult stopped;
    std::thread run([&] { stopped = waiting.runner()->run(waiting.folder(), {"log"}); });
    const bool started = waitUntil([] { return !ChildProcesses::running({"log"}).isEmpty(); });
    waiting.runner()->stopEveryRun();
    run.join();
    ASSERT_TRUE(started) << "git never started";
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.timedOut);

    const GitResult refused = waiting.runner()->run(waiting.folder(), {"log"});
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.startError, "the application is quitting");
    const GitResult other = answering.runner()->run(answering.folder(), {"log"});
    EXPECT_TRUE(other.ok());
    EXPECT_EQ(other.out, "answered\n");
}
