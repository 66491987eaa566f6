/*
 * Runs the actions of a file row (add to Git, ignore, rename, revert, delete, create, refresh,
 * reveal a plan) against a real temporary repository. A test first queues the answers for the
 * prompts the action will raise, then starts the action through run(), which waits for its
 * finished signal. The outcome is read from three places: the files on disk, git's own status, and
 * what the hooks recorded in the fixture. Refresh counts add up over a test unless it resets them.
 */
#include <Models/NewFileTemplates.h>
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "ViewModels/MainWindow/WindowGitActions.h"
#include "ViewModels/Tree/FileRowActions.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One activity as the hooks reported it. It is added when the operation starts and completed when
// it ends, so an unset `success` tells an operation that never ended from one that failed.
struct TrackerCall {
    QString description;
    FileRowActions::ActivityType type = FileRowActions::ActivityType::general;
    std::optional<bool> success; ///< unset while running
    QString message;
};

/// A temporary repository with one commit, row actions bound to it, and every hook recorded.
class RowActionsTest : public ::testing::Test {
protected:
    // Commits a.txt, c.txt and src/main.c, so tests have tracked files to rename, revert, delete
    // or clash with. The actions are created last, once the hooks are filled in, because they are
    // handed over in the constructor call.
    RowActionsTest()
    {
        repo.write("a.txt", "a\n");
        repo.write("c.txt", "c\n");
        repo.write("src/main.c", "int main;\n");
        repo.commitAll("initial");
        FileRowActions::Hooks hooks;
        // Builds a Repository at each call and reads `open` at that moment, so a test can take the
        // repository away midway without making new actions.
        hooks.repository = [this]() -> std::optional<Repository> {
            if (!open)
                return std::nullopt;
            Repository r(std::make_shared<GitRunner>(), repo.path());
            // EXPECT and not ASSERT: an ASSERT leaves with a plain return, which does not compile
            // in a lambda that returns a value.
            EXPECT_TRUE(r.open().ok());
            return r;
        };
        hooks.refresh = [this]() { ++refreshes; };
        hooks.setErrorMessage = [this](const QString &text) { errorMessage = text; };
        hooks.revealPlanForSpec = [this](const QString &spec) { revealedSpecs << spec; };
        hooks.startOperation = [this](const QString &description, FileRowActions::ActivityType type) {
            tracker.append({description, type, std::nullopt, {}});
            return QUuid::createUuid();
        };
        // The id is not looked at; the end is booked on the last entry started. This holds as long
        // as a test runs one operation at a time. The emptiness check must come first, since
        // last() on an empty list is not allowed.
        hooks.endOperation = [this](const QUuid &, bool success, const QString &message) {
            ASSERT_FALSE(tracker.isEmpty());
            EXPECT_FALSE(tracker.last().success.has_value()) << "an operation ended twice";
            tracker.last().success = success;
            tracker.last().message = message;
        };
        hooks.selectFileInTree = [this](const QString &plan) { selectedPlans << plan; };
        hooks.selectedFile = [this] { return selected; };
        // With the fake clock in the services, a delay inside an action passes when the test
        // advances the clock, not with real time.
        actions = std::make_unique<FileRowActions>(hooks, services.withClock(clock));
    }

    /// Runs one action and waits (on the event loop) until it has fully ended.
    void run(const std::function<void()> &action)
    {
        // The spy has to exist before the action starts, because an action may finish before it
        // returns. In that case waiting would be wrong: wait() looks for a further signal and
        // would run into its 20 second limit. The last check catches an action that reports its
        // end twice.
        QSignalSpy finished(actions.get(), &FileRowActions::finished);
        action();
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(20000));
        }
        ASSERT_EQ(finished.count(), 1);
    }

    // Describes a row without looking at the disk, so a test can act on a file that does not
    // exist. The caller must say when the path is a folder.
    FileItem item(const QString &rel, bool isDirectory = false) const
    {
        FileItem i;
        i.setUrl(repo.absolutePath(rel));
        i.isDirectory = isDirectory;
        return i;
    }

    QString status(const QString &rel)
    {
        return QString::fromUtf8(repo.git({"status", "--porcelain=v1", "--", rel}).out).left(2);
    }

    // The marker keeps a missing file apart from an empty one; otherwise a test expecting an empty
    // new file would pass when nothing was written.
    QByteArray read(const QString &rel) const
    {
        QFile f(repo.absolutePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    GitRepoFixture repo;
    FakeClock clock;
    ScriptedPrompter prompter;
    TestServices services;
    bool open = true;
    int refreshes = 0;
    QString errorMessage;
    QStringList revealedSpecs;
    QStringList selectedPlans;
    std::optional<QString> selected; ///< the window's selected file
    QList<TrackerCall> tracker;
    // Declared last and so destroyed first, while the clock, the services and the fields that the
    // hooks write to through `this` still exist.
    std::unique_ptr<FileRowActions> actions;
};

} // namespace

TEST_F(RowActionsTest, AddToGitStagesTheRelativePathEvenWhenItLooksLikeAnOption)
{
    // The last two names are also options of "git add". Passed bare, "--all" would stage the whole
    // tree, including the second file written below, which is why that file must still be
    // untracked at the end.
    for (const QString &rel : {QStringLiteral("docs/notes.md"), QStringLiteral("--all"), QStringLiteral("-f")}) {
        SCOPED_TRACE(rel.toStdString());
        // The rounds share one fixture, so the records are cleared for the counts below to speak
        // of this round alone.
        tracker.clear();
        refreshes = 0;
        repo.write(rel, "x\n");
        repo.write("other-untracked", "y\n");
        run([&] { actions->addToGit(item(rel)); });
        ASSERT_EQ(tracker.size(), 1);
        EXPECT_EQ(tracker[0].description, "Adding " + item(rel).name() + " to Git");
        EXPECT_EQ(tracker[0].type, FileRowActions::ActivityType::github);
        EXPECT_EQ(tracker[0].success, true);
        EXPECT_EQ(tracker[0].message, item(rel).name() + " added to Git");
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(status(rel), "A ");
        EXPECT_EQ(status("other-untracked"), "??") << "only the chosen file is staged";
    }
}

TEST_F(RowActionsTest, AddToGitFailureShowsGitsOwnErrorAndDoesNotRefresh)
{
    // Git refuses to add an ignored path unless forced, which gives a real git failure with a
    // predictable word in its text.
    repo.write(".gitignore", "*.log\n");
    repo.write("build.log", "x\n");
    prompter.answerAlert(0);
    run([&] { actions->addToGit(item("build.log")); });
    ASSERT_EQ(tracker.size(), 1);
    EXPECT_EQ(tracker[0].success, false);
    EXPECT_EQ(tracker[0].message, "Failed to add file");
    EXPECT_EQ(refreshes, 0);
    const auto q = prompter.lastQuestion();
    EXPECT_EQ(q.title, "Add to Git Failed");
    EXPECT_TRUE(q.message.startsWith("Could not add file to Git: ")) << q.message.toStdString();
    EXPECT_TRUE(q.message.contains("ignored")) << q.message.toStdString();
    EXPECT_EQ(q.style, Prompter::Style::Critical);

    // The section's variant reports through the tracker only, with git's text unchanged.
    tracker.clear();
    run([&] { actions->addFileToGitFromSection(repo.absolutePath("build.log")); });
    ASSERT_EQ(tracker.size(), 1);
    EXPECT_EQ(tracker[0].description, "Adding file to Git");
    EXPECT_EQ(tracker[0].success, false);
    EXPECT_TRUE(tracker[0].message.contains("ignored"));
    // Git ends its error output with a line break; finding it here shows that the text was not
    // trimmed on the way.
    EXPECT_TRUE(tracker[0].message.endsWith('\n'));

    repo.write("new.txt", "n\n");
    tracker.clear();
    run([&] { actions->addFileToGitFromSection(repo.absolutePath("new.txt")); });
    EXPECT_EQ(tracker[0].success, true);
    EXPECT_EQ(tracker[0].message, "File added to Git");
    EXPECT_EQ(status("new.txt"), "A ");
}

TEST_F(RowActionsTest, ShowInFileManagerSaysWhyWhenNothingCouldShowTheFolder)
{
    // Tests run on the offscreen platform, which opens no folder, and with no file manager on a bus.
    prompter.answerAlert(0);
    actions->showInFileManager(item("a.txt"));
    // Waits for the question itself and not for the finished signal, since the alert may come
    // after the call has returned.
    ASSERT_TRUE(waitUntil([&] { return !prompter.questions().isEmpty(); }));
    const ScriptedPrompter::Question &asked = prompter.questions().last();
    EXPECT_EQ(asked.title, QStringLiteral("Could Not Show in File Manager"));
    EXPECT_TRUE(asked.message.contains(QDir(repo.path()).absolutePath())) << asked.message.toStdString();
}

TEST_F(RowActionsTest, NothingHappensWithoutARepository)
{
    // No answers are queued, as none of these actions should get as far as changing anything. Each
    // must still emit finished, or run() fails, so an early return has to signal its end too.
    open = false;
    repo.write("u.txt", "u\n");
    run([&] { actions->addToGit(item("u.txt")); });
    run([&] { actions->addToGitignore(item("u.txt")); });
    run([&] { actions->revertFile(item("a.txt")); });
    run([&] { actions->createNewSpec(item("src", true)); });
    run([&] { actions->deleteFile(item("a.txt")); });
    EXPECT_TRUE(tracker.isEmpty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(QFileInfo::exists(repo.absolutePath("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath(".gitignore")));
}

TEST_F(RowActionsTest, RenameTrimsAndStagesATrackedRenameAndRefusesClashesAndEscapes)
{
    // A row without an alert title is dropped silently: cancel, the unchanged name, and a name
    // that is blank once trimmed. The others raise an alert, and " c.txt " shows that trimming
    // comes before the check for an existing file.
    const struct {
        const char *typed; // nullptr: Cancel
        const char *alertTitle;
        const char *alertMentions;
    } refused[] = {
        {nullptr, nullptr, nullptr},
        {"a.txt", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {" c.txt ", "Rename Failed", "'c.txt' already exists"},
        {"../outside.txt", "Rename Failed", "/"},
        {"..", "Rename Failed", ".."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.typed ? c.typed : "(cancel)");
        prompter.answerText(c.typed ? std::optional<QString>(c.typed) : std::nullopt);
        if (c.alertTitle)
            prompter.answerAlert(0);
        run([&] { actions->renameFile(item("a.txt")); });
        EXPECT_EQ(prompter.questions().first().title, "Rename File");
        EXPECT_EQ(prompter.questions().first().message, "Enter a new name for 'a.txt':");
        if (c.alertTitle) {
            EXPECT_EQ(prompter.lastQuestion().title, c.alertTitle);
            EXPECT_TRUE(prompter.lastQuestion().message.contains(c.alertMentions))
                << prompter.lastQuestion().message.toStdString();
        }
        EXPECT_EQ(read("a.txt"), "a\n");
        EXPECT_EQ(read("c.txt"), "c\n");
        // "../outside.txt" would land beside the repository folder, so that is where to look for
        // an escaped file.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(repo.path()).dir().filePath("outside.txt")));
        EXPECT_EQ(refreshes, 0);
    }

    prompter.answerText(" b.txt ");
    run([&] { actions->renameFile(item("a.txt")); });
    EXPECT_EQ(read("b.txt"), "a\n");
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("a.txt")));
    // R in the first column and a blank in the second mean that the rename is fully staged, with
    // nothing left over in the working tree.
    EXPECT_TRUE(QString::fromUtf8(repo.git({"status", "--porcelain=v1"}).out).contains("R  a.txt -> b.txt"));
    // Exactly one refresh in the whole test: the refused names above caused none.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RowActionsTest, AFailedRenameSaysGitErrorOnlyWhenGitReportedIt)
{
    // An untracked file gone before the move: the file system refused, not git. A tracked one
    // gone from disk: "git mv" refuses.
    QFile::remove(repo.absolutePath("a.txt"));
    const struct {
        const char *rel;
        const char *prefix;
    } cases[] = {
        {"gone.txt", "Could not rename file: "},
        {"a.txt", "Git error: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        // The new name is free and valid in both cases, so the failure can only come from the
        // missing source file.
        prompter.answerText(QStringLiteral("renamed-%1").arg(c.rel));
        prompter.answerAlert(0);
        run([&] { actions->renameFile(item(c.rel)); });
        EXPECT_EQ(prompter.lastQuestion().title, "Rename Failed");
        EXPECT_TRUE(prompter.lastQuestion().message.startsWith(c.prefix)) << prompter.lastQuestion().message.toStdString();
        EXPECT_TRUE(prompter.lastQuestion().message.contains(c.rel)) << prompter.lastQuestion().message.toStdString();
        EXPECT_EQ(refreshes, 0);
    }
}

TEST_F(RowActionsTest, RevertAsksFirstAndReportsFailureInTheModel)
{
    repo.write("a.txt", "changed\n");
    // The answer picks the button by its label, so this does not depend on the order of the
    // buttons.
    prompter.answerAlert("Cancel");
    run([&] { actions->revertFile(item("a.txt")); });
    EXPECT_EQ(prompter.lastQuestion().title, "Revert Changes");
    EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Warning);
    EXPECT_EQ(read("a.txt"), "changed\n");

    prompter.answerAlert("Revert");
    run([&] { actions->revertFile(item("a.txt")); });
    EXPECT_EQ(read("a.txt"), "a\n");
    EXPECT_EQ(refreshes, 1);

    // A path outside the repository is refused: the model's error, no refresh.
    FileItem outside = item("a.txt");
    // Points the row at the repository's parent folder. The failure is expected through the
    // setErrorMessage hook, so no alert answer is queued for it.
    outside.setUrl(QFileInfo(repo.path()).dir().filePath("elsewhere.txt"));
    run([&] { actions->revertFile(outside); });
    EXPECT_TRUE(errorMessage.startsWith("Failed to revert file: ")) << errorMessage.toStdString();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RowActionsTest, RevertingANewFileAsksAsDeleteDoesThenUnstagesAndRemovesIt)
{
    // One file is staged and one is untracked. Neither has a committed version to go back to, so
    // reverting can only mean removing, and the user gets the delete question.
    repo.write("staged.txt", "s\n");
    repo.git({"add", "--", "staged.txt"});
    repo.write("loose.txt", "l\n");
    repo.git({"mv", "c.txt", "moved.txt"});
    const struct {
        const char *rel;
        const char *comesBack; // the path a revert restores besides, or nullptr
    } cases[] = {{"staged.txt", nullptr}, {"loose.txt", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        errorMessage.clear();
        prompter.answerAlert("Cancel");
        run([&] { actions->revertFile(item(c.rel)); });
        EXPECT_EQ(prompter.lastQuestion().title, "Delete File");
        EXPECT_TRUE(prompter.lastQuestion().message.contains("deletes it")) << prompter.lastQuestion().message.toStdString();
        EXPECT_TRUE(QFileInfo::exists(repo.absolutePath(c.rel)));

        // The counter runs on through both rounds, so the refresh is measured against its value
        // just before the action.
        const int before = refreshes;
        prompter.answerAlert("Delete");
        run([&] { actions->revertFile(item(c.rel)); });
        EXPECT_EQ(errorMessage, "");
        EXPECT_EQ(refreshes, before + 1);
        EXPECT_FALSE(QFileInfo::exists(repo.absolutePath(c.rel)));
        // An empty status needs both steps. With the file removed from disk but left in the index,
        // git would report "AD".
        EXPECT_EQ(status(c.rel), "") << "nothing of it stays staged";
        if (c.comesBack) {
            EXPECT_EQ(read(c.comesBack), "c\n");
            EXPECT_EQ(status(c.comesBack), "");
        }
    }
}

// Reverting the new name of a staged rename undoes the rename: the question says so and names
// the file that comes back, with Cancel the default; nothing is said to be deleted for good.
TEST_F(RowActionsTest, RevertingARenamedFileAsksToUndoTheRenameNamingTheOldFile)
{
    repo.git({"mv", "c.txt", "moved.txt"});
    // Button 0 is Cancel, the first in the list checked below. This first pass must leave the
    // renamed file in place and refresh nothing.
    prompter.answerAlert(0);
    run([&] { actions->revertFile(item("moved.txt")); });
    ASSERT_EQ(prompter.questions().size(), 1);
    const ScriptedPrompter::Question asked = prompter.lastQuestion();
    EXPECT_EQ(asked.title, "Undo Rename");
    EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Undo Rename"}));
    EXPECT_TRUE(asked.message.contains("'moved.txt' was renamed from 'c.txt'")) << asked.message.toStdString();
    EXPECT_TRUE(asked.message.contains("'c.txt' comes back")) << asked.message.toStdString();
    EXPECT_FALSE(asked.message.contains("for good")) << asked.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(repo.absolutePath("moved.txt")));
    EXPECT_EQ(refreshes, 0);

    prompter.answerAlert("Undo Rename");
    run([&] { actions->revertFile(item("moved.txt")); });
    // One question per attempt: the confirmed undo raised no second question and no failure alert.
    EXPECT_EQ(prompter.questions().size(), 2);
    EXPECT_EQ(errorMessage, "");
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("moved.txt")));
    EXPECT_EQ(read("c.txt"), "c\n");
    // The old name matches the last commit in both index and working tree, so no half of the
    // rename is left staged.
    EXPECT_EQ(status("c.txt"), "");
    EXPECT_EQ(status("moved.txt"), "");
    EXPECT_EQ(refreshes, 1);
}

// A rename made in the app takes the window's selection with it: the file, or a file in the
// renamed folder, stays shown under its new name.
TEST_F(RowActionsTest, ARenameMovesTheSelectionToTheNewName)
{
    repo.write("docs/guide.md", "g\n");
    repo.commitAll("docs");
    // The rounds build on each other: b.txt, selected in the third, exists because the first made
    // it. Renaming docs to manual replaces the leading part of the selected path, docs/guide.md
    // becoming manual/guide.md. In the third round the selected file is not the renamed one, so
    // the selection hook must not be called.
    const struct {
        const char *renamed;
        const char *newName;
        const char *selected;
        const char *selectedAfter; // nullptr: the selection is left alone
    } cases[] = {
        {"a.txt", "b.txt", "a.txt", "b.txt"},
        {"docs", "manual", "docs/guide.md", "manual/guide.md"},
        {"c.txt", "d.txt", "b.txt", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renamed);
        selectedPlans.clear();
        selected = repo.absolutePath(c.selected);
        FileItem renamed = item(c.renamed);
        // Read from disk so that the docs row is described as a folder and the others as files.
        renamed.isDirectory = QFileInfo(repo.absolutePath(c.renamed)).isDir();
        prompter.answerText(QString::fromUtf8(c.newName));
        run([&] { actions->renameFile(renamed); });
        EXPECT_TRUE(QFileInfo::exists(repo.absolutePath(c.newName)));
        EXPECT_EQ(selectedPlans, c.selectedAfter ? QStringList{repo.absolutePath(c.selectedAfter)} : QStringList{});
    }
}

TEST_F(RowActionsTest, DeleteSaysWhatWillHappenThenStagesTrackedAndRemovesUntrackedFiles)
{
    // A separate temporary folder, so the link's target is truly outside the repository and its
    // survival can be checked.
    QTemporaryDir outside;
    const QString target = outside.filePath("target.txt");
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("not the repository's\n");
    targetFile.close();
    repo.write("new.txt", "n\n");
    ASSERT_TRUE(QFile::link(target, repo.absolutePath("link.txt")));

    // A tracked file can be brought back, so its deletion is staged and the question must not say
    // "for good". The untracked file and the link are lost, so their question must not promise a
    // restore. Each row checks one wording and the absence of the other.
    const struct {
        const char *rel;
        const char *questionMentions;
        const char *questionNeverMentions;
        const char *statusAfter; // git's code for the path after the delete
    } cases[] = {
        {"a.txt", "staged in Git", "for good", "D "},
        {"new.txt", "removed from disk for good", "can be restored", ""},
        // The link goes, what it points to stays.
        {"link.txt", "removed from disk for good", "can be restored", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        const int refreshesBefore = refreshes;
        prompter.answerAlert("Cancel");
        run([&] { actions->deleteFile(item(c.rel)); });
        EXPECT_EQ(prompter.lastQuestion().title, "Delete File");
        EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Warning);
        EXPECT_TRUE(prompter.lastQuestion().message.contains(c.questionMentions))
            << prompter.lastQuestion().message.toStdString();
        EXPECT_FALSE(prompter.lastQuestion().message.contains(c.questionNeverMentions))
            << prompter.lastQuestion().message.toStdString();
        // Both tests are needed for the link: exists() follows it and reports on the target, while
        // isSymLink() looks at the link itself. A link left behind with its target gone would
        // otherwise count as deleted.
        EXPECT_TRUE(QFileInfo(repo.absolutePath(c.rel)).exists() || QFileInfo(repo.absolutePath(c.rel)).isSymLink());

        prompter.answerAlert("Delete");
        run([&] { actions->deleteFile(item(c.rel)); });
        EXPECT_FALSE(QFileInfo(repo.absolutePath(c.rel)).exists() || QFileInfo(repo.absolutePath(c.rel)).isSymLink());
        EXPECT_EQ(status(c.rel), c.statusAfter);
        EXPECT_EQ(refreshes, refreshesBefore + 1);
    }
    EXPECT_EQ(read("c.txt"), "c\n");
    EXPECT_TRUE(QFileInfo::exists(target));

    // A file reached through a linked folder lies outside the repository: it stays.
    ASSERT_TRUE(QFile::link(outside.path(), repo.absolutePath("linked")));
    // Two answers in the order they are used: confirm the deletion, then dismiss the alert that
    // reports the failure.
    prompter.answerAlert("Delete");
    prompter.answerAlert(0);
    run([&] { actions->deleteFile(item("linked/target.txt")); });
    EXPECT_EQ(prompter.lastQuestion().title, "Delete Failed");
    EXPECT_TRUE(prompter.lastQuestion().message.contains("'linked' is a symbolic link"))
        << prompter.lastQuestion().message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));

    // git refuses a tracked file with local changes: its reason is shown, nothing changes.
    repo.write("c.txt", "changed\n");
    // Staging one change and then writing another makes the index differ from both the last commit
    // and the disk. That is a state "git rm" declines without force, since the staged text would
    // be lost.
    repo.git({"add", "c.txt"});
    repo.write("c.txt", "changed again\n");
    prompter.answerAlert("Delete");
    prompter.answerAlert(0);
    run([&] { actions->deleteFile(item("c.txt")); });
    EXPECT_EQ(prompter.lastQuestion().title, "Delete Failed");
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith("Could not delete file: "));
    EXPECT_EQ(read("c.txt"), "changed again\n");
    // One refresh for each of the three deletions in the table, none for the two that were
    // refused.
    EXPECT_EQ(refreshes, 3);
}

TEST_F(RowActionsTest, GitignoreFromRowSkipsDuplicatesAndFromSectionAppendsAlways)
{
    // The existing line has no line break at its end. The entry must be put on a line of its own,
    // or the result would be the single pattern "*.o/build/".
    repo.write(".gitignore", "*.o");
    repo.write("build/out.bin", "x");
    // The second round finds "/build/" already listed and leaves the file unchanged, yet it still
    // reports success and refreshes, hence two refreshes below. The leading slash ties the entry
    // to the repository root, and the trailing one limits it to folders.
    for (int round = 0; round < 2; ++round) {
        run([&] { actions->addToGitignore(item("build", true)); });
        EXPECT_EQ(read(".gitignore"), "*.o\n/build/\n") << "round " << round;
        EXPECT_EQ(tracker.last().description, "Adding build to .gitignore");
        EXPECT_EQ(tracker.last().success, true);
        EXPECT_EQ(tracker.last().message, "build added to .gitignore");
    }
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(status("build/out.bin").isEmpty()) << "the entry really ignores the folder";

    // The "#" starts a comment in .gitignore only at the beginning of a line. The section writes
    // the path relative to the repository, so here it stands after "docs/" and needs no escape.
    repo.write("docs/#draft.md", "d");
    for (int round = 0; round < 2; ++round)
        run([&] { actions->addToGitignoreFromSection(repo.absolutePath("docs/#draft.md")); });
    // Unlike the row action, the section does not look for an existing entry: two calls leave the
    // same line twice.
    EXPECT_EQ(read(".gitignore"), "*.o\n/build/\ndocs/#draft.md\ndocs/#draft.md\n");
    EXPECT_EQ(tracker.last().description, "Adding to .gitignore");
    EXPECT_EQ(tracker.last().message, "Added to .gitignore");
    EXPECT_TRUE(status("docs/#draft.md").isEmpty());
}

TEST_F(RowActionsTest, GitignoreFailureIsReportedWithoutRefresh)
{
    // A folder cannot be opened for writing as a file, so the update fails without the test having
    // to change permissions.
    QDir(repo.path()).mkdir(".gitignore"); // a folder where the file should be
    repo.write("x.txt", "x");
    prompter.answerAlert(0);
    run([&] { actions->addToGitignore(item("x.txt")); });
    EXPECT_EQ(tracker.last().success, false);
    EXPECT_EQ(tracker.last().message, "Failed to update .gitignore");
    EXPECT_EQ(prompter.lastQuestion().title, "Update .gitignore Failed");
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith("Could not update .gitignore: "));

    run([&] { actions->addToGitignoreFromSection(repo.absolutePath("x.txt")); });
    EXPECT_EQ(tracker.last().success, false);
    EXPECT_TRUE(tracker.last().message.startsWith("Failed to add to .gitignore: "));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(RowActionsTest, NewFileWritesTheTemplateStagesItAndRefusesClashesAndEscapes)
{
    // Fixes the time so that the files can be compared byte for byte. The expected date goes
    // through the same dateText() as the templates, so its format is not checked here.
    clock.setNow(QDateTime(QDate(2025, 3, 4), QTime(8, 9, 10)));
    const QString date = NewFileTemplates::dateText(clock.now());
    // `type` selects the template, and completedName() adds that template's extension when the
    // name has none: "main" with type 1 becomes main.swift, while notes.txt with type 5 keeps its
    // own. The JSON text carries the name without its extension; the notes heading shows the full
    // file name.
    const struct {
        const char *name;
        int type;
        const char *fileName;
        QByteArray bytes;
    } cases[] = {
        {"main", 1, "main.swift",
         "//\n//  main.swift\n//  Created on " + date.toUtf8() + "\n//\n\nimport Foundation\n"},
        {"Makefile", 0, "Makefile", ""},
        {"config", 6, "config.json", "{\n  \"name\": \"config\",\n  \"created\": \"" + date.toUtf8() + "\"\n}"},
        {"notes.txt", 5, "notes.txt", "# notes.txt\n\nCreated on " + date.toUtf8() + "\n\n## Overview\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run([&] { actions->performCreateFile(item("src", true), NewFileTemplates::completedName(c.name, c.type),
                                             c.type); });
        EXPECT_EQ(read(QStringLiteral("src/") + c.fileName), c.bytes);
        EXPECT_EQ(status(QStringLiteral("src/") + c.fileName), "A ");
    }
    EXPECT_EQ(refreshes, 4);

    // Through the prompt: the plain prompter keeps the first type ("Empty File").
    prompter.answerText("  empty.cfg ");
    run([&] { actions->createNewFile(item("src", true)); });
    EXPECT_EQ(prompter.lastQuestion().title, "Create New File");
    EXPECT_EQ(read("src/empty.cfg"), "");

    // These names go straight to performCreateFile(), past the prompt, so the checks for a clash
    // and for leaving the folder must hold there as well.
    const struct {
        const char *name;
        const char *title;
    } refused[] = {{"main.c", "File Already Exists"}, {"../escape.txt", "Create File Failed"}, {"..", "Create File Failed"}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        prompter.answerAlert(0);
        run([&] { actions->performCreateFile(item("src", true), c.name, 5); });
        EXPECT_EQ(prompter.lastQuestion().title, c.title);
    }
    EXPECT_EQ(read("src/main.c"), "int main;\n");
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("escape.txt")));
    // Four files from the table and one through the prompt; the refused names added no refresh.
    EXPECT_EQ(refreshes, 5);
}

TEST_F(RowActionsTest, NewFolderIsCreatedWithoutGitAndRefusedWhenTakenOrEscaping)
{
    prompter.answerText(" assets ");
    run([&] { actions->createNewFolder(item("src", true)); });
    EXPECT_TRUE(QFileInfo(repo.absolutePath("src/assets")).isDir());
    EXPECT_EQ(refreshes, 1);

    // The first name is the folder created above and the second a file, so any existing entry
    // blocks the name. The other two contain a separator: one would leave src, the other would
    // create nested folders.
    for (const char *name : {"assets", "main.c", "../up", "a/b"}) {
        SCOPED_TRACE(name);
        prompter.answerText(name);
        prompter.answerAlert(0);
        run([&] { actions->createNewFolder(item("src", true)); });
        EXPECT_EQ(prompter.lastQuestion().title, "Create Folder Failed");
    }
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("up")));
    // Not even the first part of "a/b" may be created before the name is refused.
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("src/a")));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RowActionsTest, NamePromptsShowAnExampleNameInTheEmptyField)
{
    // The branch prompt belongs to the window's git actions, not to the row actions, so it needs
    // an object of its own on the same services.
    RepositoryViewModel repository(std::make_shared<GitRunner>(), TestServices::processLog(), services.prefs(), clock);
    WindowGitActions git(repository, services.withClock(clock));
    const struct {
        const char *title;
        const char *placeholder;
        // Hides how each prompt is started: the three row actions go through run() and wait for
        // finished, while the branch dialog is called directly.
        std::function<void()> ask;
    } prompts[] = {
        {"Create New Spec", "task-list-name", [&] { run([&] { actions->createNewSpec(item("specs", true)); }); }},
        {"Create New File", "filename.ext", [&] { run([&] { actions->createNewFile(item("src", true)); }); }},
        {"Create New Folder", "folder-name", [&] { run([&] { actions->createNewFolder(item("src", true)); }); }},
        {"Create New Branch", "branch-name", [&] { git.showCreateBranchDialog(); }},
    };
    for (const auto &prompt : prompts) {
        SCOPED_TRACE(prompt.title);
        // No text means that the prompt is cancelled, so the same loop also shows that cancelling
        // leaves no file or folder behind.
        prompter.answerText(std::nullopt);
        prompt.ask();
        const ScriptedPrompter::Question asked = prompter.lastQuestion();
        EXPECT_EQ(asked.kind, ScriptedPrompter::Kind::TextInput);
        EXPECT_EQ(asked.title, prompt.title);
        EXPECT_EQ(asked.placeholder, prompt.placeholder);
        // An example only: the field itself starts empty, and a cancelled prompt creates nothing.
        EXPECT_EQ(asked.initialText, "");
    }
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("src/filename.ext")));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("src/folder-name")));
}

TEST_F(RowActionsTest, NewSpecOnAFolderRowAsksForANameAndWritesAStagedSpec)
{
    // Too short (four characters as the user sees them: "e" and a combining accent are one).
    prompter.answerText(QStringLiteral("  ab\u0065\u0301  "));
    prompter.answerAlert(0);
    // Trimmed, the name is four UTF-16 units (a, b, e, accent) but three visible characters. A
    // check on QString's size would let it through.
    run([&] { actions->createNewSpec(item("src", true)); });
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Invalid Spec Name"));
    EXPECT_EQ(prompter.lastQuestion().message, QStringLiteral("Spec name must be at least 4 characters long."));
    // The refusal comes before anything is written; not even the spec folder has been created.
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath("specs")));

    // The spec goes into the repository's spec folder, whichever folder row was used, staged.
    prompter.answerText(QStringLiteral(" login page "));
    run([&] { actions->createNewSpec(item("src", true)); });
    const QStringList specs = QDir(repo.absolutePath("specs")).entryList(QDir::Files);
    // The folder did not exist before this call, so its single entry is the new spec and can be
    // taken with first().
    ASSERT_EQ(specs.size(), 1);
    // The typed " login page " is trimmed and its inner space becomes a hyphen. Just the end is
    // compared, as the name has a leading part that the test does not fix.
    EXPECT_TRUE(specs.first().endsWith(QStringLiteral("-user-spec-login-page.md"))) << specs.first().toStdString();
    EXPECT_TRUE(repo.git({"diff", "--cached", "--name-only"}).out.contains("specs/" + specs.first().toUtf8()));
    EXPECT_EQ(refreshes, 1);

    // A cancelled prompt, or no repository: nothing.
    prompter.answerText(std::nullopt);
    run([&] { actions->createNewSpec(item("specs", true)); });
    open = false;
    // Compares the number of questions before and after: without a repository the action must stop
    // before it asks for a name, not after.
    const qsizetype asked = prompter.questions().size();
    run([&] { actions->createNewSpec(item("specs", true)); });
    EXPECT_EQ(prompter.questions().size(), asked);
    EXPECT_EQ(QDir(repo.absolutePath("specs")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RowActionsTest, RevealPlanSelectsThePlanHalfASecondLaterOrSaysThereIsNone)
{
    // The plan's path is derived from the spec's: user-spec-login.md gives claude-plan-login.md in
    // the .plans folder beside the spec. Both must exist here, as the second half of the test
    // covers a spec without a plan.
    repo.write("specs/user-spec-login.md", "# spec");
    repo.write("specs/.plans/claude-plan-login.md", "# plan");
    EXPECT_EQ(FileRowActions::planPathForSpec(repo.absolutePath("specs/user-spec-login.md")),
              repo.absolutePath("specs/.plans/claude-plan-login.md"));

    // Not started through run(), which would wait for finished in real time while the delay stands
    // still on the fake clock. The spy is set up by hand and the test moves the clock itself.
    QSignalSpy finished(actions.get(), &FileRowActions::finished);
    actions->revealPlan(item("specs/user-spec-login.md"));
    // The spec is revealed at once; the plan's selection follows after 500 ms. At 499 ms nothing
    // is selected, and one more millisecond brings both the selection and the finished signal.
    EXPECT_EQ(revealedSpecs, QStringList{repo.absolutePath("specs/user-spec-login.md")});
    clock.advance(499);
    EXPECT_TRUE(selectedPlans.isEmpty());
    clock.advance(1);
    EXPECT_EQ(selectedPlans, QStringList{repo.absolutePath("specs/.plans/claude-plan-login.md")});
    EXPECT_EQ(finished.count(), 1);

    repo.write("specs/user-spec-other.md", "# spec");
    prompter.answerAlert(0);
    // Without a plan the action ends with no clock movement, so run() can be used again. The
    // reveal hook is still called first, which makes the second entry counted below.
    run([&] { actions->revealPlan(item("specs/user-spec-other.md")); });
    EXPECT_EQ(prompter.lastQuestion().title, "Plan Not Found");
    EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Informational);
    EXPECT_EQ(revealedSpecs.size(), 2);
}

TEST_F(RowActionsTest, RefreshFolderRefreshesTheRepositoryAndReportsTheFolder)
{
    // A file row is ignored but still finishes. The single refresh counted at the end belongs to
    // the folder row, so this call may not add one.
    run([&] { actions->refreshFolder(item("a.txt")); });
    EXPECT_TRUE(tracker.isEmpty());
    run([&] { actions->refreshFolder(item("src", true)); });
    ASSERT_EQ(tracker.size(), 1);
    EXPECT_EQ(tracker[0].description, "Refreshing src");
    EXPECT_EQ(tracker[0].message, "src refreshed");
    EXPECT_EQ(refreshes, 1);
}
