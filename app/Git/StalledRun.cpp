/*
 * Takes a snapshot of a process group and words it as one reason for the stall. Processor use
 * outranks waiting for the disk, which outranks any other wait.
 */
#include "StalledRun.h"

#include <Platform/ProcStat.h>

#include <QList>


QList<StalledRun::Process> StalledRun::processesOf(pid_t group)
{
    QList<Process> processes;
    ProcStat::forEachInGroup(group, [&processes, group](pid_t pid, const ProcStat::Fields &fields) {
        if (fields.state == 0)
            return true;
        const Process process{QString::fromUtf8(fields.name), fields.state};
        // A group's id is the pid of its leader, so the leader goes to the front and is named
        // first.
        if (pid == group)
            processes.prepend(process);
        else
            processes.append(process);
        return true;
    });
    return processes;
}

QString StalledRun::why(const QList<Process> &processes)
{
    if (processes.isEmpty())
        return {};
    QStringList running;
    QStringList onDisk;
    QStringList names;
    for (const Process &process : processes) {
        names.append(process.name);
        if (process.state == 'R')
            running.append(process.name);
        else if (process.state == 'D')
            onDisk.append(process.name);
    }
    // Several processes may share a name; each name is shown once, at its first place.
    running.removeDuplicates();
    onDisk.removeDuplicates();
    names.removeDuplicates();
    const QString separator = QStringLiteral(", ");
    // One running process decides: with git in S and git-remote-https in R, only git-remote-https
    // is named.
    if (!running.isEmpty())
        return QStringLiteral("it was still busy on the processor (%1 running), as a pattern the repository sets can "
                              "keep it")
            .arg(running.join(separator));
    if (!onDisk.isEmpty())
        return QStringLiteral("it was waiting for the disk (%1)").arg(onDisk.join(separator));
    return QStringLiteral("it was waiting, not working (%1): for a file that is a pipe, a program it started or the "
                          "network")
        .arg(names.join(separator));
}
