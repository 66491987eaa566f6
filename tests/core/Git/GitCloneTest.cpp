#include "Git/GitClone.h"
#include "ViewModels/GitHub/CloneDialogViewModel.h"
#include "Services/NetworkActivityTracker.h"

#include "support/ChildProcesses.h"
#include "support/FakeHttpServer.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScratchGitGlobal.h"
#include "support/ServedGitRepository.h"
#include "support/WaitUntil.h"

#include <Platform/Background.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kCloneToken = QStringLiteral("ghp_secretTokenValue1234");
QByteArray basicFor(const QString &user, const QString &secret) { return ServedGitRepository::basic(user, secret); }

// The server answers the clone's first request with headers, then nothing for a minute.
void enqueueStall(FakeHttpServer &server)
{
    FakeHttpServer::Reply stalled;
    stalled.chunks = {"", "never"};
    stalled.chunkDelayMs = 60000;
    server.enqueue(stalled);
}

} // namespace

TEST(GitClone, CredentialsGoOnlyToExactlyTheConfiguredServer)
{
    const QUrl root(QStringLiteral("https://github.com"));
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://github.com/owner/repo.git", true},
        {"https://GitHub.com/owner/repo", true},
        {"https://github.com:443/owner/repo", true},
        {"https://evilgithub.com/owner/repo.git", false},        // ends like the host
        {"https://github.com.evil.example/owner/repo.git", false}, // starts like the host
        {"https://evil.example/github.com/repo.git", false},      // host only in the path
        {"http://github.com/owner/repo.git", false},               // not https
        {"https://github.com:8443/owner/repo.git", false},
        {"https://someone@github.com/owner/repo.git", false},      // names its own user
        {"git@github.com:owner/repo.git", false},
        {"not a url", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitClone::mayCarryCredentials(QString::fromUtf8(c.url), root), c.allowed) << c.url;
}

TEST(GitClone, NamesProgressAndErrorsFromGitOutput)
{
    const struct {
        const char *url;
        const char *name;
    } names[] = {
        {"https://github.com/owner/tool.git", "tool"},
        {"https://github.com/owner/tool", "tool"},
        {"https://github.com/owner/", "repository"},
        {"https://github.com/owner/..", "repository"},
        {"https://github.com/owner/.git", "repository"},
    };
    for (const auto &n : names)
        EXPECT_EQ(GitClone::repositoryName(QString::fromUtf8(n.url)), QString::fromUtf8(n.name)) << n.url;

    EXPECT_EQ(GitClone::progressText("Receiving objects:  10% (1/10)\rReceiving objects:  50% (5/10)\r"),
              QStringLiteral("Receiving objects:  50% (5/10)"));
    EXPECT_EQ(GitClone::progressText("Cloning into 'x'...\n"), QString());
    EXPECT_EQ(GitClone::errorText("Cloning into 'x'...\nfatal: repository 'https://h/x/' not found\n"),
              QStringLiteral("fatal: repository 'https://h/x/' not found"));

    // The inherited helpers are emptied, then ours is the one for the server only.
    EXPECT_EQ(GitClone::credentialArguments(QUrl(QStringLiteral("https://github.com")), QStringLiteral("!'h'")),
              (QStringList{QStringLiteral("-c"), QStringLiteral("credential.helper="), QStringLiteral("-c"),
                           QStringLiteral("credential.https://github.com/.helper=!'h'")}));
    EXPECT_EQ(GitClone::arguments(QStringLiteral("-u"), QStringLiteral("-d")),
              (QStringList{QStringLiteral("clone"), QStringLiteral("--progress"), QStringLiteral("--"),
                           QStringLiteral("-u"), QStringLiteral("-d")}));
}

TEST(GitClone, SendsTheTokenOffTheCommandLineAndLeavesTheRemoteClean)
{
    ServedGitRepository served(basicFor(QStringLiteral("x-access-token"), kCloneToken), kCloneToken.toUtf8());
    const QString target = served.folder.filePath(QStringLiteral("work/remote"));
    QDir().mkpath(served.folder.filePath(QStringLiteral("work")));

    const GitClone::Outcome outcome = GitClone::run(GitRunner(), served.url(), target, GitClone::Credentials{QString(), kCloneToken},
                                                    QUrl(served.server.url()), {}, {});
    ASSERT_TRUE(outcome.ok) << outcome.errorMessage.toStdString();
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/README.md")));

    QMutexLocker lock(&served.mutex);
    EXPECT_FALSE(served.linesWithClone.isEmpty()) << "the command-line scan saw no clone at all";
    EXPECT_TRUE(served.linesWithToken.isEmpty()) << served.linesWithToken.join(QLatin1Char('\n')).toStdString();
    // Nor where the channel that hands it over listens: any user reads a command line.
    EXPECT_TRUE(served.linesWithChannel.isEmpty()) << served.linesWithChannel.join(QLatin1Char('\n')).toStdString();
    QFile config(target + QStringLiteral("/.git/config"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray written = config.readAll();
    EXPECT_FALSE(written.contains(kCloneToken.toUtf8()));
    EXPECT_FALSE(written.contains(kCloneToken.toUtf8().toBase64().left(12)));
    EXPECT_FALSE(written.contains("extraHeader")) << written.toStdString();
    EXPECT_TRUE(written.contains("url = " + served.url().toUtf8() + "\n")) << written.toStdString();
}

// The user's own hooks run in a clone (their configuration, their choice), and so does the
// credential helper they keep their passwords with: neither may see the token.
TEST(GitClone, TheUsersHooksAndCredentialHelperNeverSeeTheToken)
{
    ServedGitRepository served(basicFor(QStringLiteral("x-access-token"), kCloneToken), kCloneToken.toUtf8());
    ScratchGitGlobal global;
    QTemporaryDir hooks;
    const QString dump = hooks.filePath(QStringLiteral("environment"));
    const QString stored = hooks.filePath(QStringLiteral("stored-credentials"));
    {
        QFile hook(hooks.filePath(QStringLiteral("post-checkout")));
        ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
        hook.write("#!/bin/sh\n/usr/bin/env > '" + dump.toUtf8() + "'\nprintf '%s\\n' \"$GIT_CONFIG_PARAMETERS\" >> '"
                   + dump.toUtf8() + "'\n");
        hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    global.write("[core]\n\thooksPath = " + hooks.path().toUtf8() + "\n[credential]\n\thelper = store --file "
                 + stored.toUtf8() + "\n");
    const QString target = served.folder.filePath(QStringLiteral("remote"));

    const GitClone::Outcome outcome = GitClone::run(GitRunner(), served.url(), target, GitClone::Credentials{QString(), kCloneToken},
                                                    QUrl(served.server.url()), {}, {});
    ASSERT_TRUE(outcome.ok) << outcome.errorMessage.toStdString();
    {
        QMutexLocker lock(&served.mutex);
        EXPECT_TRUE(served.authorizations.contains(basicFor(QStringLiteral("x-access-token"), kCloneToken)));
    }
    QFile environment(dump);
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly)) << "the hook did not run";
    const QByteArray seen = environment.readAll();
    EXPECT_TRUE(seen.contains("GIT_")) << seen.toStdString();
    for (const QByteArray &secret : {kCloneToken.toUtf8(), kCloneToken.toUtf8().toBase64(),
                                     QByteArray("x-access-token:" + kCloneToken.toUtf8()).toBase64()})
        EXPECT_FALSE(seen.contains(secret)) << seen.toStdString();
    EXPECT_FALSE(seen.contains("Authorization")) << seen.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stored)) << "the user's credential helper was handed the token";
}

TEST(GitClone, AServerThatIsNotTheConfiguredOneGetsNoTokenAndGitsErrorIsKept)
{
    ServedGitRepository served(basicFor(QStringLiteral("x-access-token"), kCloneToken), kCloneToken.toUtf8());
    const QString target = served.folder.filePath(QStringLiteral("remote"));
    // Same machine, but named differently from the configured root: no exact match.
    QUrl configured(served.server.url());
    configured.setHost(QStringLiteral("localhost"));

    const GitClone::Outcome outcome =
        GitClone::run(GitRunner(), served.url(), target, GitClone::Credentials{QString(), kCloneToken}, configured, {}, {});
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.errorMessage.contains(QStringLiteral("fatal:"))) << outcome.errorMessage.toStdString();
    QMutexLocker lock(&served.mutex);
    ASSERT_FALSE(served.authorizations.isEmpty());
    for (const QByteArray &sent : served.authorizations)
        EXPECT_TRUE(sent.isEmpty()) << sent.toStdString();
}

// Run only as the stand-in application of the test below: clones what it is told and waits.
TEST(GitClone, StandInApplication)
{
    const QString url = qEnvironmentVariable("ZW_CLONE_STAND_IN_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "the stand-in application for StoppingEndsGitAndRemovesTheHalfWrittenFolder";
    GitClone::run(GitRunner(), url, qEnvironmentVariable("ZW_CLONE_STAND_IN_TARGET"), std::nullopt, QUrl(), {}, {});
}

// A stop ends git, which removes its half-written folder. So does the application's end by a
// kill -9, where no code of ours runs: git is told to end, and the next clone finds the folder free.
TEST(GitClone, StoppingEndsGitAndRemovesTheHalfWrittenFolder)
{
    for (const bool killTheApplication : {false, true}) {
        SCOPED_TRACE(killTheApplication ? "kill -9 of the application" : "stop");
        FakeHttpServer server;
        enqueueStall(server);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("slow"));
        const QString url = server.url() + QStringLiteral("/slow.git");
        if (killTheApplication) {
            QProcess app;
            ASSERT_TRUE(ChildProcesses::startStandIn(app, QStringLiteral("GitClone.StandInApplication"),
                                                     {{QStringLiteral("ZW_CLONE_STAND_IN_URL"), url},
                                                      {QStringLiteral("ZW_CLONE_STAND_IN_TARGET"), target}}));
            ASSERT_TRUE(server.waitForRequests(1, 20000));
            ASSERT_TRUE(QFileInfo::exists(target + "/.git"));
            ::kill(pid_t(app.processId()), SIGKILL);
            app.waitForFinished(10000);
            EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(target); }, 10000)) << "a half-made clone is left";
            continue;
        }
        std::stop_source stop;
        GitClone::Outcome outcome;
        std::thread worker([&] { outcome = GitClone::run(GitRunner(), url, target, std::nullopt, QUrl(), stop.get_token(), {}); });
        ASSERT_TRUE(server.waitForRequests(1, 20000));
        stop.request_stop();
        worker.join();
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// A folder in the way says what it is: a clone a killed program never finished is named as such,
// with the way to clear it.
TEST(CloneDialogViewModel, AHalfMadeCloneInTheWayIsNamedWithTheWayToClearIt)
{
    GitRepoFixture source;
    source.write("a.txt", "a\n");
    source.commitAll("initial");
    const struct {
        const char *name;
        std::function<void(const QString &target)> leave;
        const char *said;
    } cases[] = {
        {"a clone ended outright",
         [](const QString &target) {
             QDir().mkpath(target + "/.git/refs/heads");
             QDir().mkpath(target + "/.git/objects");
             QFile head(target + "/.git/HEAD");
             ASSERT_TRUE(head.open(QIODevice::WriteOnly));
             head.write("ref: refs/heads/main\n");
         },
         "holds a clone that never finished"},
        {"a finished clone",
         [&source](const QString &target) {
             ASSERT_TRUE(source.tryGit({"clone", "-q", "--", source.path(), target}).ok());
         },
         "already exists and is not empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        CloneDialogViewModel model(CloneDialogViewModel::Options{
            .gitHubRoot = QUrl(), .defaultFolder = folder.path(), .gitRunner = std::make_shared<GitRunner>()});
        model.setUrl(QStringLiteral("https://example.com/owner/project.git"));
        c.leave(model.targetPath());
        EXPECT_TRUE(model.targetProblem().contains(c.said)) << model.targetProblem().toStdString();
        EXPECT_TRUE(model.targetProblem().contains("Delete") == (std::string(c.name) == "a clone ended outright"));
    }
}

// Cancel, or closing the dialog, ends the clone's git at once: a server that stalls never keeps
// a clone running that nobody will open.
TEST(CloneDialogViewModel, CancelOrCloseEndsTheClonesGit)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "the dialog closed" : "Cancel");
        FakeHttpServer server;
        enqueueStall(server);
        QTemporaryDir folder;
        auto model = std::make_unique<CloneDialogViewModel>(
            CloneDialogViewModel::Options{.gitHubRoot = QUrl(server.url()),
                                          .defaultFolder = folder.path(),
                                          .gitRunner = std::make_shared<GitRunner>()});
        model->setUrl(server.url() + QStringLiteral("/slow.git"));
        model->startClone();
        ASSERT_TRUE(server.waitForRequests(1, 20000));
        const QList<pid_t> cloning = ChildProcesses::running({"clone"});
        ASSERT_FALSE(cloning.isEmpty()) << "git clone is not running";
        if (close)
            model.reset();
        else
            model->cancel();
        EXPECT_TRUE(waitUntil(
            [&] { return std::none_of(cloning.cbegin(), cloning.cend(), ChildProcesses::isRunning); }, 20000))
            << "git clone ran on";
        EXPECT_TRUE(Background::finish(20000));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("slow"))));
    }
}

TEST(CloneDialogViewModel, ClonesAPrivateRepositoryWithTheAccountTokenAndOffersTheFolder)
{
    ServedGitRepository served(basicFor(QStringLiteral("x-access-token"), kCloneToken), kCloneToken.toUtf8());
    int tokenAsked = 0;
    NetworkActivityTracker activity;
    CloneDialogViewModel model({.gitHubRoot = QUrl(served.server.url()),
                                .currentToken = [&tokenAsked](QObject *, CloneDialogViewModel::TokenDone done) {
                                    ++tokenAsked;
                                    done(kCloneToken, QString());
                                },
                                .defaultFolder = served.folder.path(),
                                .activity = &activity,
                                .gitRunner = std::make_shared<GitRunner>()});
    model.setUrl(served.url());
    EXPECT_EQ(model.targetPath(), served.folder.filePath(QStringLiteral("remote")));
    model.setPrivateRepository(true);
    QSignalSpy cloned(&model, &CloneDialogViewModel::cloned);
    QSignalSpy failed(&model, &CloneDialogViewModel::failed);
    model.startClone();
    EXPECT_TRUE(model.isCloning());
    EXPECT_EQ(model.progress(), QStringLiteral("Cloning repository..."));
    EXPECT_EQ(activity.operationDescription(), QStringLiteral("Cloning remote"));
    ASSERT_TRUE(cloned.wait(30000)) << (failed.isEmpty() ? "" : failed.first().first().toString().toStdString());
    EXPECT_EQ(cloned.first().first().toString(), served.folder.filePath(QStringLiteral("remote")));
    EXPECT_EQ(tokenAsked, 1);
    EXPECT_FALSE(model.isCloning());
    EXPECT_FALSE(activity.isActive());
    EXPECT_EQ(activity.lastCompletedMessage(), QStringLiteral("Clone completed"));
    EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::success);
}

TEST(CloneDialogViewModel, FailureTextAndUnreadableTokenReachTheUser)
{
    ServedGitRepository served(basicFor(QStringLiteral("x-access-token"), kCloneToken), kCloneToken.toUtf8());
    // Private off: the token is not even asked for, so the server refuses.
    NetworkActivityTracker activity;
    CloneDialogViewModel publicClone({.gitHubRoot = QUrl(served.server.url()),
                                      .currentToken = [](QObject *, CloneDialogViewModel::TokenDone done) {
                                          done(kCloneToken, QString());
                                      },
                                      .defaultFolder = served.folder.path(),
                                      .activity = &activity,
                                .gitRunner = std::make_shared<GitRunner>()});
    publicClone.setUrl(served.url());
    QSignalSpy failed(&publicClone, &CloneDialogViewModel::failed);
    publicClone.startClone();
    ASSERT_TRUE(failed.wait(30000));
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("fatal:")));
    EXPECT_EQ(activity.lastCompletedMessage(), QStringLiteral("Clone failed"));
    EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::error);

    // A cancelled clone leaves the indicator without a result.
    publicClone.startClone();
    ASSERT_TRUE(activity.isActive());
    publicClone.cancel();
    EXPECT_FALSE(activity.isActive());
    EXPECT_EQ(activity.lastCompletedMessage(), QStringLiteral("Clone failed"));
    // The cancelled git ends, and its half-made folder goes, on the pool: the next clone into the
    // same place starts after that, not beside it.
    Background::finish();

    CloneDialogViewModel lockedKeyring({.gitHubRoot = QUrl(served.server.url()),
                                        .currentToken = [](QObject *, CloneDialogViewModel::TokenDone done) {
                                            done(std::nullopt, QStringLiteral("The keyring is locked."));
                                        },
                                        .defaultFolder = served.folder.path(),
                                        .gitRunner = std::make_shared<GitRunner>()});
    lockedKeyring.setUrl(served.url());
    lockedKeyring.setPrivateRepository(true);
    QSignalSpy keyringFailed(&lockedKeyring, &CloneDialogViewModel::failed);
    lockedKeyring.startClone();
    ASSERT_EQ(keyringFailed.size(), 1);
    EXPECT_TRUE(keyringFailed.first().first().toString().contains(QStringLiteral("keyring is locked")))
        << keyringFailed.first().first().toString().toStdString();
    EXPECT_FALSE(lockedKeyring.isCloning());

    // The cancelled clone stops git and ends on the pool; it must not outlive the test process's
    // statics, nor the served folder it clones into.
    Background::finish();
}

TEST(GitClone, TransportsBeyondHttpsSshAndGitOnlyForALocalSourceOrThisMachine)
{
    const struct {
        const char *url;
        QStringList extra;
    } cases[] = {
        {"https://github.com/o/r.git", {}},
        {"git@github.com:o/r.git", {}},
        {"ssh://git@github.com/o/r.git", {}},
        {"git://example.com/r.git", {}},
        {"/home/me/src/repo", {"file"}},
        {"../sibling", {"file"}},
        {"repo", {"file"}},
        {"./has:colon", {"file"}},
        {"FILE:///home/me/repo", {"file"}},
        {"http://127.0.0.1:8080/r.git", {"http"}},
        {"http://localhost/r.git", {"http"}},
        {"http://[::1]:9/r.git", {"http"}},
        {"http://example.com/r.git", {}},
        {"fd::0", {}},
        {"ext::sh -c touch% /tmp/x", {}},
        {"evil::anything", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitClone::extraTransports(QString::fromUtf8(c.url)), c.extra) << c.url;
}

// Every transport an address could ask for beyond the allowed ones is refused by git itself,
// before it waits on a descriptor or starts a helper the address names; a local folder the
// user typed still clones, and a push or fetch to the remote a user set up on a stranger's
// repository reaches no helper either.
TEST(GitClone, GitRefusesEveryOtherTransport)
{
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("ran"));
    {
        QFile helper(bin.filePath(QStringLiteral("git-remote-evil")));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write("#!/bin/sh\necho \"$@\" >> '" + marker.toUtf8() + "'\nexit 1\n");
        helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);

    QTemporaryDir folder;
    int n = 0;
    // A git that waited instead of refusing ends at this deadline, not at a clone's hour.
    GitRunner shortClones;
    shortClones.setDeadlines({shortClones.deadlines().readMs, 20000});
    for (const char *url : {"fd::0", "evil::somewhere", "ext::sh -c touch% " }) {
        SCOPED_TRACE(url);
        const GitClone::Outcome outcome =
            GitClone::run(shortClones, QString::fromUtf8(url), folder.filePath(QStringLiteral("c%1").arg(n++)), std::nullopt, QUrl(),
                          {}, {});
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.errorMessage.contains(QStringLiteral("did not answer"))) << "git waited instead of refusing";
        EXPECT_TRUE(outcome.errorMessage.contains(QStringLiteral("not allowed"))) << outcome.errorMessage.toStdString();
        EXPECT_FALSE(QFile::exists(marker));
    }

    GitRepoFixture source;
    source.write("a.txt", "a\n");
    source.commitAll("initial");
    for (const QString &url : {source.path(), QUrl::fromLocalFile(source.path()).toString()}) {
        const QString target = folder.filePath(QStringLiteral("c%1").arg(n++));
        const GitClone::Outcome outcome = GitClone::run(GitRunner(), url, target, std::nullopt, QUrl(), {}, {});
        EXPECT_TRUE(outcome.ok) << outcome.errorMessage.toStdString();
        EXPECT_TRUE(QFile::exists(target + QStringLiteral("/a.txt")));
    }

    source.git({"remote", "add", "origin", "evil::somewhere"});
    EXPECT_FALSE(openedAt(source.path()).actions().fetch().ok());
    EXPECT_FALSE(openedAt(source.path()).actions().push().ok());
    EXPECT_FALSE(QFile::exists(marker));
    qputenv("PATH", path);
}
