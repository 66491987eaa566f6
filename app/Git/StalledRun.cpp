#include "StalledRun.h"

#include <Platform/ProcStat.h>

#include <QDir>
#include <QList>


namespace {

std::optional<std::pair<StalledRun::Process, pid_t>> statOf(pid_t pid)
{
    ProcStat::Fields fields;
    if (!ProcStat::read(pid, fields) || fields.state == 0)
        return std::nullopt;
    return std::pair{StalledRun::Process{QString::fromUtf8(fields.name), fields.state}, fields.group};
}

} // namespace

QList<StalledRun::Process> StalledRun::processesOf(pid_t group)
{
    QList<Process> processes;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        const pid_t id = pid_t(pid.toLongLong(&number));
        if (!number)
            continue;
        const auto found = statOf(id);
        if (!found || found->second != group)
            continue;
        if (id == group)
            processes.prepend(found->first);
        else
            processes.append(found->first);
    }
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
    running.removeDuplicates();
    onDisk.removeDuplicates();
    names.removeDuplicates();
    const QString separator = QStringLiteral(", ");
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
