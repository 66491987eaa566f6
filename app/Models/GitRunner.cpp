#include "Repository.h"

#include "ExactArguments.h"

#include <QMutex>
#include <QProcess>

namespace {

QMutex executableMutex;
QString executablePath = QStringLiteral("/usr/bin/git");

} // namespace

QString GitRunner::executable()
{
    QMutexLocker lock(&executableMutex);
    return executablePath;
}

void GitRunner::setExecutable(const QString &path)
{
    QMutexLocker lock(&executableMutex);
    executablePath = path;
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args)
{
    return run(workingDirectory, args, Options());
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args, const Options &options)
{
    GitResult result;
    QProcess process;
    process.setProgram(executable());
    process.setArguments(args);
    process.setWorkingDirectory(workingDirectory);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Output is parsed, so it must not change with the user's language; a credential
    // prompt would hang a child nobody can answer.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    if (options.background)
        env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    for (const QString &key : options.extraEnv.keys())
        env.insert(key, options.extraEnv.value(key));
    process.setProcessEnvironment(env);

    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(options.mergeChannels ? QProcess::MergedChannels : QProcess::SeparateChannels);

    // A path that is not UTF-8 must reach git as its own bytes, not as a re-encoded name.
    ExactArguments::apply(process);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.started = false;
        result.startError = process.errorString();
        return result;
    }
    result.started = true;

    // waitForFinished keeps reading both pipes while it waits, so a child with a large
    // output never blocks on a full pipe.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        result.out = process.readAllStandardOutput();
        if (!options.mergeChannels)
            result.err = process.readAllStandardError();
        result.exitCode = -1;
        result.err += QStringLiteral("git did not finish within %1 ms and was stopped\n")
                          .arg(options.timeoutMs)
                          .toUtf8();
        return result;
    }
    result.out = process.readAllStandardOutput();
    if (!options.mergeChannels)
        result.err = process.readAllStandardError();
    // A child killed by a signal has no meaningful exit code; never let it pass as 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QString GitRunner::failureMessage(const QString &what, const QString &workingDirectory, const GitResult &result)
{
    if (!result.started)
        return QStringLiteral("%1 could not be started in %2: %3").arg(what, workingDirectory, result.startError);
    QString detail = QString::fromUtf8(result.err).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(result.out).trimmed();
    if (detail.isEmpty())
        detail = QStringLiteral("exit code %1").arg(result.exitCode);
    return QStringLiteral("%1 failed in %2: %3").arg(what, workingDirectory, detail);
}
