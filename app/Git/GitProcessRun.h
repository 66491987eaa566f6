#pragma once

#include "GitRunValues.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// One git child, run to its end or to its deadline: started with exactly the arguments and the
/// environment it is given (ExactArguments), in a process group of its own that ends with it and
/// with the application (ChildLifetime), standard input closed, both pipes read while it runs,
/// its output capped, and ended on a stop, on the application's quit or past its deadline
/// (StalledRun says what it was waiting for). Decides nothing about what git may do: that is
/// GitRunner's, through GitRunEnvironment.
namespace GitProcessRun {

/// Runs `args` in `workingDirectory` with exactly `env`, as `options` says how (its deadline,
/// stop, output cap, merged channels and standard error pieces); its environment and transports
/// are not read from `options`. `configurationRead`: the runner's own read of the
/// configuration, as GitRunRecord notes it.
GitResult run(const QString &workingDirectory, const QStringList &args, const QProcessEnvironment &env,
              const GitRunOptions &options, bool configurationRead = false);

/// See GitRunner::deadlines().
GitRunDeadlines deadlines();
void setDeadlines(const GitRunDeadlines &deadlines);
/// The deadline of a run of `options`: its own, or the one for its kind.
int deadlineFor(const GitRunOptions &options);

/// See GitRunner::stopEveryRun().
void stopEveryRun();

/// The git executable every child starts (see GitRunner::executable()).
QString executable();
void setExecutable(const QString &path);

/// See GitRunner::notAnswered().
QString notAnswered(const QStringList &args, int deadlineMs, const QString &why = {});

} // namespace GitProcessRun
