#pragma once

#include <QString>

#include <sys/types.h>

/// What a git run stopped at its deadline was doing, as far as the kernel tells: whether a
/// process of its group was still working on the processor (a pattern the repository set, say),
/// waiting for the disk, or waiting for something else (a file that is a pipe, a program it
/// started, the network). Read from /proc just before the group is ended, so the screen says why
/// rather than guess.
namespace StalledRun {

/// One process of the group, as /proc/<pid>/stat gives it.
struct Process {
    QString name;  ///< the kernel's short name ("git", "git-remote-https")
    char state = '?'; ///< R running, D waiting for the disk, S or others waiting
};

/// The processes of the process group `group`, git first when it leads it.
QList<Process> processesOf(pid_t group);

/// "it was busy on the processor (git was running)", "it was waiting for the disk (git)" or
/// "it was waiting (for a file that is a pipe, …)"; empty when no process of the group is left.
QString why(const QList<Process> &processes);

} // namespace StalledRun
