/*
 * Runs repository calls against real folders and checks what kind of failure comes back, since the
 * rename alert picks its wording by that kind. Outcomes are narrowed by kindOf to an optional
 * kind, where no value stands for success, so one comparison covers both results. Repositories
 * built by hand start closed and need open() before their other operations work, while openedAt
 * hands over one that is ready. The last test tells a failure of git's own from one caused by a
 * stop request.
 */
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"
#include "Git/RepositoryDiff.h"
#include "ViewModels/Tree/FileRowActions.h"

#include <support/GitOutcomeChecks.h>
#include <support/GitRepoFixture.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

template <typename T>
std::optional<RepositoryError> kindOf(const GitOutcome<T> &outcome)
{
    // The optional is spelled out because std::nullopt and a bare RepositoryError have no common
    // type for the conditional operator.
    return outcome.ok() ? std::nullopt : std::optional<RepositoryError>(outcome.failure().kind);
}

} // namespace

TEST(RepositoryError, AFolderThatIsNoWorkingTreeIsInvalidPathAndStaysClosed)
{
    QTemporaryDir plain;
    Repository repo(std::make_shared<GitRunner>(), plain.path());
    EXPECT_EQ(kindOf(repo.open()), RepositoryError::invalidPath);
    EXPECT_FALSE(repo.isOpen());
    // The refused open() leaves the object closed, so a later call reports notOpen and does not
    // repeat invalidPath.
    EXPECT_EQ(kindOf(repo.getStatus()), RepositoryError::notOpen);
}

TEST(RepositoryError, AGitThatDoesNotAnswerAtOpenIsSaidSoAndNotCalledNoRepository)
{
    GitRepoFixture fixture;
    // Git waits for a writer of its configuration that never comes.
    ASSERT_TRUE(QFile::remove(fixture.absolutePath(".git/config")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fixture.absolutePath(".git/config")).constData(), 0600), 0);
    const auto runner = std::make_shared<GitRunner>();
    // The first deadline drops to 300 ms so the blocked open() gives up quickly, and the action
    // deadline is passed back unchanged. The message checked below quotes this same 300.
    runner->setDeadlines({300, runner->deadlines().actionMs});
    Repository repo(runner, fixture.path());
    const GitOutcome<> opened = repo.open();

    EXPECT_FALSE(repo.isOpen());
    EXPECT_NE(kindOf(opened), RepositoryError::invalidPath);
    EXPECT_FALSE(opened.text().contains("not a Git repository")) << opened.text().toStdString();
    EXPECT_TRUE(opened.text().contains("did not answer within 300 ms")) << opened.text().toStdString();
}

TEST(RepositoryError, EveryOperationBeforeOpenIsNotOpenExceptTheRemoteAddress)
{
    GitRepoFixture fixture;
    fixture.write("a.txt", "a\n");
    fixture.commitAll("initial");
    Repository repo(std::make_shared<GitRunner>(), fixture.path());

    // The calls run while this array is initialised, so every kind is taken before open() further
    // down.
    const std::pair<const char *, std::optional<RepositoryError>> cases[] = {
        {"getCurrentBranch", kindOf(repo.getCurrentBranch())},
        {"getAllBranches", kindOf(repo.getAllBranches())},
        {"getStatus", kindOf(repo.getStatus())},
        {"getDiff", kindOf(repo.diff().getDiff(fixture.absolutePath("a.txt")))},
        {"switchToBranch", kindOf(repo.actions().switchToBranch("main"))},
        {"createBranch", kindOf(repo.actions().createBranch("topic"))},
        {"revert", kindOf(repo.actions().revert({fixture.absolutePath("a.txt")}))},
        {"moveFile", kindOf(repo.actions().moveFile(fixture.absolutePath("a.txt"), fixture.absolutePath("b.txt")))},
        {"removeFile", kindOf(repo.actions().removeFile(fixture.absolutePath("a.txt")))},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(kind, RepositoryError::notOpen) << name;
    EXPECT_EQ(repo.getRemoteURL(), std::nullopt);

    // Open, a refusal of git's own is a git error that carries git's words.
    ASSERT_TRUE(succeeded(repo.open()));
    // Git allows no two consecutive dots in a branch name, so the refusal comes from git itself.
    const GitOutcome<> missing = repo.actions().createBranch("bad..name");
    EXPECT_EQ(kindOf(missing), RepositoryError::gitError);
    EXPECT_FALSE(missing.detail().isEmpty());
    EXPECT_EQ(kindOf(repo.getStatus()), std::nullopt);
}

TEST(RepositoryError, TheRenameAlertWordsEachKind)
{
    // Not open and invalid path get fixed wording in place of the failure's own text. A git error
    // keeps its text behind "Git error: ", and the detail, here the git mv command, stays out of
    // the alert.
    const struct {
        GitFailure failure;
        const char *text;
    } cases[] = {
        {{"The repository is not open.", "", RepositoryError::notOpen}, "Repository is not open"},
        {{"The folder is not a Git repository.", "", RepositoryError::invalidPath}, "Invalid repository path"},
        {{"Failed to rename file: 'b.txt' already exists", "git mv ...", RepositoryError::gitError},
         "Git error: Failed to rename file: 'b.txt' already exists"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileRowActions::renameFailureText(c.failure), QString::fromUtf8(c.text));
}

// The window calls a push or an update cancelled only when the stop reached git: a Cancel
// pressed after git had failed on its own, before the window heard of it, must not turn git's
// reason into "Git was stopped".
TEST(RepositoryError, AFailureSaysWhetherAStopEndedGitOrGitFailedOnItsOwn)
{
    GitRepoFixture fixture;
    fixture.write("a.txt", "a\n");
    fixture.commitAll("first");
    Repository repository = openedAt(fixture.path());
    // No remote to push to: git fails by itself.
    const GitOutcome<> own = repository.actions().push();
    ASSERT_FALSE(own.ok());
    EXPECT_FALSE(own.failure().stopped) << own.text().toStdString();

    std::stop_source stop;
    // The stop is requested before the push starts, so the result does not depend on timing. This
    // push has no remote either, yet it must count as stopped.
    stop.request_stop();
    repository.setStop(stop.get_token());
    const GitOutcome<> stopped = repository.actions().push();
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.failure().stopped) << stopped.text().toStdString();
}
