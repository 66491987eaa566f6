// A push or an update that does not end can be cancelled from the window's activity indicator:
// git ends with everything it started, and the screen says it was cancelled and what state the
// repository is in.
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "ViewModels/Activity/NetworkActivityPresenter.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/ChildProcesses.h"
#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A program that writes its process id where a test waits for it, then waits for ever.
QByteArray waitingScript(const QString &pidFile)
{
    const QByteArray file = QFile::encodeName(pidFile);
    // The id goes to a side file that is then renamed, so a reader finds either no file or a
    // complete one. Because exec replaces the shell, the id written is also that of the sleeping
    // process.
    return "#!/bin/sh\necho $$ > '" + file + ".part'\nmv '" + file + ".part' '" + file + "'\nexec sleep 600\n";
}

// A failed ASSERT returns from this function only, and the caller carries on. The file is closed
// before it is made executable, since Linux refuses to run a file that is still open for writing.
void executable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(NetworkActionCancel, APushOrUpdateThatHangsIsCancelledFromTheIndicator)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    TestServices services(prefs);
    AppState appState(prefs);
    FakeClock clock;
    // Each row plants its obstacle in a fresh repository, starts the action and tells whether it
    // still runs. The three strings are the operation named on the Cancel button, the title of the
    // closing alert and a part of its message.
    const struct {
        const char *name;
        std::function<void(GitRepoFixture &, const QString &remote, const QString &pidFile)> plant;
        std::function<void(MainWindowViewModel &)> start;
        std::function<bool(MainWindowViewModel &)> running;
        QString operation;
        QString alert;
        QString said;
    } cases[] = {
        {"push: its pre-push hook never ends",
         [](GitRepoFixture &repo, const QString &, const QString &pidFile) {
             executable(repo.path() + "/.git/hooks/pre-push", waitingScript(pidFile));
         },
         [](MainWindowViewModel &w) { w.pushChanges(); }, [](MainWindowViewModel &w) { return w.isPushing(); },
         "Pushing to remote", "Push Cancelled", "Nothing in this repository changed"},
        {"update: the remote's side never answers",
         [&dir](GitRepoFixture &repo, const QString &, const QString &pidFile) {
             const QString program = dir.filePath("upload-pack");
             executable(program, waitingScript(pidFile));
             // Git runs the program named here as the remote's side of a fetch, and for a remote
             // that is a local path it runs on this machine.
             repo.git({"config", "remote.origin.uploadpack", program});
         },
         [](MainWindowViewModel &w) { w.performGitUpdate(); }, [](MainWindowViewModel &w) { return w.isUpdating(); },
         "Updating from remote", "Update Cancelled", "Your branches, commits and files here are as they were"},
        {"update: the remote stalls half way through the pack",
         [&dir](GitRepoFixture &repo, const QString &remote, const QString &pidFile) {
             // A branch on the remote whose pack is far larger than what the remote then sends.
             GitRepoFixture source;
             // One MiB of random bytes hardly compresses, so the pack stays near 1048576 bytes,
             // sixteen times the 65536 that are let through. Left as zeros, it would shrink below
             // that limit and the fetch would not stall. The fixed seed gives the same content on
             // each run.
             QByteArray noise(1 << 20, '\0');
             QRandomGenerator random(7);
             for (char &byte : noise)
                 byte = char(random.bounded(256));
             source.write("noise.bin", noise);
             source.commitAll("noise");
             source.git({"push", "-q", remote, "HEAD:refs/heads/big"});
             // dd passes each byte on as it comes (head would hold them in its buffer till it ends).
             const QString program = dir.filePath("half-upload-pack");
             const QByteArray file = QFile::encodeName(pidFile);
             // A block size of 1 makes the count a count of bytes, so exactly 65536 can pass. The
             // id file appears only after that, which tells the test that the transfer is half
             // way. The sleep keeps the output open, so git sees silence and not an end of data.
             // Inside the braces $$ is still the id of the script's own shell, which waits for the
             // pipeline to end.
             executable(program, "#!/bin/sh\n'" + QFile::encodeName(source.runner().executable())
                                     + "' upload-pack \"$@\" | { dd bs=1 count=65536 2>/dev/null; echo $$ > '" + file + ".part'; mv '"
                                     + file + ".part' '" + file + "'; exec sleep 600; }\n");
             repo.git({"config", "remote.origin.uploadpack", program});
         },
         [](MainWindowViewModel &w) { w.performGitUpdate(); }, [](MainWindowViewModel &w) { return w.isUpdating(); },
         "Updating from remote", "Update Cancelled", "Your branches, commits and files here are as they were"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        // The remote and the id file live in a folder made anew for each case, so an id left by an
        // earlier case cannot be picked up.
        QTemporaryDir elsewhere;
        const QString remote = elsewhere.filePath("remote.git");
        const QString pidFile = elsewhere.filePath("waiting.pid");
        repo.git({"init", "-q", "--bare", remote});
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.git({"remote", "add", "origin", remote});
        // Nothing has been pushed yet, so the upstream of main is written into the configuration
        // by hand.
        repo.git({"config", "branch.main.remote", "origin"});
        repo.git({"config", "branch.main.merge", "refs/heads/main"});
        c.plant(repo, remote, pidFile);

        auto w = std::make_unique<MainWindowViewModel>(appState, services);
        w->setClock(&clock);
        w->repositoryViewModel().loadRepository(repo.path());
        // Loading ends later through the event loop, and the action must not start before the
        // window has its repository.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->repositoryPath() == repo.path(); }, 20000));
        // The folder remote and the program are asked about first.
        prompter.answerAlert("Allow");
        prompter.answerAlert("OK");
        c.start(*w);
        // The id shows that git has really reached the planted program, so the cancel hits a
        // running operation and not one about to start.
        const pid_t waiting = ChildProcesses::pidWrittenTo(pidFile);
        ASSERT_GT(waiting, 0);
        EXPECT_TRUE(c.running(*w));

        // What the indicator offers, and its Cancel.
        NetworkActivityPresenter indicator(services.services().activity);
        ASSERT_TRUE(indicator.cancellableOperation().has_value());
        EXPECT_EQ(indicator.cancelText(), "Cancel " + c.operation);
        indicator.cancel();
        // The offer is withdrawn at once, while the operation itself may take a while longer to
        // end, which the next line waits for.
        EXPECT_FALSE(indicator.cancellableOperation().has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(*w); }, 20000));
        // Delivers events still queued after the running flag fell, before the questions are read.
        QCoreApplication::processEvents();

        ASSERT_FALSE(prompter.questions().isEmpty());
        // The last question is the one about the outcome, because the permission questions came
        // earlier.
        const ScriptedPrompter::Question &told = prompter.questions().constLast();
        EXPECT_EQ(told.title, c.alert);
        EXPECT_TRUE(told.message.contains(c.said)) << told.message.toStdString();
        // The process may outlive the running flag for a moment, so its end gets a wait of its
        // own, far shorter than the script's sleep of 600 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ChildProcesses::isAlive(waiting); }, 10000))
            << "what git started runs on";
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "initial\n");
        // Half a pack brought nothing in: no branch of the remote's points at what did not arrive.
        EXPECT_FALSE(repo.tryGit({"rev-parse", "--verify", "-q", "refs/remotes/origin/big"}).ok());
        // The window goes first and the background work is finished next, both before the end of
        // the loop body removes this case's repository and folders.
        w.reset();
        Background::finish();
    }
}
