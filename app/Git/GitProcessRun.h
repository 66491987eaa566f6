#pragma once

#include "GitRunValues.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>

/// One git child, run to its end or to its deadline: started with exactly the arguments and the
/// environment it is given (ExactArguments), in a process group of its own that ends with it and
/// with the application (ChildLifetime), standard input closed, both pipes read while it runs,
/// its output capped, and ended on a stop, on the application's quit or past its deadline
/// (StalledRun says what it was waiting for). Decides nothing about what git may do: that is
/// GitRunner's, through GitRunEnvironment.
namespace GitProcessRun {

/// What the runner that starts a child holds for all of its children: the git it starts, the
/// deadlines of each kind of run, and its stop (set once the application quits).
struct Setup {
    QString executable;
    GitRunDeadlines deadlines;
    /// Read before the child starts and while it runs; never null.
    const std::atomic<bool> *everyRunStopped = nullptr;
};

/// Runs `args` in `workingDirectory` with exactly `env`, as `options` says how (its deadline,
/// stop, output cap, merged channels and standard error pieces); its environment and transports
/// are not read from `options`.
GitResult run(const Setup &setup, const QString &workingDirectory, const QStringList &args,
              const QProcessEnvironment &env, const GitRunOptions &options);

/// The deadline of a run of `options`: its own, or the one of `deadlines` for its kind.
int deadlineFor(const GitRunDeadlines &deadlines, const GitRunOptions &options);

/// See GitRunner::notAnswered().
QString notAnswered(const QStringList &args, int deadlineMs, const QString &why = {});

} // namespace GitProcessRun
