// What the program reads by itself (the load, a refresh, a diff, the branches) never reaches the
// network, whatever the repository's configuration says: a stranger's partial clone that lacks
// an object would otherwise fetch it through the proxy its configuration names, with the user's
// stored credentials at hand.
#include "Git/Repository.h"
#include "Pipeline/RepositoryLoader.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <Services/Preferences.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"
#include "support/FakeGitRunner.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScratchGitGlobal.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kStoredToken = "ghp_storedTokenOfTheUser1234";

/// A partial clone whose remote is reached through a proxy on this machine (the fake server),
/// with TLS checks off, and whose staged rename needs the content of a blob that is not here:
/// git status's rename detection fetches it. The user's own global configuration keeps a token
/// in git's credential store for every address the run could ask for.
struct LazyFetchProbe {
    LazyFetchProbe()
    {
        global.write("[credential]\n\thelper = store --file " + QFile::encodeName(credentials()) + "\n");
        QFile stored(credentials());
        EXPECT_TRUE(stored.open(QIODevice::WriteOnly));
        stored.write("https://zw:" + kStoredToken + "@github.com\n" + "http://zw:" + kStoredToken + "@127.0.0.1:"
                     + QByteArray::number(server.port()) + "\n");
        stored.close();

        QByteArray text;
        for (int line = 0; line < 20; ++line)
            text += "line " + QByteArray::number(line) + " of a file that is renamed and then edited\n";
        repo.write("f.txt", text);
        repo.commitAll("first");
        blob = QString::fromUtf8(repo.git({"rev-parse", "HEAD:f.txt"}).out).trimmed();
        repo.git({"mv", "f.txt", "g.txt"});
        repo.write("g.txt", text + "one line more\n");
        repo.git({"add", "g.txt"});
        for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>>{
                 {"core.repositoryformatversion", "1"},
                 {"extensions.partialclone", "origin"},
                 {"remote.origin.promisor", "true"},
                 {"remote.origin.url", "https://github.com/zeltoworks/probe.git"},
                 {"http.proxy", server.url()},
                 {"http.sslVerify", "false"}})
            repo.git({"config", key, value});
        EXPECT_TRUE(QFile::remove(repo.path() + "/.git/objects/" + blob.left(2) + "/" + blob.mid(2)));
    }

    QString credentials() const { return global.home() + "/.git-credentials"; }

    /// Git as the user's terminal runs it: whatever the configuration says.
    void terminalStatus() const
    {
        QProcess git;
        git.setWorkingDirectory(repo.path());
        git.setStandardInputFile(QProcess::nullDevice());
        git.start(GitRunner().executable(), {"status", "--porcelain"});
        EXPECT_TRUE(git.waitForFinished(20000));
    }

    QList<QByteArray> sentCredentials() const
    {
        QList<QByteArray> sent;
        for (const FakeHttpServer::Request &request : server.requests())
            for (const char *header : {"authorization", "proxy-authorization"})
                if (request.headers.contains(header))
                    sent.append(request.headers.value(header));
        return sent;
    }

    // The fixture first: the first one of a process sets its own HOME, which `global` replaces.
    GitRepoFixture repo;
    ScratchGitGlobal global;
    FakeHttpServer server;
    QString blob;
};

} // namespace

TEST(OfflineReads, NoReadOfTheProgramReachesTheNetworkAndTheScreenSaysWhatIsMissing)
{
    LazyFetchProbe probe;
    // Armed: the user's terminal does reach the proxy for the missing blob.
    probe.terminalStatus();
    ASSERT_FALSE(probe.server.requests().isEmpty()) << "the fixture does not reach the network";
    const qsizetype reached = probe.server.requests().size();

    // Every read through every layer: the open check, status (whole and of paths), the file
    // changes, diffs of both sides of the rename, branches, upstream, remote, user.
    Repository repository(std::make_shared<GitRunner>(), probe.repo.path());
    ASSERT_TRUE(succeeded(repository.open()));
    const GitOutcome<StatusMap> status = repository.getStatus();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.text().contains("git needed an object (" + probe.blob + ") that is not in this repository")
                || status.text().contains("git needed an object that is not in this repository"))
        << status.text().toStdString();
    EXPECT_TRUE(status.text().contains("partial clone")) << status.text().toStdString();
    (void)repository.getStatusOf({"g.txt", "f.txt"});
    (void)repository.getFileChangesOf({"g.txt"});
    for (const char *file : {"f.txt", "g.txt"})
        (void)repository.diff().getDiff(probe.repo.absolutePath(file));
    (void)repository.getAllBranches();
    (void)repository.upstreamState();
    (void)repository.getRemoteURL();
    (void)repository.userName();

    // The window's load, as the user opens the folder: it fails, and says why.
    FakeClock clock;
    QTemporaryDir prefsDir;
    Preferences prefs(prefsDir.filePath("preferences.json"));
    {
        RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock);
        QSignalSpy loaded(&model.loader(), &RepositoryLoader::loadFinished);
        model.loadRepository(probe.repo.path());
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_FALSE(loaded.first().first().toBool());
        EXPECT_TRUE(model.errorMessage().contains("partial clone")) << model.errorMessage().toStdString();
        EXPECT_TRUE(model.errorMessage().contains("never reach the network")) << model.errorMessage().toStdString();
        model.closeRepository();
    }
    Background::finish();

    EXPECT_EQ(probe.server.requests().size(), reached) << "a read reached the proxy";
    EXPECT_TRUE(probe.sentCredentials().isEmpty());
}

TEST(OfflineReads, AnAutomaticRunAllowsNoTransportAsksNoHelperAndNoAskpass)
{
    // What git itself would get of a run, as the runner decides it.
    QTemporaryDir folder;
    FakeGitRunner runner;
    qputenv("GIT_ASKPASS", "/usr/bin/users-askpass");
    qputenv("SSH_ASKPASS", "/usr/bin/users-ssh-askpass");
    (void)runner.run(folder.path(), {"status"});
    GitRunner::Options user;
    user.userAction = true;
    (void)runner.run(folder.path(), {"push"}, user);
    qunsetenv("GIT_ASKPASS");
    qunsetenv("SSH_ASKPASS");
    const QList<FakeGitRunner::Run> runs = runner.commands();
    ASSERT_EQ(runs.size(), 2);

    const FakeGitRunner::Run &read = runs.at(0);
    EXPECT_TRUE(read.env.contains("GIT_ALLOW_PROTOCOL"));
    EXPECT_EQ(read.allowedTransports(), "");
    EXPECT_FALSE(read.env.contains("GIT_ASKPASS"));
    EXPECT_FALSE(read.env.contains("SSH_ASKPASS"));
    const QList<GitConfigOverride> last = read.overrides().mid(read.overrides().size() - 3);
    EXPECT_EQ(last, (QList<GitConfigOverride>{{"credential.helper", ""}, {"core.askPass", ""},
                                              {"protocol.allow", "never"}}));
    // What the user asks for reaches the network transports, and keeps ssh's askpass; git's own
    // comes from the user's configuration, never from the program's environment.
    const FakeGitRunner::Run &pushed = runs.at(1);
    EXPECT_EQ(pushed.allowedTransports(), "https:ssh:git");
    EXPECT_FALSE(pushed.env.contains("GIT_ASKPASS"));
    EXPECT_EQ(pushed.env.value("SSH_ASKPASS"), "/usr/bin/users-ssh-askpass");
}

// What a read neutralises must not stop it: git stops on an empty value where it reads a number.
TEST(OfflineReads, TheRepositorysNumbersOffTheSafeListStillLetTheReadsRun)
{
    GitRepoFixture repo;
    repo.write("a.txt", "one\ntwo\nthree\n");
    repo.commitAll("first");
    for (const char *key : {"diff.renameLimit", "status.renameLimit", "diff.context", "diff.interHunkContext",
                            "diff.statGraphWidth"})
        repo.git({"config", key, "7"});
    repo.write("a.txt", "one\n2\nthree\n");
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    ASSERT_TRUE(succeeded(repository.open()));
    EXPECT_EQ(valueOf(repository.getStatus()).value("a.txt"), FileStatus::modified);
    EXPECT_TRUE(succeeded(repository.diff().getDiff(repo.absolutePath("a.txt"))));
}

// The keys that run a pattern over what git shows, or read a file the repository names: a
// repository that sets each opens, shows its change and its diff at once, and a catastrophic
// pattern never runs.
TEST(OfflineReads, PatternsAndFilesTheRepositoryNamesAreNeutralisedWithValuesGitAccepts)
{
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        // Backtracking over a line of a's, for every line of every diff.
        {"diff.slow.xfuncname", "^(a*)*\\1\\1\\1\\1b"},
        {"diff.slow.funcname", "^(a*)*\\1\\1\\1\\1b"},
        {"diff.slow.wordRegex", "^(a*)*\\1\\1\\1\\1b"},
        {"diff.wordRegex", "^(a*)*\\1\\1\\1\\1b"},
        // Git refuses the empty name the other keys are neutralised with.
        {"diff.orderFile", ".git/order.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        GitRepoFixture repo;
        repo.write(".gitattributes", "*.txt diff=slow\n");
        repo.write("a.txt", QByteArray(40, 'a') + "\nx\n");
        repo.write(".git/order.txt", "*.txt\n");
        repo.commitAll("first");
        repo.git({"config", c.key, c.value});
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += QByteArray(40, 'a') + "\n";
        repo.write("a.txt", lines + "y\n");
        // A read that ran the pattern would take far longer than this.
        const auto runner = std::make_shared<GitRunner>();
        runner->setDeadlines({10000, runner->deadlines().actionMs});
        Repository repository(runner, repo.path());
        const GitOutcome<> opened = repository.open();
        const GitOutcome<StatusMap> status = repository.getStatus();
        const auto diff = repository.diff().getDiff(repo.absolutePath("a.txt"));
        ASSERT_TRUE(succeeded(opened));
        EXPECT_EQ(valueOf(status).value("a.txt"), FileStatus::modified);
        EXPECT_TRUE(succeeded(diff));
    }
}
