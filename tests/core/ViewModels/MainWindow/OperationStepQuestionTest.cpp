// A step that drops work where git stopped (a rebase's Skip, an Abort) names what it drops, with
// Cancel the default, and the outcome names it again; Cancel leaves the repository as it was.
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Each case builds a repository of its own in which rebasing topic onto main has stopped on
// README, then gives the window's view model the same step twice: first answered with Cancel, then
// with the confirming button. Preferences, services and app state are shared by the cases, while
// the prompter, repository and view model are made anew. The result is checked in the question
// asked, in the activity messages and in git itself.
TEST(OperationStepQuestion, ARebaseSkipOrAbortNamesWhatItDropsAndCancelKeepsIt)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    TestServices services(prefs);
    AppState appState(prefs);
    const struct {
        OperationStep step;
        const char *title;   // %1: the picked commit's abbreviated id
        const char *confirm;
        const char *said;    // what the indicator says once git took the step
    } cases[] = {
        {OperationStep::skip, "Skip 'Topic edits README' (%1)?", "Skip",
         "Skipped 'Topic edits README' (%1): it is left out of the rebase"},
        {OperationStep::abort, "Abort the rebase of 'topic'?", "Abort",
         "Aborted the rebase of 'topic': the branch is back where it was before it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.confirm);
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        repo.write("README", "base\n");
        repo.commitAll("base");
        repo.git({"checkout", "-q", "-b", "topic"});
        repo.write("README", "topic\n");
        repo.commitAll("Topic edits README");
        // Read while topic is checked out: once the rebase stops, HEAD stands on main's commit,
        // not on the one being picked.
        const QString picked = QString::fromUtf8(repo.git({"rev-parse", "--short", "HEAD"}).out).trimmed();
        const QByteArray topicBefore = repo.git({"rev-parse", "topic"}).out;
        repo.git({"checkout", "-q", "main"});
        // Both branches now change the same line, "base", in different ways, which is what makes
        // the rebase stop.
        repo.write("README", "main\n");
        repo.commitAll("Main edits README");
        repo.git({"checkout", "-q", "topic"});
        ASSERT_FALSE(repo.tryGit({"rebase", "-q", "main"}).ok()) << "git did not stop on the conflict";

        auto w = std::make_unique<MainWindowViewModel>(appState, services);
        RepositoryViewModel &repository = w->repositoryViewModel();
        repository.loadRepository(repo.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return repository.operationStop().operation == GitOperation::rebase; }, 20000));
        QStringList said;
        NetworkActivityTracker &activity = services.services().activity;
        // The tracker outlives this case: the connection ends with `listening`, before `said`.
        QObject listening;
        QObject::connect(&activity, &NetworkActivityTracker::lastCompletedMessageChanged, &listening,
                         [&] { said << activity.lastCompletedMessage().value_or(QString()); });

        // Cancel, the default, leaves the commit where git stopped at it.
        prompter.answerAlert(0);
        w->resumeOperation(c.step);
        const ScriptedPrompter::Question asked = prompter.lastQuestion();
        // The abort title holds no %1, so arg() hands it back unchanged.
        EXPECT_EQ(asked.title, QString::fromUtf8(c.title).arg(picked));
        EXPECT_EQ(asked.buttons, (QStringList{"Cancel", c.confirm}));
        EXPECT_FALSE(asked.message.contains("terminal")) << asked.message.toStdString();
        // Checked without waiting: a cancelled step must not have started anything by the time the
        // call returns.
        EXPECT_FALSE(w->gitActions().isResuming());
        EXPECT_TRUE(activity.activeOperations().isEmpty());

        prompter.answerAlert(c.confirm);
        w->resumeOperation(c.step);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->gitActions().isResuming(); }, 20000));
        // A second wait, because the end of the step and the repository showing no operation are
        // two separate states.
        ASSERT_TRUE(QTest::qWaitFor([&] { return repository.operationStop().operation == GitOperation::none; }, 20000));
        const QString log = QString::fromUtf8(repo.git({"log", "--format=%s"}).out);
        // After the skip, topic holds just "base" and "Main edits README"; after the abort it has
        // its own commit again.
        EXPECT_EQ(log.contains("Topic edits README"), c.step == OperationStep::abort) << log.toStdString();
        if (c.step == OperationStep::abort) {
            // Equal ids show the very same commit is back, not a rewritten one with the same
            // subject.
            EXPECT_EQ(repo.git({"rev-parse", "topic"}).out, topicBefore);
        }
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said).arg(picked))) << said.join('\n').toStdString();
        // Reset by hand so that the tasks left over are finished after the view model is gone but
        // while the repository's folder still exists.
        w.reset();
        Background::finish();
    }
}
