// A child the application starts must not outlive it, even when the application is killed
// outright: the kernel ends it, since no code of ours runs after a kill -9.
#include "Git/ChildLifetime.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHelperVariable), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.setProgram(QCoreApplication::applicationFilePath());
    app.setArguments({QStringLiteral("--gtest_filter=ChildLifetime.StandInApplication")});
    app.setStandardInputFile(QProcess::nullDevice());
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));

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
