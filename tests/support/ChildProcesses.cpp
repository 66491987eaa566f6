#include "ChildProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

struct ProcStat {
    char state = 0;
    pid_t parent = 0;
};

// "pid (name) state ppid ...": the name may hold spaces and parentheses, so it is skipped up
// to the last ")".
std::optional<ProcStat> procStat(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return std::nullopt;
    return ProcStat{fields[0][0], pid_t(fields[1].toLongLong())};
}

bool isLiveChild(pid_t pid)
{
    const std::optional<ProcStat> stat = procStat(pid);
    return stat && stat->parent == ::getpid() && stat->state != 'Z' && stat->state != 'X';
}

} // namespace

namespace ChildProcesses {

QList<pid_t> running(const QByteArrayList &words)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number || !isLiveChild(pid))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArrayList args = cmdline.readAll().split('\0');
        if (std::all_of(words.cbegin(), words.cend(), [&args](const QByteArray &word) { return args.contains(word); }))
            found.append(pid);
    }
    return found;
}

bool isRunning(pid_t pid)
{
    return isLiveChild(pid);
}

bool isAlive(pid_t pid)
{
    const std::optional<ProcStat> stat = procStat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

} // namespace ChildProcesses

bool ChildProcesses::startStandIn(QProcess &app, const QString &test,
                                  const QList<std::pair<QString, QString>> &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    app.setProcessEnvironment(env);
    app.setProgram(QCoreApplication::applicationFilePath());
    app.setArguments({QStringLiteral("--gtest_filter=") + test});
    app.setStandardInputFile(QProcess::nullDevice());
    app.start();
    return app.waitForStarted(10000);
}

pid_t ChildProcesses::pidWrittenTo(const QString &file, int timeoutMs)
{
    pid_t pid = 0;
    const bool written = QTest::qWaitFor(
        [&] {
            QFile written(file);
            if (written.open(QIODevice::ReadOnly))
                pid = pid_t(written.readAll().trimmed().toLong());
            return pid > 0;
        },
        timeoutMs);
    return written ? pid : 0;
}

