#include "GitProcessRun.h"

#include "ChildLifetime.h"
#include "ExactArguments.h"
#include "StalledRun.h"

#include <Platform/GroupReaper.h>

#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <sys/types.h>

namespace {

/// The longest a run waits for the kernel to reap a child its group's end killed.
constexpr int kReapWaitMs = 10000;

QString seconds(int milliseconds)
{
    return milliseconds % 1000 == 0 ? QString::number(milliseconds / 1000) + QStringLiteral(" s")
                                    : QString::number(milliseconds) + QStringLiteral(" ms");
}

} // namespace

namespace GitProcessRun {

int deadlineFor(const GitRunDeadlines &deadlines, const GitRunOptions &options)
{
    if (options.timeoutMs > 0)
        return options.timeoutMs;
    return options.userAction || options.noRepository ? deadlines.actionMs : deadlines.readMs;
}

QString notAnswered(const QStringList &args, int deadlineMs, const QString &why)
{
    return QStringLiteral("%1 did not answer within %2 and was stopped: %3")
        .arg(gitCommandLine(args), seconds(deadlineMs),
             why.isEmpty() ? QStringLiteral("nothing of it was left to tell why") : why);
}

GitResult run(const Setup &setup, const QString &workingDirectory, const QStringList &args,
              const QProcessEnvironment &env, const GitRunOptions &options)
{
    const std::atomic<bool> &everyRunStopped = *setup.everyRunStopped;
    GitResult result;
    if (everyRunStopped) {
        result.startError = QStringLiteral("the application is quitting");
        return result;
    }
    if (options.stop.stop_requested()) {
        // As a run stopped at once: nobody waits for what it would find.
        result.started = true;
        result.stopped = true;
        result.err = "git was not run: it was stopped before it started.\n";
        return result;
    }
    QProcess process;
    process.setProgram(setup.executable);
    process.setArguments(args);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(env);
    if (options.standardInput.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(options.mergeChannels ? QProcess::MergedChannels : QProcess::SeparateChannels);

    // A path that is not UTF-8 must reach git as its own bytes, not as a re-encoded name.
    ExactArguments::apply(process);
    // What git starts (a hook, a remote helper) is ended with it, whatever ends it.
    ChildLifetime::ownGroup(process);
    ChildLifetime::endWithApplication(process);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.started = false;
        result.startError = process.errorString();
        return result;
    }
    result.started = true;
    if (!options.standardInput.isEmpty()) {
        // Handed over while the wait below reads git's output, so neither side blocks on a full
        // pipe; closed after it, so git sees the end of its input.
        process.write(options.standardInput);
        process.closeWriteChannel();
    }
    const pid_t group = pid_t(process.processId());
    const GroupReaper::Watch watched(group);
    const auto endGroup = [&process, group] {
        GroupReaper::end(group, [&process](int ms) { return process.waitForFinished(ms); });
        // SIGKILL was sent by now: the wait is the kernel's reaping, bounded all the same so a
        // child stuck in the kernel never holds this thread for good.
        process.waitForFinished(kReapWaitMs);
    };

    // Waited for in short slices, reading both pipes meanwhile (a child with a large output
    // never blocks on a full pipe), so a stop, a quit or the deadline is seen promptly.
    const int deadline = deadlineFor(setup.deadlines, options);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (options.maxOutputBytes >= 0) {
            // Read while git writes, so output past the cap never sits whole in memory.
            result.out += process.readAllStandardOutput();
            if (result.out.size() > options.maxOutputBytes) {
                endGroup();
                result.out.truncate(options.maxOutputBytes);
                result.truncated = true;
                if (!options.mergeChannels)
                    result.err += process.readAllStandardError();
                result.exitCode = -1;
                return result;
            }
        }
        const QByteArray piece = options.mergeChannels ? QByteArray() : process.readAllStandardError();
        if (!piece.isEmpty()) {
            result.err += piece;
            if (options.onStandardError)
                options.onStandardError(piece);
        }
        const bool timedOut = elapsed.elapsed() > deadline;
        const bool stopped = everyRunStopped || options.stop.stop_requested();
        if (!stopped && !timedOut)
            continue;
        // What it was doing is read before anything of it is ended.
        const QString why = stopped ? QString() : StalledRun::why(StalledRun::processesOf(group));
        // A polite stop first: git clone removes its half-written folder and git its lock on
        // SIGTERM; its hooks and helpers go with it.
        endGroup();
        result.out += process.readAllStandardOutput();
        result.err += process.readAllStandardError();
        result.exitCode = -1;
        result.stopped = stopped;
        result.timedOut = !stopped;
        if (result.timedOut)
            result.err += notAnswered(args, deadline, why).toUtf8() + '\n';
        return result;
    }
    result.out += process.readAllStandardOutput();
    if (options.maxOutputBytes >= 0 && result.out.size() > options.maxOutputBytes) {
        result.out.truncate(options.maxOutputBytes);
        result.truncated = true;
    }
    const QByteArray rest = options.mergeChannels ? QByteArray() : process.readAllStandardError();
    result.err += rest;
    if (!rest.isEmpty() && options.onStandardError)
        options.onStandardError(rest);
    // A child killed by a signal has no meaningful exit code; never let it pass as 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}


} // namespace GitProcessRun
