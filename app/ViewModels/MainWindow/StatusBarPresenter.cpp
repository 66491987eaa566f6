/*
 * Words what the status bar says about the selected file, the version, the git user, the branch's
 * position against its upstream, and a git operation that has stopped halfway. Each function
 * builds its text from its arguments alone and keeps no state. The operationText overloads build
 * on each other: the one told about conflicts asks the one for a stop, which hands conflicts and
 * bisect to the one for a plain operation. stoppedWork names the step git stopped at and
 * operationWork the whole operation; the questions and the done messages are put together from
 * these two. Names, subjects and commands from the repository go through VisibleText first.
 */
#include "StatusBarPresenter.h"

#include "Git/Repository.h"

#include <Platform/FileName.h>
#include <Platform/VisibleText.h>

#include <QStringList>

StatusBarPresenter::State StatusBarPresenter::present(const std::optional<QString> &selectedFile,
                                                      const std::optional<QString> &gitUserName,
                                                      const QString &appVersion, const QString &buildNumber)
{
    State s;
    if (selectedFile) {
        s.fileLabel = FileName::display(*selectedFile);
        // The tooltip repeats the display form, and stays empty when no file is selected.
        s.fileToolTip = s.fileLabel;
    } else {
        s.fileLabel = QStringLiteral("No file selected");
    }
    // Both values go in with one arg() call, so a "%2" inside the version would not be taken for a
    // placeholder. Version "2.0" with an empty build number gives "v2.0 (1)".
    s.versionText = QStringLiteral("v%1 (%2)")
                        .arg(appVersion.isEmpty() ? QStringLiteral("1.1.0") : appVersion,
                             buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber);
    // Visibility follows whether a name was given, not what it holds: a name that is set but empty
    // still counts as visible.
    s.gitUserVisible = gitUserName.has_value();
    // The repository's configuration names the user: shown, never obeyed.
    const VisibleText::Name user = VisibleText::name(gitUserName.value_or(QString()));
    s.gitUserName = user.shown;
    s.gitUserWhole = user.whole;
    return s;
}

namespace {

QString commits(int count)
{
    // Zero takes the plural, "0 commits".
    return count == 1 ? QStringLiteral("1 commit") : QStringLiteral("%1 commits").arg(count);
}

} // namespace

// An empty result means no upstream, while the check mark means level with it. Ahead 2 and behind
// 1 give "↑2 ↓1"; ahead 0 and behind 3 give "↓3", because a zero count is left out.
QString StatusBarPresenter::upstreamCounts(const std::optional<UpstreamState> &state)
{
    if (!state)
        return {};
    if (state->ahead == 0 && state->behind == 0)
        return QStringLiteral("✓");
    QStringList parts;
    if (state->ahead > 0)
        parts << QStringLiteral("↑%1").arg(state->ahead);
    if (state->behind > 0)
        parts << QStringLiteral("↓%1").arg(state->behind);
    return parts.join(QLatin1Char(' '));
}

QString StatusBarPresenter::upstreamDescription(const std::optional<UpstreamState> &state)
{
    if (!state)
        return QStringLiteral("The branch has no upstream branch.");
    const QString branch = QLatin1Char('\'') + VisibleText::name(state->branch).whole + QLatin1Char('\'');
    const QString upstream = QLatin1Char('\'') + VisibleText::name(state->upstream).whole + QLatin1Char('\'');
    // This test comes first, so each of the next two can look at one count and know that the other
    // is not zero.
    if (state->ahead == 0 && state->behind == 0)
        return QStringLiteral("%1 is up to date with %2.").arg(branch, upstream);
    if (state->behind == 0)
        return QStringLiteral("%1 is %2 ahead of %3.").arg(branch, commits(state->ahead), upstream);
    if (state->ahead == 0)
        return QStringLiteral("%1 is %2 behind %3.").arg(branch, commits(state->behind), upstream);
    // Four strings in one arg() call are replaced in a single pass, so a branch name containing
    // "%3" is left as it is; that is why `behind` is turned into a string first. Ahead 2 and
    // behind 3 read "2 commits ahead of and 3 behind".
    return QStringLiteral("%1 is %2 ahead of and %3 behind %4.")
        .arg(branch, commits(state->ahead), QString::number(state->behind), upstream);
}

QString StatusBarPresenter::fetchedText(const std::optional<UpstreamState> &state)
{
    // Without an upstream, the sentence saying so follows the fetch message and the merge advice
    // is left out.
    QString text = QStringLiteral("Fetched from the remote. ") + upstreamDescription(state);
    // A fetch only brings the remote's commits next to the branch, never into it.
    if (state && state->behind > 0)
        text += QStringLiteral(" Its new commits are not in your branch yet: merge or rebase them before you push.");
    return text;
}

QString StatusBarPresenter::submoduleText(bool hasSubmodules)
{
    return hasSubmodules ? QStringLiteral("Changes inside a submodule's own files are not listed here; open the "
                                          "submodule to see them.")
                         : QString();
}

QString StatusBarPresenter::operationText(GitOperation operation)
{
    // The overload that is told about conflicts relies on this empty text to tell that no
    // operation is running.
    if (operation == GitOperation::none)
        return {};
    const QString command = RepositoryActions::commandOf(operation);
    // A bisect has no --continue and does not end with a commit, so it gets its own instructions
    // instead of the conflict advice below.
    if (operation == GitOperation::bisect)
        return RepositoryActions::operationText(operation)
            + QStringLiteral(": HEAD is detached at the commit being tested, so a commit here lands on no branch. "
                             "Mark the commit in a terminal with \"git bisect good\" or \"git bisect bad\", or end "
                             "the search with \"git bisect reset\".");
    // The buttons beside this text take the other ways out (RepositoryActions::stepsFrom).
    const QString finish = operation == GitOperation::merge
        ? QStringLiteral("then commit to finish the merge (Abort drops it).")
        : QStringLiteral("then commit: the commit continues it as \"git %1 --continue\" does (Skip leaves out "
                         "the step it stopped at, Abort drops the %1).")
              .arg(command);
    // The opening is shared, and only the ending differs: a merge is finished by the commit
    // itself, while the others go on to their next step, for a rebase as "git rebase --continue"
    // does.
    return RepositoryActions::operationText(operation)
        + QStringLiteral(": resolve each conflict, mark it resolved in the commit dialog, ") + finish;
}

QString StatusBarPresenter::operationText(const OperationStop &stop)
{
    // For conflicts the advice depends on the operation alone. The reasons handled below need the
    // details of the stop, such as its step line.
    if (stop.reason == StopReason::conflicts || stop.operation == GitOperation::none
        || stop.operation == GitOperation::bisect)
        return operationText(stop.operation);
    const QString name = RepositoryActions::operationText(stop.operation);
    // The step is a line of git's list, written by whoever wrote the commits: shown, never obeyed.
    const QString step = VisibleText::of(stop.step.section(QLatin1Char(' '), 2));
    switch (stop.reason) {
    case StopReason::editStep:
        // `step` is what follows the first two words of the line: "edit 1a2b3c Fix parser" leaves
        // "Fix parser". With fewer than three words it is empty, and the brackets go too.
        return name + QStringLiteral(": git stopped at an \u201cedit\u201d step%1 so the commit can be changed. "
                                     "Commit to amend it, or Continue to go on as it is (Skip drops it, Abort "
                                     "drops the rebase).")
                          .arg(step.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(step));
    // An exec line has no commit id, so the cut comes after the first word: "exec make test" gives
    // "make test", where `step` would hold just "test".
    case StopReason::execFailed:
        return name + QStringLiteral(": the command \u201c%1\u201d of the rebase failed. Fix what it found and "
                                     "Continue (it is not run again), Skip to go on, or Abort to drop the rebase.")
                          .arg(VisibleText::of(stop.step.section(QLatin1Char(' '), 1)));
    // The operation's name is filled in, because this can happen in a pick as well as in a rebase.
    case StopReason::becameEmpty:
        return name + QStringLiteral(": the picked commit%1 changes nothing any more (its changes are already "
                                     "there). Continue or Skip goes on without it; Abort drops the %2.")
                          .arg(step.isEmpty() ? QString() : QStringLiteral(" \u201c%1\u201d").arg(step),
                               RepositoryActions::commandOf(stop.operation));
    // For this reason stop.step holds the patch's subject and not a line of a rebase list, so no
    // words are cut from it.
    case StopReason::patchFailed: {
        // The patch's subject, as whoever wrote the patch wrote it: shown, never obeyed.
        const QString subject = VisibleText::of(stop.step);
        const QString patch = subject.isEmpty() ? QStringLiteral("the patch")
                                                : QStringLiteral("the patch \u201c%1\u201d").arg(subject);
        // Continue needs something staged to commit. With changes staged it is offered first;
        // otherwise the text starts with Skip and says what to stage before continuing.
        if (stop.staged)
            return QStringLiteral("git am stopped: %1 did not apply as it was. Continue commits what is staged "
                                  "with its message, Skip leaves it out, Abort drops the am.")
                .arg(patch);
        return QStringLiteral("git am stopped: %1 did not apply. Skip leaves it out, Abort drops the am; or make "
                              "its changes by hand and stage them, and Continue commits them with its message.")
            .arg(patch);
    }
    // Conflicts have already returned above; the case is listed so that the switch names its
    // reasons without a default, and a compiler can point out a newly added one.
    case StopReason::other:
    case StopReason::conflicts:
        break;
    }
    return name + QStringLiteral(": git is waiting. Continue goes on, Skip leaves out the current step, Abort drops "
                                 "the %1.")
                      .arg(RepositoryActions::commandOf(stop.operation));
}

QString StatusBarPresenter::operationText(const OperationStop &stop, bool conflicts)
{
    // A text for the running operation wins, and conflicts count only when there is no operation.
    // No operation with conflicts goes on to the text below; no operation without conflicts
    // returns an empty string.
    if (const QString why = operationText(stop); !why.isEmpty() || stop.operation != GitOperation::none || !conflicts)
        return why;
    // Nothing says where they came from: this program applies no stash, and "git stash pop",
    // "git stash apply" and "git switch --merge" leave no mark of their own. Only what holds
    // whatever the source is said.
    QString text = QStringLiteral("Conflicts outside a merge, rebase or pick: resolve each file and mark it "
                                  "resolved in the commit dialog. There is no Continue or Abort for them.");
    // Added only when a stash is listed, and worded as a condition because a listed stash does not
    // prove that the conflicts came from it.
    if (stop.stashListed)
        text += QStringLiteral(" If they came from applying a stash, the stash stays in the stash list until you "
                               "drop it (\"git stash drop\"), and \"git reset --merge\" in a terminal backs the "
                               "applied changes out.");
    return text;
}

// stepName also lowers these words into git's options ("Skip" becomes "--skip"), so changing a
// label changes the command shown to the user.
QString StatusBarPresenter::stepLabel(OperationStep step)
{
    switch (step) {
    case OperationStep::continueIt: return QStringLiteral("Continue");
    case OperationStep::skip: return QStringLiteral("Skip");
    case OperationStep::abort: return QStringLiteral("Abort");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// Which steps a stop allows is decided in RepositoryActions, so the buttons shown follow the rules
// kept there.
QList<OperationStep> StatusBarPresenter::steps(const OperationStop &stop)
{
    return RepositoryActions::stepsFrom(stop);
}

// Aborting a merge gives "Abort the merge (git merge --abort)"; skipping in a rebase gives "Skip
// this commit (git rebase --skip)".
QString StatusBarPresenter::stepName(GitOperation operation, OperationStep step)
{
    const QString command = RepositoryActions::commandOf(operation);
    const QString gitCommand = QStringLiteral("(git %1 --%2)").arg(command, stepLabel(step).toLower());
    // git's --skip leaves out the step git stopped at, not the whole operation: the rest goes on.
    if (step == OperationStep::skip)
        return (operation == GitOperation::am ? QStringLiteral("Skip this patch ") : QStringLiteral("Skip this commit "))
            + gitCommand;
    return QStringLiteral("%1 the %2 ").arg(stepLabel(step), command) + gitCommand;
}

namespace {

QString quoted(const QString &text)
{
    // From the repository's files and commits: shown, never obeyed.
    return QLatin1Char('\'') + VisibleText::of(text) + QLatin1Char('\'');
}

// What the whole operation is, as an Abort drops it: "the rebase of 'topic'".
QString operationWork(const OperationStop &stop)
{
    // Unlike stoppedWork, this stands for everything an Abort gives up. A rebase or an am covers a
    // series of commits, so neither is named after the one it stopped at.
    const QString command = RepositoryActions::commandOf(stop.operation);
    if (stop.operation == GitOperation::rebase)
        return stop.branch.isEmpty() ? QStringLiteral("the rebase") : QStringLiteral("the rebase of ") + quoted(stop.branch);
    if (stop.operation == GitOperation::am)
        return QStringLiteral("the am");
    // Without this test, stoppedWork could fall through to its last resort and give "the merge of
    // the current step".
    if (stop.commit.isEmpty() && stop.subject.isEmpty())
        return QStringLiteral("the ") + command;
    // A cherry-pick of commit 1a2b3c with the subject "Fix parser" becomes "the cherry-pick of
    // 'Fix parser' (1a2b3c)".
    return QStringLiteral("the %1 of ").arg(command) + StatusBarPresenter::stoppedWork(stop);
}

} // namespace

// Tries the most telling name first: the patch for an am, then the commit, the subject alone, the
// command of an exec line, and last a general phrase. It does not return an empty string, so
// callers can put it straight into a sentence.
QString StatusBarPresenter::stoppedWork(const OperationStop &stop)
{
    if (stop.operation == GitOperation::am)
        return stop.subject.isEmpty() ? QStringLiteral("the current patch")
                                      : QStringLiteral("the patch ") + quoted(stop.subject);
    // Commit 1a2b3c without a subject reads "commit 1a2b3c"; with the subject "Fix parser" it
    // reads "'Fix parser' (1a2b3c)".
    if (!stop.commit.isEmpty())
        return stop.subject.isEmpty() ? QStringLiteral("commit ") + VisibleText::of(stop.commit)
                                      : quoted(stop.subject) + QStringLiteral(" (%1)").arg(VisibleText::of(stop.commit));
    if (!stop.subject.isEmpty())
        return quoted(stop.subject);
    // Reached when neither a commit nor a subject is known, as for a command step. git accepts "x"
    // as the short form of "exec", so both are tested.
    const QString verb = stop.step.section(QLatin1Char(' '), 0, 0);
    if (verb == QLatin1String("exec") || verb == QLatin1String("x"))
        return QStringLiteral("the command ") + quoted(stop.step.section(QLatin1Char(' '), 1));
    return QStringLiteral("the current step");
}

// No value means there is nothing to confirm. Skip and Abort discard work, so each returns a
// title, a message saying what is lost, and the label of the confirming button.
std::optional<StatusBarPresenter::StepQuestion> StatusBarPresenter::stepQuestion(const OperationStop &stop,
                                                                                 OperationStep step)
{
    const QString command = RepositoryActions::commandOf(stop.operation);
    const QString work = stoppedWork(stop);
    switch (step) {
    case OperationStep::continueIt:
        return std::nullopt;
    // The am and the failed command are told apart before the general text, which speaks of a
    // commit being left out. A failed command has no commit of its own to lose, and belongs to a
    // rebase, so that text names git rebase directly.
    case OperationStep::skip: {
        QString message;
        if (stop.operation == GitOperation::am)
            message = QStringLiteral("\"git am --skip\" leaves this patch out: its changes, and anything you staged "
                                     "for it, are dropped, and the am goes on with the next patch.");
        else if (stop.reason == StopReason::execFailed)
            message = QStringLiteral("\"git rebase --skip\" goes on without running the command again; nothing "
                                     "it changed is put back.");
        else
            message = QStringLiteral("\"git %1 --skip\" leaves this commit out: its changes, and anything you "
                                     "resolved or staged for it, are dropped, and the %1 goes on with the next step. "
                                     "The %1 cannot bring it back afterwards.")
                          .arg(command);
        return StepQuestion{QStringLiteral("Skip %1?").arg(work), message, QStringLiteral("Skip")};
    }
    // In a rebase or an am, earlier steps may already be applied, so those messages mention them
    // as well as the work on the current step. The remaining operations get a text that needs only
    // the command's name.
    case OperationStep::abort: {
        QString message;
        if (stop.operation == GitOperation::rebase)
            message = QStringLiteral("The branch goes back to where it was before the rebase started: the commits "
                                     "rebased so far, and your work on %1, resolutions included, are dropped.")
                          .arg(work);
        else if (stop.operation == GitOperation::am)
            message = QStringLiteral("The branch goes back to where it was before \"git am\" started: the patches "
                                     "applied so far, and your work on %1, are dropped.")
                          .arg(work);
        else
            message = QStringLiteral("The branch goes back to where it was before the %1 started: its changes and "
                                     "your resolutions are dropped.")
                          .arg(command);
        // The title names the whole operation, the message above the current step: "Abort the
        // rebase of 'topic'?" can stand over a text about "'Fix parser' (1a2b3c)".
        return StepQuestion{QStringLiteral("Abort %1?").arg(operationWork(stop)), message, QStringLiteral("Abort")};
    }
    }
    return std::nullopt;
}

// `stop` has to be the state read before the step ran: afterwards git has moved on or finished,
// and the text would name the wrong commit or none.
QString StatusBarPresenter::stepDoneText(const OperationStop &stop, OperationStep step)
{
    const QString command = RepositoryActions::commandOf(stop.operation);
    switch (step) {
    case OperationStep::continueIt:
        return QStringLiteral("Continued the %1").arg(command);
    case OperationStep::skip:
        // Both strings go in with one arg() call, so a "%2" in a commit's subject stays as
        // written.
        return QStringLiteral("Skipped %1: it is left out of the %2").arg(stoppedWork(stop), command);
    case OperationStep::abort: {
        // An Abort undoes the whole operation, so it is named here in place of the single step
        // that Skip names.
        const QString work = operationWork(stop);
        return QStringLiteral("Aborted %1: the branch is back where it was before it").arg(work);
    }
    }
    return {};
}

QString StatusBarPresenter::submoduleReason(bool hasSubmodules)
{
    // The wording comes from Repository, so a change to the note there shows here too, while
    // submoduleText keeps its own sentence.
    return hasSubmodules ? Repository::submoduleNote() : QString();
}
