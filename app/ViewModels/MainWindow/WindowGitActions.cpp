/*
 * Runs the window's git work: commit, resuming a stopped operation, push and update, plus the
 * question for a new branch's name. The four git actions share one path: take the open repository,
 * start an entry in the activity tracker, let ProgramPlan hand over a granted Repository, do the
 * work in a task, then handle the outcome in a second callback. That callback closes the tracker
 * entry, brings the repository view model up to date, emits busyChanged and only then shows an
 * alert. A "planned" marker covers the time before the task starts. When the user picks "Ask
 * Again" in a failure alert, the action is queued anew from its start.
 */
#include "WindowGitActions.h"

#include "Git/Repository.h"
#include "Services/AppServices.h"

#include "RepositoryViewModel.h"
#include "Services/CommitJournal.h"
#include "StatusBarPresenter.h"

#include "Pipeline/ProgramPlan.h"
#include "Platform/Background.h"
#include <Git/Repository.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/Prompter.h>

// The view model is held by reference and must outlive this object. The services struct is copied
// into a shared constant one, so the caller's own struct need not stay alive.
WindowGitActions::WindowGitActions(RepositoryViewModel &repository, const AppServices &services, QObject *parent)
    : QObject(parent), m_repository(repository), m_services(std::make_shared<const AppServices>(services))
{
}

// Null means that no repository is open; each action checks for it and returns before it touches
// the tracker or a planned marker.
std::shared_ptr<const Repository> WindowGitActions::openRepository() const
{
    if (!m_repository.hasRepository())
        return nullptr;
    return m_repository.repository();
}

// Setting the text it already holds emits nothing, so a listener that writes the same message back
// does not start a loop.
void WindowGitActions::setCommitMessage(const QString &message)
{
    if (m_commitMessage == message)
        return;
    m_commitMessage = message;
    Q_EMIT commitMessageChanged();
}

// Message, files and coverage are captured at the call, so edits made while git runs do not reach
// this commit. There is no check for a commit already under way, unlike in push, update and
// resume, so several can be pending at once.
void WindowGitActions::performCommit(const QStringList &files, CommitCoverage coverage)
{
    const std::shared_ptr<const Repository> repository = openRepository();
    if (!repository)
        return;
    NetworkActivityTracker &tracker = m_services->activity;
    const QUuid activity =
        tracker.startOperation(QStringLiteral("Committing changes"), NetworkActivityTracker::OperationType::github);
    // The source is shared by the commits started since the last cancel. Holding the pointer here
    // keeps this commit tied to its own source after cancelCommit() has put a new one in the
    // member.
    const std::shared_ptr<std::stop_source> stop = m_commitStop;
    // A count and not a flag, because a second commit may be planned before the first has been
    // granted.
    ++m_commitsPlanned;
    ProgramPlan::start(this, *repository, {GitAction::commit},
                       [this, files, message = m_commitMessage, coverage, stop, activity](Repository granted) {
        --m_commitsPlanned;
        // The work captures values only and no `this`; the journal's place is taken before the
        // task starts for the same reason. Members are touched again in the second callback.
        m_commits.run([repo = std::move(granted), files, message, coverage, stop,
                      journal = m_services->journal.place()]() mutable {
            repo.setStop(stop->get_token());
            // Says at the next start what a kill in the middle left staged, and which of it was
            // staged before: only the rest is the app's to offer to unstage.
            const GitOutcome<QStringList> stagedBefore = repo.actions().stagedAmong(files);
            // A failed query is passed on as nullopt, which differs from an empty list: "not
            // known" as against "none of these files was staged before". The note has to be
            // written before commit() stages anything, and it is ended whether the commit succeeds
            // or fails.
            const QString note = journal.begin(
                repo.path(), files, stagedBefore ? std::optional(stagedBefore.value()) : std::nullopt);
            GitOutcome<> committed = repo.actions().commit(files, message, coverage);
            CommitJournal::end(note);
            return committed;
        }, [this, activity, files, coverage, stop](const GitOutcome<> &result) {
            NetworkActivityTracker &tracker = m_services->activity;
            // This tells that Cancel was asked for, not that it took effect. It can be true beside
            // a successful result, which is why the success branch has an alert of its own for
            // that case.
            const bool cancelled = stop->stop_requested();
            if (result) {
                tracker.endOperation(activity, true, QStringLiteral("Commit successful"));
                m_repository.deselectFiles(files);
                m_repository.refresh();
                // The message is cleared only when a commit exists. After a failure or a cancel it
                // stays, so the user can try again without retyping it.
                setCommitMessage(QString());
                Q_EMIT busyChanged();
                Q_EMIT commitFinished(true);
                if (cancelled)
                    m_services->prompter.alert(QStringLiteral("Commit Made"),
                                               QStringLiteral("The commit was already made when Cancel reached it."),
                                               {QStringLiteral("OK")}, Prompter::Style::Informational);
                return;
            }
            if (result.failure().madeCommit) {
                // HEAD holds the new commit: whatever stopped after it, the commit is done, and its
                // files leave the selection as after any other commit.
                tracker.endOperation(activity, true, QStringLiteral("Commit made"));
                m_repository.deselectFiles(files);
                m_repository.refresh();
                setCommitMessage(QString());
                Q_EMIT busyChanged();
                Q_EMIT commitFinished(true);
                m_services->prompter.alert(
                    QStringLiteral("Commit Made"),
                    cancelled ? QStringLiteral("Cancel came too late to stop the commit. ") + result.text()
                              : result.text(),
                    {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            tracker.endOperation(activity);
            m_repository.refresh();
            Q_EMIT busyChanged();
            Q_EMIT commitFinished(false);
            if (cancelled) {
                // What could not be put back is said after the cancel itself.
                const QString unstaged = result.text().section(QStringLiteral("\n\nThe files staged"), 1);
                m_services->prompter.alert(
                    QStringLiteral("Commit Cancelled"),
                    unstaged.isEmpty()
                        ? QStringLiteral("Git was stopped and nothing was committed; the index is as it was before "
                                         "the commit.")
                        : QStringLiteral("Git was stopped and nothing was committed.\n\nThe files staged") + unstaged,
                    {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            // The retry is queued, so it starts from the event loop after this callback has
            // returned, and Qt drops it if this object is destroyed first. performCommit() then
            // reads m_commitMessage afresh, while files and coverage are those of the failed
            // attempt.
            if (reportFailure(QStringLiteral("Commit Failed"), result.failure()))
                QMetaObject::invokeMethod(this, [this, files, coverage] { performCommit(files, coverage); },
                                          Qt::QueuedConnection);
        });
    });
    Q_EMIT busyChanged();
}

// Returns false when there is nothing to cancel. A stop source cannot be reset once stopped, so a
// fresh one replaces it; without that, each later commit would start out already cancelled.
// Commits that hold the old pointer still see the request, and the outcome is told by
// performCommit()'s own callback.
bool WindowGitActions::cancelCommit()
{
    if (!isCommitting())
        return false;
    m_commitStop->request_stop();
    m_commitStop = std::make_shared<std::stop_source>();
    return true;
}

// Goes on from a stopped operation with Continue, Skip or Abort. A call made while another step is
// running does nothing.
void WindowGitActions::resumeOperation(OperationStep step)
{
    const std::shared_ptr<const Repository> repository = openRepository();
    if (!repository || isResuming())
        return;
    // Read once and used throughout: the question, the git call and the closing text all speak of
    // the same stop, even if the view model changes in the meantime.
    const OperationStop stop = m_repository.operationStop();
    const QString command = RepositoryActions::commandOf(stop.operation);
    // A step that drops work names what it drops, and is never the default.
    if (const std::optional<StatusBarPresenter::StepQuestion> question = StatusBarPresenter::stepQuestion(stop, step)) {
        const int choice = m_services->prompter.alert(question->title, question->message,
                                                      {QStringLiteral("Cancel"), question->confirm},
                                                      Prompter::Style::Warning);
        // The alert returns the index of the chosen button: 0 is Cancel and 1 the confirming one.
        // Any other answer than 1 leaves the operation as it stands, before an activity has been
        // started.
        if (choice != 1)
            return;
    }
    // The lower-case label doubles as git's option: Skip during a rebase is shown as "git rebase
    // --skip". The failure title raises its first letter again, giving "Could Not Skip".
    const QString label = StatusBarPresenter::stepLabel(step).toLower();
    const QUuid activity = m_services->activity.startOperation(QStringLiteral("git %1 --%2").arg(command, label),
                                                              NetworkActivityTracker::OperationType::github);
    m_resumePlanned = true;
    ProgramPlan::start(this, *repository, {GitAction::join}, [this, step, stop, label, activity](Repository granted) {
        m_resumePlanned = false;
        m_resume.run(
            [repo = std::move(granted), step, stop]() mutable { return repo.actions().resumeOperation(step, stop); },
            [this, stop, label, step, activity](const GitOutcome<> &result) {
                if (result)
                    m_services->activity.endOperation(activity, true, StatusBarPresenter::stepDoneText(stop, step));
                else
                    m_services->activity.endOperation(activity);
                // A full refresh, which reads the branches too.
                m_repository.refresh();
                Q_EMIT busyChanged();
                if (!result) {
                    // A retry goes through the whole method again: it reads the current stop anew
                    // and repeats the question for a step that drops work.
                    if (reportFailure(QStringLiteral("Could Not %1").arg(label.at(0).toUpper() + label.mid(1)),
                                      result.failure()))
                        QMetaObject::invokeMethod(this, [this, step] { resumeOperation(step); }, Qt::QueuedConnection);
                }
            });
    });
    Q_EMIT busyChanged();
}

// Does nothing without a repository or while a push is under way. A cancelled push is told apart
// from a failed one, as it gets a warning and its own text instead of a failure alert.
void WindowGitActions::pushChanges()
{
    const std::shared_ptr<const Repository> repository = openRepository();
    if (!repository || isPushing())
        return;
    NetworkActivityTracker &tracker = m_services->activity;
    const QUuid activity =
        tracker.startOperation(QStringLiteral("Pushing to remote"), NetworkActivityTracker::OperationType::github);
    // The indicator's Cancel ends git and everything it started (its group), as a commit's does.
    const auto stop = std::make_shared<std::stop_source>();
    // Each push has a stop source of its own, unlike commits. The tracker's callback and the task
    // both hold the shared pointer, so it outlives this method and a cancel here cannot touch any
    // other action.
    tracker.setCancel(activity, [stop] { stop->request_stop(); });
    m_pushPlanned = true;
    ProgramPlan::start(this, *repository, {GitAction::push}, [this, stop, activity](Repository granted) {
        m_pushPlanned = false;
        m_push.run([repo = std::move(granted), stop]() mutable {
            repo.setStop(stop->get_token());
            return repo.actions().push();
        }, [this, activity](const GitOutcome<> &result) {
            NetworkActivityTracker &tracker = m_services->activity;
            // Only a stop that reached git cancelled it: a Cancel that came after git had ended,
            // before the window heard, leaves git's own outcome to be told.
            const bool cancelled = !result && result.failure().stopped;
            if (result) {
                tracker.endOperation(activity, true, QStringLiteral("Push successful"));
                // The upstream moved: "↑1" would stay until the next fetch otherwise.
                m_repository.reloadBranches();
            } else if (cancelled) {
                // The branches are read again here too, because the remote may have accepted part
                // of the push before git was stopped.
                tracker.endOperationWithWarning(activity, QStringLiteral("Push cancelled"));
                m_repository.reloadBranches();
            } else {
                tracker.endOperation(activity);
            }
            Q_EMIT busyChanged();
            if (!result && cancelled) {
                m_services->prompter.alert(QStringLiteral("Push Cancelled"), cancelledText(QStringLiteral("push")),
                                           {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            if (!result && reportFailure(QStringLiteral("Push Failed"), result.failure()))
                QMetaObject::invokeMethod(this, &WindowGitActions::pushChanges, Qt::QueuedConnection);
        });
    });
    Q_EMIT busyChanged();
}

// Only "push" selects the first text; any other value gets the wording for an update.
QString WindowGitActions::cancelledText(const QString &action)
{
    if (action == QLatin1String("push"))
        return QStringLiteral("Git was stopped before the push finished, with everything it had started. Nothing in "
                              "this repository changed: its branches, commits and files are as they were. The remote "
                              "may have taken part of the push or none of it; pushing again sends what it still "
                              "lacks.");
    return QStringLiteral("Git was stopped before the update finished, with everything it had started. Your branches, "
                          "commits and files here are as they were; remote branches it had already brought in stay "
                          "as they are now, and the next update fetches the rest.");
}

// Fetches, and then tells where the branch stands against its upstream. Does nothing without a
// repository or while another update is under way.
void WindowGitActions::performGitUpdate()
{
    const std::shared_ptr<const Repository> repository = openRepository();
    if (!repository || isUpdating())
        return;
    const QUuid activity = m_services->activity.startOperation(QStringLiteral("Updating from remote"),
                                                              NetworkActivityTracker::OperationType::github);
    // Carries both results out of one task. `upstream` is empty when the fetch failed, when the
    // state could not be read, and when there is no upstream; a failed read does not turn a good
    // fetch into a failure.
    struct Fetched {
        GitOutcome<> fetched;
        std::optional<UpstreamState> upstream;
    };
    const auto stop = std::make_shared<std::stop_source>();
    m_services->activity.setCancel(activity, [stop] { stop->request_stop(); });
    m_updatePlanned = true;
    ProgramPlan::start(this, *repository, {GitAction::fetch}, [this, stop, activity](Repository granted) {
        m_updatePlanned = false;
        m_update.run([repo = std::move(granted), stop]() mutable {
            repo.setStop(stop->get_token());
            Fetched result{repo.actions().fetch(), std::nullopt};
            if (result.fetched) {
                // Asked only after the fetch, so that the ahead and behind counts include what it
                // has just brought in.
                const GitOutcome<std::optional<UpstreamState>> upstream = repo.upstreamState();
                if (upstream)
                    result.upstream = upstream.value();
            }
            return result;
        }, [this, activity](const Fetched &result) {
            NetworkActivityTracker &tracker = m_services->activity;
            // As for a push: only a stop that reached git cancelled it.
            const bool cancelled = !result.fetched && result.fetched.failure().stopped;
            // A cancel returns early and skips reportFailure(), so the user sees one alert. Remote
            // branches may have moved before the stop, hence the reload.
            if (cancelled) {
                tracker.endOperationWithWarning(activity, QStringLiteral("Update cancelled"));
                m_repository.reloadBranches();
                Q_EMIT busyChanged();
                m_services->prompter.alert(QStringLiteral("Update Cancelled"), cancelledText(QStringLiteral("update")),
                                           {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            if (result.fetched) {
                // Saying "updated" while the branch stays behind would make the next push fail
                // as a surprise: the message says where the branch stands.
                const QString text = StatusBarPresenter::fetchedText(result.upstream);
                tracker.endOperation(activity, true, text);
                // The same text goes to the tracker entry and to the view model's notice, so both
                // say the same about the branch.
                m_repository.setUpstreamNotice(text, result.upstream);
                m_repository.refresh();
            } else {
                tracker.endOperation(activity, false, QStringLiteral("Update failed"));
            }
            Q_EMIT busyChanged();
            if (!result.fetched && reportFailure(QStringLiteral("Update Failed"), result.fetched.failure()))
                QMetaObject::invokeMethod(this, &WindowGitActions::performGitUpdate, Qt::QueuedConnection);
        });
    });
    Q_EMIT busyChanged();
}

// Shows the failure and returns true only when the user asks for another try; the caller then
// starts the action again. A declined failure shows no alert and returns false.
bool WindowGitActions::reportFailure(const QString &title, const GitFailure &failure)
{
    // Cancel on the question about the repository's programs was the user's choice, answered
    // already; a second alert calling it a failure would say something false.
    if (failure.declined)
        return false;
    // The repository's settings left out for this action may explain it: asking again is the
    // same action again, which asks about them again.
    const QStringList buttons = failure.mayAskAgain ? QStringList{QStringLiteral("OK"), QStringLiteral("Ask Again")}
                                                    : QStringList{QStringLiteral("OK")};
    // The alert has to stay on the left of &&: with the operands swapped, a failure that cannot be
    // asked about again would never be shown. Index 1 is "Ask Again", which exists only when
    // mayAskAgain is set.
    return m_services->prompter.alert(title, failure.text, buttons, Prompter::Style::Critical) == 1
        && failure.mayAskAgain;
}

// No answer and a name made up only of spaces both end without creating anything. Spaces around a
// name are removed, so " topic " becomes "topic"; other checks of the name are not made here.
void WindowGitActions::showCreateBranchDialog()
{
    const std::optional<QString> name =
        m_services->prompter.textInput(QStringLiteral("Create New Branch"), QStringLiteral("Enter a name for the new branch:"),
                                      QString(), QStringLiteral("Create"), QStringLiteral("branch-name"));
    if (!name)
        return;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return;
    m_repository.createBranch(trimmed);
}

#include "moc_WindowGitActions.cpp"
