// The terminal's shell and every command it started end with the application, however the
// application ends: a command the shell runs is no child of the application, so the kernel's
// signal for the application's children would never reach it by itself.
#include "ViewModels/Terminal/TerminalSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

const char *const kStandInVariable = "ZW_TERMINAL_LIFETIME_PID_FILE";

// A long command typed into the shell, as Execute Spec types `zelto execute`: it says its
// process id through `pidFile` (whole, or not at all) and then runs for ten minutes.
QString longCommand(const QString &pidFile)
{
    return QStringLiteral("/bin/sh -c 'echo $$ > \"%1.tmp\" && mv \"%1.tmp\" \"%1\" && exec /bin/sleep 600'").arg(pidFile);
}

TerminalSession::Options shellOptions(const QString &home)
{
    TerminalSession::Options options;
    options.workingDirectory = home;
    options.grace = std::chrono::milliseconds(300);
    // No profile of the machine running the tests gets a say in what the shell does.
    options.environment.insert(QStringLiteral("HOME"), home);
    options.environment.insert(QStringLiteral("HISTFILE"), QStringLiteral("/dev/null"));
    return options;
}

qint64 pidIn(const QString &pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace

// Run only as the stand-in application of the test below: starts the terminal's shell as the
// application does, has it run a long command, and waits to be killed.
TEST(TerminalLifetime, StandInApplication)
{
    const QString pidFile = qEnvironmentVariable(kStandInVariable);
    if (pidFile.isEmpty())
        GTEST_SKIP() << "the stand-in application for TheShellsCommandsDieWithTheApplicationEvenOnKill9";
    TerminalSession session(QStringLiteral("grok-api"), shellOptions(QFileInfo(pidFile).path()));
    session.start();
    session.runPosted(longCommand(pidFile));
    QEventLoop forever;
    forever.exec();
}

TEST(TerminalLifetime, TheShellsCommandsDieWithTheApplicationEvenOnKill9)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("command.pid"));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStandInVariable), pidFile);
    app.setProcessEnvironment(env);
    app.setProgram(QCoreApplication::applicationFilePath());
    app.setArguments({QStringLiteral("--gtest_filter=TerminalLifetime.StandInApplication")});
    app.setStandardInputFile(QProcess::nullDevice());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));

    qint64 pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = pidIn(pidFile)) > 0 || app.state() == QProcess::NotRunning; },
                                30000));
    ASSERT_GT(pid, 0) << "the stand-in's shell never ran the command: " << app.readAllStandardOutput().toStdString();
    ASSERT_TRUE(ChildProcesses::isAlive(pid_t(pid)));

    ::kill(pid_t(app.processId()), SIGKILL);
    app.waitForFinished(10000);
    const bool gone = QTest::qWaitFor([&] { return !ChildProcesses::isAlive(pid_t(pid)); }, 20000);
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone) << "the command " << pid << " the shell ran outlived the application";
}

// Closing the panel, or quitting, ends the shell and the command it runs, as before.
TEST(TerminalLifetime, StoppingTheSessionEndsTheCommandItRuns)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("command.pid"));
    auto session = std::make_unique<TerminalSession>(QStringLiteral("grok-api"), shellOptions(folder.path()));
    session->start();
    session->runPosted(longCommand(pidFile));
    qint64 pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = pidIn(pidFile)) > 0; }, 30000)) << session->transcript().toStdString();
    const qint64 guard = session->processId();
    ASSERT_GT(guard, 0);
    session.reset();
    const bool gone = QTest::qWaitFor(
        [&] { return !ChildProcesses::isAlive(pid_t(pid)) && !ChildProcesses::isAlive(pid_t(guard)); }, 20000);
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone);
}
