// A child the application starts must not outlive it, even when the application is killed
// outright: the kernel ends it, since no code of ours runs after a kill -9.
#include "Git/ChildLifetime.h"
#include "Git/GitRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include "support/ChildProcesses.h"
#include "support/GitRepoFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <stop_token>
#include <thread>
#include <sys/types.h>

namespace {

const char *const kHelperVariable = "ZW_CHILD_LIFETIME_HELPER";

} // namespace

// Run only as the stand-in application of the test below: starts a long child the way the
// application starts one, says its process id, and waits to be killed.
TEST(ChildLifetime, StandInApplication)
{
    if (qEnvironmentVariableIsEmpty(kHelperVariable))
        GTEST_SKIP() << "the stand-in application for EveryChildDiesWithTheApplicationEvenOnKill9";
    QProcess child;
    child.setProgram(QStringLiteral("/bin/sh"));
    child.setArguments({QStringLiteral("-c"), QStringLiteral("exec sleep 600")});
    child.setStandardInputFile(QProcess::nullDevice());
    ChildLifetime::endWithApplication(child);
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    std::cout << "child " << child.processId() << std::endl;
    child.waitForFinished(-1);
}

TEST(ChildLifetime, EveryChildDiesWithTheApplicationEvenOnKill9)
{
    QProcess app;
    ASSERT_TRUE(ChildProcesses::startStandIn(app, QStringLiteral("ChildLifetime.StandInApplication"),
                                             {{QString::fromLatin1(kHelperVariable), QStringLiteral("1")}}));

    qint64 pid = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (app.canReadLine()) {
                const QByteArray line = app.readLine().trimmed();
                if (line.startsWith("child "))
                    pid = line.mid(6).toLongLong();
            }
            return pid > 0 || app.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_GT(pid, 0) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(ChildProcesses::isAlive(pid_t(pid)));

    ::kill(pid_t(app.processId()), SIGKILL);
    app.waitForFinished(10000);
    const bool gone = QTest::qWaitFor([&] { return !ChildProcesses::isAlive(pid_t(pid)); }, 10000);
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone) << "the child " << pid << " outlived the application";
}

namespace {

const char *const kGitStandInVariable = "ZW_GIT_GROUP_STAND_IN";

// Git starts a hook (which git's own SIGTERM leaves running) that writes its process id to
// `pidFile` and then runs on; the run ends only when stopped.
GitResult runGitStartingAProgram(const QString &pidFile, std::stop_token stop)
{
    GitRepoFixture repo;
    const QByteArray pid = pidFile.toUtf8();
    repo.write("hooks/pre-commit",
               "#!/bin/sh\necho $$ > '" + pid + ".part'\nmv '" + pid + ".part' '" + pid + "'\nexec sleep 600\n");
    QFile::setPermissions(repo.absolutePath("hooks/pre-commit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GitRunner::Options options;
    // Git reads no configuration of ours here: the hook is the one the command line names.
    options.noRepository = true;
    options.stop = std::move(stop);
    return GitRunner().run(repo.path(),
                          {QStringLiteral("-c"), QStringLiteral("core.hooksPath=") + repo.absolutePath("hooks"),
                           QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                           QStringLiteral("-m"), QStringLiteral("m")},
                          options);
}

} // namespace

// Run only as the stand-in application of the test below.
TEST(ChildLifetime, GitStandInApplication)
{
    if (qEnvironmentVariableIsEmpty(kGitStandInVariable))
        GTEST_SKIP() << "the stand-in application for WhatGitStartsEndsWithIt";
    runGitStartingAProgram(qEnvironmentVariable(kGitStandInVariable), {});
}

// What git starts runs in git's process group, which a cancel and the application's end (a
// kill -9 included, where no code of ours runs) end as a whole.
TEST(ChildLifetime, WhatGitStartsEndsWithIt)
{
    const struct {
        const char *name;
        bool killTheApplication;
    } cases[] = {{"cancel", false}, {"kill -9 of the application", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("program.pid");
        std::stop_source stop;
        std::thread runner;
        QProcess app;
        if (c.killTheApplication) {
            ASSERT_TRUE(ChildProcesses::startStandIn(app, QStringLiteral("ChildLifetime.GitStandInApplication"),
                                                     {{QString::fromLatin1(kGitStandInVariable), pidFile}}));
        } else {
            runner = std::thread([&] { runGitStartingAProgram(pidFile, stop.get_token()); });
        }
        const pid_t program = ChildProcesses::pidWrittenTo(pidFile);
        EXPECT_GT(program, 0);
        if (c.killTheApplication) {
            ::kill(pid_t(app.processId()), SIGKILL);
            app.waitForFinished(10000);
        } else {
            stop.request_stop();
            runner.join();
        }
        if (program <= 0)
            continue;
        const bool gone = QTest::qWaitFor([&] { return !ChildProcesses::isAlive(program); }, 10000);
        if (!gone)
            ::kill(program, SIGKILL);
        EXPECT_TRUE(gone) << "the program git started, " << program << ", outlived it";
    }
}
