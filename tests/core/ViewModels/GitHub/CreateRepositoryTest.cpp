/*
 * Drives CreateRepositoryViewModel from a typed name to a cloned folder, with one fake HTTP server
 * standing in for the GitHub API and for the git remote. SignedIn supplies a service that already
 * holds a token, and createdReply supplies the answer to a creation, whose clone address decides
 * where git goes next. Replies have to be queued before create() is called. The work then runs on
 * its own, so the tests wait for a signal, for a request count or for isCreating() to turn false
 * before they look at errors, requests and the disk.
 */
#include "Git/GitRunner.h"
#include "ViewModels/GitHub/CreateRepositoryViewModel.h"

#include "Services/DesktopNotifier.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "kit/GitHubTestFixture.h"
#include "support/ChildProcesses.h"
#include "support/ScratchFolder.h"
#include "support/ServedGitRepository.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {


// Only the clone address varies; the name stays "remote" whatever the model asked for. Passing the
// served repository's address lets the clone go ahead, and passing another host makes the model
// stop after the creation.
QByteArray createdReply(const QString &cloneURL)
{
    return QStringLiteral(R"({"id":7,"name":"remote","full_name":"octo/remote","private":true,
        "html_url":"https://example.test/octo/remote","clone_url":"%1","ssh_url":"git@example.test:octo/remote.git",
        "default_branch":"main","description":null})")
        .arg(cloneURL)
        .toUtf8();
}

/// A signed-in account whose web and API roots are the served repository's fake server.
struct SignedIn {
    // The secrets are written before the service is built, because it loads them by itself after
    // construction. Waiting for credentialsLoaded() here lets a test call create() at once. The
    // check is an EXPECT because gtest's ASSERT macros return from the function and cannot be used
    // in a constructor.
    explicit SignedIn(ServedGitRepository &served)
    {
        secrets.write(QStringLiteral("com.zeltoworks.shared"), GitHubService::tokenKey(), GitHubTest::kToken.toUtf8());
        secrets.write(QStringLiteral("com.zeltoworks.shared"), GitHubService::usernameKey(), "octo");
        service = std::make_unique<GitHubService>(GitHubService::Options{
            .secrets = secrets,
            .clock = clock,
            .webRoot = served.server.url(),
            .apiRoot = served.server.url() + QStringLiteral("/api/v3"),
            .clientID = QStringLiteral("Iv1testclient0000001"),
            .personalAccessTokenSetting = [] { return QVariant(); },
            .logProblem = [](const QString &) {},
            .timeoutMs = 5000,
        });
        EXPECT_TRUE(waitUntil([this] { return service->credentialsLoaded(); }));
    }
    // Declaration order matters: members are destroyed in reverse, so the service goes before the
    // store and the clock it was built with.
    InMemorySecretStore secrets;
    FakeClock clock;
    std::unique_ptr<GitHubService> service;
};

} // namespace

TEST(CreateRepository, CreatesThenClonesWithTheTokenAndOpensTheCopy)
{
    ServedGitRepository served(ServedGitRepository::basic(QStringLiteral("x-access-token"), GitHubTest::kToken), GitHubTest::kToken.toUtf8());
    SignedIn account(served);
    ScratchFolder scratch;
    scratch.prefs().setValue(QStringLiteral("defaultRepositoryPath"), served.folder.filePath(QStringLiteral("repos")));
    served.server.enqueue(FakeHttpServer::json(201, createdReply(served.url())));
    NetworkActivityTracker tracker;
    // A QDBusConnection made from a name nobody has connected is a disconnected one, so no message
    // reaches the real desktop. The spy on notified sees the notification instead.
    DesktopNotifier notifier({.bus = QDBusConnection(QStringLiteral("no-bus")), .statusLine = tracker});
    QSignalSpy notified(&notifier, &DesktopNotifier::notified);

    CreateRepositoryViewModel model({.gitHub = *account.service,
                                     .preferences = scratch.prefs(),
                                     .gitHubRoot = QUrl(served.server.url()),
                                     .homeFolder = served.folder.path(),
                                     .notifier = &notifier,
                                     .gitRunner = std::make_shared<GitRunner>()});
    model.setName(QStringLiteral("remote"));
    model.setDescription(QStringLiteral("  "));
    ASSERT_TRUE(model.canCreate());
    // The spy has to exist before create(), or an early signal would be missed.
    QSignalSpy created(&model, &CreateRepositoryViewModel::created);
    model.create();
    // The generous limit leaves room for a real git process to clone. On a timeout the model's own
    // error text is printed.
    ASSERT_TRUE(created.wait(30000)) << model.errorMessage().toStdString();
    const QString local = served.folder.filePath(QStringLiteral("repos/remote"));
    EXPECT_EQ(created.first().at(1).toString(), local);
    // An ASSERT, since first() on an empty list below would be undefined behaviour.
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(notified.first().at(0).toString(), QStringLiteral("Repository Created"));
    EXPECT_EQ(notified.first().at(1).toString(), QStringLiteral("Successfully created remote"));
    // A checked-out file proves that the clone brought content, not merely that a folder was made.
    EXPECT_TRUE(QFile::exists(local + QStringLiteral("/README.md")));

    const auto requests = served.server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The creation has to come first, because git learns the address to clone from its reply.
    EXPECT_EQ(requests.first().path, "/api/v3/user/repos");
    const QJsonObject body = GitHubTest::bodyOf(requests.first());
    EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("remote"));
    // Blank is no description, never a description of blanks.
    EXPECT_TRUE(body.value(QStringLiteral("description")).toString().isEmpty());
    // Git writes the remote's address into this file, so a token passed inside the clone address
    // would stay on disk in plain text. The whole file is searched, whichever key might hold it.
    QFile config(local + QStringLiteral("/.git/config"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_FALSE(config.readAll().contains(GitHubTest::kToken.toUtf8()));
}

TEST(CreateRepository, RefusalsReachTheUserAndBadNamesNeverReachTheServer)
{
    ServedGitRepository served({}, {});
    SignedIn account(served);
    ScratchFolder scratch;
    CreateRepositoryViewModel model({.gitHub = *account.service,
                                     .preferences = scratch.prefs(),
                                     .gitHubRoot = QUrl(served.server.url()),
                                     .homeFolder = served.folder.path(),
                                     .gitRunner = std::make_shared<GitRunner>()});
    // Every failure also reaches the dialog's alert.
    QSignalSpy failed(&model, &CreateRepositoryViewModel::failed);

    // Each of these would lead the local path somewhere other than a new folder directly under the
    // chosen one. There is no wait after create(): the refusal has to be complete when the call
    // returns.
    for (const char *bad : {".", "..", "a/b", "../escape"}) {
        model.setName(QString::fromUtf8(bad));
        model.create();
        EXPECT_FALSE(model.isCreating()) << bad;
        EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("cannot be a repository name"))) << bad;
    }
    EXPECT_TRUE(served.server.requests().isEmpty());

    // GitHub's own reason for a 422, and nothing cloned.
    served.server.enqueue(FakeHttpServer::json(
        422, R"({"message":"Repository creation failed.","errors":[{"message":"name already exists on this account"}]})"));
    // This name is well formed, so it passes the local check and the refusal comes from the
    // server.
    model.setName(QStringLiteral("taken"));
    model.create();
    ASSERT_TRUE(waitUntil([&] { return !model.isCreating(); }));
    EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("name already exists on this account")))
        << model.errorMessage().toStdString();
    // Four bad names and one 422 make five signals, one for each refusal.
    ASSERT_EQ(failed.size(), 5);
    EXPECT_EQ(failed.last().first().toString(), model.errorMessage());
    EXPECT_FALSE(QFileInfo::exists(model.localPath()));

    // A clone address on another server is not followed.
    served.server.enqueue(FakeHttpServer::json(201, createdReply(QStringLiteral("https://elsewhere.example/o/r.git"))));
    model.setName(QStringLiteral("remote"));
    model.create();
    ASSERT_TRUE(waitUntil([&] { return !model.isCreating(); }));
    EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("no local copy was made")))
        << model.errorMessage().toStdString();
    // It exists now: nothing asks GitHub for it again, and no copy can come from that address.
    const qsizetype asked = served.server.requests().size();
    // The three answers together describe a dead end: the repository exists, so it may not be
    // created again, and its clone address was refused, so cloning again is not offered either.
    EXPECT_TRUE(model.isCreatedOnGitHub());
    EXPECT_FALSE(model.canCreate());
    EXPECT_FALSE(model.canCloneAgain());
    // Both calls are made although the model has just said that neither is possible. They must do
    // nothing by themselves, which the unchanged request count shows.
    model.create();
    model.cloneAgain();
    EXPECT_FALSE(model.isCreating());
    EXPECT_EQ(served.server.requests().size(), asked);
}

// Made on GitHub but not copied here: the dialog offers cloning again, never a second creation.
TEST(CreateRepository, AfterAFailedCloneOnlyCloningAgainIsOffered)
{
    ServedGitRepository served(ServedGitRepository::basic(QStringLiteral("x-access-token"), GitHubTest::kToken),
                               GitHubTest::kToken.toUtf8());
    SignedIn account(served);
    ScratchFolder scratch;
    scratch.prefs().setValue(QStringLiteral("defaultRepositoryPath"), served.folder.filePath(QStringLiteral("repos")));
    served.server.enqueue(FakeHttpServer::json(201, createdReply(served.url())));
    CreateRepositoryViewModel model({.gitHub = *account.service,
                                     .preferences = scratch.prefs(),
                                     .gitHubRoot = QUrl(served.server.url()),
                                     .homeFolder = served.folder.path(),
                                     .gitRunner = std::make_shared<GitRunner>()});
    model.setName(QStringLiteral("remote"));
    // Something already stands where the copy would go: git refuses to clone into it.
    QDir().mkpath(model.localPath());
    // The file is what makes the clone fail: git accepts an existing folder as its target as long
    // as it is empty.
    QFile blocker(model.localPath() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy created(&model, &CreateRepositoryViewModel::created);
    model.create();
    // Waits for the work to end rather than for created, because this first attempt is meant to
    // fail.
    ASSERT_TRUE(waitUntil([&] { return !model.isCreating(); }, 30000));
    EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("remote was created on GitHub, but cloning it failed")))
        << model.errorMessage().toStdString();
    EXPECT_TRUE(model.isCreatedOnGitHub());
    EXPECT_FALSE(model.canCreate());
    EXPECT_TRUE(model.canCloneAgain());
    // Once the repository exists on GitHub its name is fixed here. A later setName() is ignored,
    // so that cloning again still targets "remote".
    model.setName(QStringLiteral("other"));
    EXPECT_EQ(model.name(), QStringLiteral("remote"));

    // Choosing another folder is the way past the blocked one: the local path becomes
    // elsewhere/remote, where nothing stands yet.
    model.chooseFolder(served.folder.filePath(QStringLiteral("elsewhere")));
    model.cloneAgain();
    ASSERT_TRUE(created.wait(30000)) << model.errorMessage().toStdString();
    EXPECT_TRUE(QFile::exists(served.folder.filePath(QStringLiteral("elsewhere/remote/README.md"))));
    // Git's own requests are in the same list, so only those to the creation path are counted. Two
    // clone attempts must still leave exactly one.
    int creations = 0;
    for (const auto &request : served.server.requests())
        creations += request.path == "/api/v3/user/repos" ? 1 : 0;
    EXPECT_EQ(creations, 1);
}

// Cancel while the copy is being cloned ends the clone's git at once; the dialog is idle again
// and hears nothing more of it.
TEST(CreateRepository, CancelEndsTheClonesGit)
{
    ServedGitRepository served({}, {});
    SignedIn account(served);
    ScratchFolder scratch;
    scratch.prefs().setValue(QStringLiteral("defaultRepositoryPath"), served.folder.filePath(QStringLiteral("repos")));
    // The address is on the configured server, so the model accepts it and really starts git.
    served.server.enqueue(FakeHttpServer::json(201, createdReply(served.server.url() + QStringLiteral("/slow.git"))));
    // The 60 second delay between chunks outlasts the 20 second waits below, so git is still
    // waiting for its answer when cancel() is called and cannot end by itself in time.
    FakeHttpServer::Reply stalled;
    stalled.chunks = {"", "never"};
    stalled.chunkDelayMs = 60000;
    served.server.enqueue(stalled);
    CreateRepositoryViewModel model({.gitHub = *account.service,
                                     .preferences = scratch.prefs(),
                                     .gitHubRoot = QUrl(served.server.url()),
                                     .homeFolder = served.folder.path(),
                                     .gitRunner = std::make_shared<GitRunner>()});
    QSignalSpy failed(&model, &CreateRepositoryViewModel::failed);
    QSignalSpy created(&model, &CreateRepositoryViewModel::created);
    model.setName(QStringLiteral("remote"));
    model.create();
    // The first request is the creation and the second is git's, so once two have arrived the
    // clone is under way.
    ASSERT_TRUE(served.server.waitForRequests(2, 20000)) << "the clone never asked the server";
    // The process ids are taken before cancel(), so that the later check follows these same
    // processes. The list must not be empty, since none_of over an empty list is true and would
    // prove nothing.
    const QList<pid_t> cloning = ChildProcesses::running({"clone"});
    ASSERT_FALSE(cloning.isEmpty()) << "git clone is not running";
    model.cancel();
    // Checked without waiting: the model has to be idle as soon as cancel() returns, even if git
    // takes a moment longer to die.
    EXPECT_FALSE(model.isCreating());
    EXPECT_TRUE(model.progress().isEmpty());
    EXPECT_TRUE(
        waitUntil([&] { return std::none_of(cloning.cbegin(), cloning.cend(), ChildProcesses::isRunning); }, 20000))
        << "git clone ran on";
    // Background work is finished and queued events are delivered first. Otherwise a late failed
    // or created signal could arrive after the spies were read and go unnoticed.
    ASSERT_TRUE(Background::finish(20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(created.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(model.localPath()));
}

TEST(CreateRepository, TheLocalFolderFollowsTheSettingAndNeverTheWorkingFolder)
{
    ServedGitRepository served({}, {});
    SignedIn account(served);
    ScratchFolder scratch;
    CreateRepositoryViewModel model({.gitHub = *account.service,
                                     .preferences = scratch.prefs(),
                                     .gitHubRoot = QUrl(served.server.url()),
                                     .homeFolder = QStringLiteral("/home/u"),
                                     .gitRunner = std::make_shared<GitRunner>()});
    // An absent, empty or relative setting falls back to Documents/Repositories under homeFolder.
    // A leading ~ becomes homeFolder, so "~/code" with "tool" gives /home/u/code/tool, and the
    // slash at the end of "/srv/git/" is not doubled. An empty name shows new-repo in its place.
    const struct {
        const char *setting; // nullptr: absent
        const char *name;
        const char *expected;
    } cases[] = {
        {nullptr, "", "/home/u/Documents/Repositories/new-repo"},
        {"", "tool", "/home/u/Documents/Repositories/tool"},
        {"relative/dir", "tool", "/home/u/Documents/Repositories/tool"},
        {"~/code", "tool", "/home/u/code/tool"},
        {"/srv/git/", "tool", "/srv/git/tool"},
    };
    // One model serves all rows, so localPath() has to follow settings that change after the model
    // was built.
    for (const auto &c : cases) {
        // A null pointer removes the key instead of storing an empty text, which keeps "absent"
        // and "empty" two separate cases.
        if (c.setting)
            scratch.prefs().setValue(QStringLiteral("defaultRepositoryPath"), QString::fromUtf8(c.setting));
        else
            scratch.prefs().remove(QStringLiteral("defaultRepositoryPath"));
        model.setName(QString::fromUtf8(c.name));
        EXPECT_EQ(model.localPath(), QString::fromUtf8(c.expected)) << (c.setting ? c.setting : "(absent)");
    }
    // Choosing a folder also stores it as the setting. The name is still "tool" from the last row,
    // hence the path expected below.
    model.chooseFolder(QStringLiteral("/data/projects"));
    EXPECT_EQ(scratch.prefs().stringValue(QStringLiteral("defaultRepositoryPath")), QStringLiteral("/data/projects"));
    EXPECT_EQ(model.localPath(), QStringLiteral("/data/projects/tool"));
}
