#include "StalledRun.h"

#include <QDir>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

namespace {

// /proc/<pid>/stat: "pid (name) state ppid pgrp …"; the name may hold spaces and parentheses, so
// the fields are read after its last ")".
std::optional<std::pair<StalledRun::Process, pid_t>> statOf(const QString &pid)
{
    const QByteArray path = QByteArrayLiteral("/proc/") + pid.toLatin1() + QByteArrayLiteral("/stat");
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (read <= 0)
        return std::nullopt;
    const QByteArray stat(buffer, read);
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields.at(0).isEmpty())
        return std::nullopt;
    bool ok = false;
    const pid_t group = pid_t(fields.at(2).toLongLong(&ok));
    if (!ok)
        return std::nullopt;
    return std::pair{StalledRun::Process{QString::fromUtf8(stat.mid(open + 1, close - open - 1)), fields.at(0).at(0)},
                     group};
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
        const auto found = statOf(pid);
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
