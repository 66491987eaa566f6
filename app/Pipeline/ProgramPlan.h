#pragma once

#include "Git/GitAction.h"

#include <QList>

#include <functional>

class QObject;
class Repository;

/// How a user action meets the question about the repository's programs: before any git of the
/// action runs, the programs its kinds of git work could let run are gathered off the UI thread
/// (Repository::programsFor), the question is asked on the window's thread when there is
/// something to ask (ProgramQuestion::ask: a yes on record or given in this session answers at
/// once), and only then does the action's work start, with a repository whose consent is a grant
/// of that answer (ProgramGrant::of): it never waits, and it refuses a run that would meet a
/// program the question did not show. A cancel is granted too, so each user run of the work
/// refuses at once, and the caller shows that it was cancelled as it shows any cancelled run.
namespace ProgramPlan {

/// Plans the action of `kinds` (every GitAction the work's user runs use) on `repository` and
/// calls `then` on `context`'s thread with the repository the work is to run with. A repository
/// with no question (Repository::programQuestion) is handed on at once as it is: nobody to ask,
/// its programs never run. Once `context` is destroyed nothing is called. The caller keeps its
/// action shown as running from the call until its work's result arrives.
void start(QObject *context, const Repository &repository, const QList<GitAction> &kinds,
           std::function<void(Repository)> then);

} // namespace ProgramPlan
