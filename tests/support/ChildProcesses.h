#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <utility>

class QProcess;

#include <sys/types.h>

/// The test process's own children as the kernel lists them (/proc), so a test can tell that a
/// child the code under test started is still running, or is gone, without the code telling it.
namespace ChildProcesses {

/// The live children of this process (zombies left out) whose arguments hold every one of
/// `words` as a whole argument, e.g. {"status"} for git's status.
QList<pid_t> running(const QByteArrayList &words);

/// Whether `pid` is still a live child of this process.
bool isRunning(pid_t pid);

/// Whether any process `pid` still runs, whoever its parent (a zombie has ended).
bool isAlive(pid_t pid);

/// Starts this test program again as a stand-in application that runs only the test `test`,
/// with `environment` added to its own; standard input closed. Whether it started.
bool startStandIn(QProcess &app, const QString &test, const QList<std::pair<QString, QString>> &environment);

/// The process id a program wrote to `file` (written whole, by a rename), once it is there;
/// 0 when nothing came within `timeoutMs`.
pid_t pidWrittenTo(const QString &file, int timeoutMs = 20000);

} // namespace ChildProcesses
