// On every run of git the repository's keys in force are the safe ones and those a yes named for
// that action: whatever the question did not name is neutralised, whether or not the action was
// thought to use it, and a yes to a question that named nothing allows nothing. Only what the user
// asked to reach a remote may use a transport.
#include "Git/GitRunner.h"
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>

namespace {

/// A setting as a user action of `action` sees it, the user saying yes to whatever is asked.
QString effectiveUnderAYes(const QString &path, GitAction action, const QString &key, QStringList *asked = nullptr)
{
    GitRunner::Options options;
    options.userAction = true;
    options.action = action;
    options.consent = [asked](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            if (asked)
                asked->append(program.setting);
        return true;
    };
    const GitResult result = GitRunner().run(path, {"config", "--get", key}, options);
    return QString::fromUtf8(result.out).trimmed();
}

/// A script that appends a line to `marker` each time it runs.
QString markingScript(const QTemporaryDir &dir, const QString &marker)
{
    const QString script = dir.filePath("ssh-command");
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho ran >> '" + QFile::encodeName(marker) + "'\nexit 1\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

} // namespace

TEST(KeysInForce, WhatTheYesDidNotNameIsNeutralisedWhateverTheActionWasThoughtToUse)
{
    const struct {
        const char *name;
        GitAction action;
        QString key;
        QString value;
        QString seen; // what git reads under a yes to the action's question
    } cases[] = {
        // Nothing is asked before a push here (a push was not thought to read attributes), and
        // pack-objects would read /dev/zero for ever.
        {"a push, nothing named", GitAction::push, "core.attributesFile", "/dev/zero", ""},
        {"a commit does not reach a remote, so its ssh command is not named", GitAction::commit, "core.sshCommand",
         "sh evil.sh", "ssh"},
        {"a switch, the proxy not named", GitAction::checkout, "http.proxy", "http://127.0.0.1:9/", ""},
        {"a fetch, the excludes file not named", GitAction::fetch, "core.excludesFile", "/dev/zero", ""},
        // git reads the index in order and notices a changed file by its own rule, whatever the
        // repository says and whatever a yes covers.
        {"a commit, the index read with threads", GitAction::commit, "index.threads", "true", "1"},
        {"a stage, file stats compared minimally", GitAction::stage, "core.checkStat", "minimal", "default"},
        {"a switch, change times not trusted", GitAction::checkout, "core.trustctime", "false", "true"},
        {"a commit, every stat taken as unchanged", GitAction::commit, "core.ignoreStat", "true", "false"},
        // What the yes named stays as the repository set it.
        {"a commit, its template named", GitAction::commit, "commit.template", "message.txt", "message.txt"},
        {"a push, its proxy named", GitAction::push, "http.proxy", "http://127.0.0.1:9/", "http://127.0.0.1:9/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.git({"config", c.key, c.value});
        QStringList asked;
        EXPECT_EQ(effectiveUnderAYes(repo.path(), c.action, c.key, &asked), c.seen);
        // Named exactly when it stays in force.
        EXPECT_EQ(asked.contains(c.key, Qt::CaseInsensitive), c.seen == c.value) << asked.join(", ").toStdString();
    }
}

// A switch in a partial clone whose other branch has a blob only on the remote: git would fetch it
// through the repository's ssh command. The user answers yes to what the switch is asked about;
// the switch still reaches no network and runs no ssh command, and says what was missing.
TEST(KeysInForce, ASwitchInAPartialCloneReachesNoNetworkAndRunsNoSshCommand)
{
    GitRepoFixture repo;
    QTemporaryDir scratch;
    const QString marker = scratch.filePath("ran.log");
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"switch", "-q", "-c", "other"});
    repo.write("b.txt", "only on the other branch\n");
    repo.commitAll("other");
    const QString blob = QString::fromUtf8(repo.git({"rev-parse", "other:b.txt"}).out).trimmed();
    repo.git({"switch", "-q", "main"});
    for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>>{
             {"core.repositoryformatversion", "1"},
             {"extensions.partialclone", "origin"},
             {"remote.origin.promisor", "true"},
             {"remote.origin.url", "ssh://example.invalid/x.git"},
             {"core.sshCommand", markingScript(scratch, marker)}})
        repo.git({"config", key, value});
    ASSERT_TRUE(QFile::remove(repo.path() + "/.git/objects/" + blob.left(2) + "/" + blob.mid(2)));

    Repository repository = openedAt(repo.path());
    repository.setProgramConsent([](const RepositoryPrograms &) { return true; });
    const GitOutcome<QStringList> switched = repository.actions().switchToBranch("other");
    EXPECT_TRUE(failureText(switched).contains("partial clone")) << switched.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the repository's ssh command ran";
    // Nothing of the working tree was touched: no file shows as deleted.
    EXPECT_EQ(repo.git({"status", "--porcelain"}).out, "");
    EXPECT_EQ(QString::fromUtf8(repo.git({"branch", "--show-current"}).out).trimmed(), "main");

    // Git's own switch, with the same yes: it reaches no transport, so the lazy fetch fails
    // without running anything.
    GitRunner::Options options;
    options.userAction = true;
    options.consent = [](const RepositoryPrograms &) { return true; };
    (void)GitRunner().run(repo.path(), {"checkout", "-q", "other", "--"}, options);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the repository's ssh command ran";
}

// The push itself: a repository's attributes file that never gives an end (here a FIFO nobody
// writes) holds a push that was allowed to reach its folder remote for ever when left in force.
TEST(KeysInForce, APushIsNotHeldByAnAttributesFileNobodyNamed)
{
    GitRepoFixture repo;
    QTemporaryDir elsewhere;
    const QString remote = elsewhere.filePath("remote.git");
    const QString fifo = elsewhere.filePath("attributes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    repo.git({"init", "-q", "--bare", remote});
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"remote", "add", "origin", remote});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});
    repo.git({"config", "core.attributesFile", fifo});

    const auto runner = std::make_shared<GitRunner>();
    runner->setDeadlines({runner->deadlines().readMs, 30 * 1000});
    Repository repository = openedAt(repo.path(), runner);
    QStringList asked;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            asked << program.setting;
        return true;
    });
    const GitOutcome<> pushed = repository.actions().push();
    EXPECT_TRUE(succeeded(pushed));
    EXPECT_FALSE(asked.join(",").contains("attributesFile", Qt::CaseInsensitive)) << asked.join(",").toStdString();
}

// Git takes "gitdir: ../g " to name the folder "g " (only the line end is stripped): its hooks
// are the ones the question names, and without a yes they do not run, with a folder "g" beside
// it that has none.
TEST(KeysInForce, TheHooksAskedAboutAreThoseOfTheFolderGitReallyUses)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const QString tree = base + "/tree";
    const QString marker = base + "/ran.log";
    QDir().mkpath(tree);
    GitRepoFixture helper; // sets up the isolated configuration the runs below read
    const auto git = [&](const QStringList &args) {
        GitRunner::Options options;
        return GitRunner().run(tree, args, options);
    };
    ASSERT_TRUE(git({"init", "-q", "-b", "main", "--separate-git-dir", base + "/g ", tree}).ok());
    ASSERT_TRUE(git({"init", "-q", "--bare", base + "/g"}).ok());
    QFile dotGit(tree + "/.git");
    ASSERT_TRUE(dotGit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dotGit.write("gitdir: ../g \n");
    dotGit.close();
    for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>>{
             {"user.name", "u"}, {"user.email", "u@example.com"}})
        ASSERT_TRUE(git({"config", key, value}).ok());
    QFile hook(base + "/g /hooks/pre-commit");
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\necho ran >> '" + QFile::encodeName(marker) + "'\n");
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(tree + "/a.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\n");
    file.close();

    Repository repository = openedAt(tree);
    QStringList asked;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            asked << program.description();
        return false;
    });
    (void)repository.actions().commit({tree + "/a.txt"}, "first");
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a hook nobody was asked about ran";
    EXPECT_TRUE(asked.join("\n").contains("pre-commit hook (in " + base + "/g /hooks)")) << asked.join("\n").toStdString();
}

// git's automatic housekeeping detaches from the run that started it, beyond the reach of the
// group the program ends: none starts from the program's runs, whatever the repository asks.
// Here it would run in the foreground (gc.autoDetach=false), so a pack after the commit shows it.
TEST(KeysInForce, TheProgramsRunsStartNoHousekeeping)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    for (int i = 0; i < 3000; ++i)
        repo.write(QStringLiteral("many/%1.txt").arg(i), "file " + QByteArray::number(i) + "\n");
    repo.git({"add", "-A"});
    // gc.auto=1 asks for housekeeping once two loose objects share a folder's first byte.
    const QString sample = repo.path() + "/.git/objects/17";
    ASSERT_GE(QDir(sample).entryList(QDir::Files).size(), 2);
    repo.git({"config", "gc.auto", "1"});
    repo.git({"config", "gc.autoDetach", "false"});
    repo.git({"config", "maintenance.auto", "true"});

    Repository repository = openedAt(repo.path());
    EXPECT_TRUE(succeeded(repository.actions().commit({repo.absolutePath("many/1.txt")}, "one")));
    EXPECT_TRUE(QDir(repo.path() + "/.git/objects/pack").entryList({"*.pack"}, QDir::Files).isEmpty());
    EXPECT_GE(QDir(sample).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(repo.path() + "/.git/gc.pid"));
}

// A rewrite of a file at its size with its time put back is an edit git notices by its change
// time and inode; the repository's own looser rule would hide it from every view.
TEST(KeysInForce, ASettingOfTheRepositoryHidesNoEdit)
{
    GitRepoFixture repo;
    repo.write("config.py", "DEBUG = False\n");
    const QByteArray path = QFile::encodeName(repo.absolutePath("config.py"));
    const struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
    repo.commitAll("initial");
    repo.git({"config", "core.checkStat", "minimal"});
    repo.git({"config", "core.trustctime", "false"});
    Repository repository = openedAt(repo.path());
    ASSERT_TRUE(succeeded(repository.getStatus()));

    // A new file at the same name, size and time: only its inode and change time differ.
    repo.write("config.py.new", "DEBUG = True!\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(repo.absolutePath("config.py.new")).constData(), old, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(repo.absolutePath("config.py.new")).constData(), path.constData()), 0);
    ASSERT_EQ(repo.git({"-c", "core.checkStat=default", "-c", "core.trustctime=true", "status", "--porcelain"}).out,
              " M config.py\n");

    const GitOutcome<StatusMap> status = repository.getStatus();
    ASSERT_TRUE(succeeded(status));
    EXPECT_EQ(status.value().value("config.py"), FileStatus::modified);
    const GitOutcome<QHash<QString, char>> changes = repository.getFileChangesOf({"config.py"});
    ASSERT_TRUE(succeeded(changes));
    EXPECT_TRUE(changes.value().contains("config.py"));
}
