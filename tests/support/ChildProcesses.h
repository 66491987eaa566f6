#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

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

} // namespace ChildProcesses
