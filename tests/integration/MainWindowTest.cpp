// One or two main windows (their view models) on real temporary repositories.
#include "ViewModels/MainWindow/StatusBarPresenter.h"
#include <WindowManagement/AppState.h>
#include <Services/APIKeyState.h>
#include <Services/AppServices.h>
#include <Services/CommitMessageGenerator.h>
#include <Services/DictationBackend.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/Detail/NewFolderListing.h"
#include "ViewModels/MainWindow/ProgramConsentQuestion.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"

#include <Platform/Background.h>
#include <support/FakeClock.h>
#include <support/GitRepoFixture.h>
#include <support/ReadNotingSecretStore.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>

#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QDir>
#include <atomic>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

/// Dictation that works: the test ends it with a transcript.
class FakeDictation final : public DictationBackend {
public:
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    void startDictation() override { setDictating(true); }
    void stopDictation() override { setDictating(false); }
    void finish(const QString &text)
    {
        setDictationText(text);
        setDictating(false);
    }
};

class MainWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        services = std::make_unique<TestServices>(*prefs);
        appState = std::make_unique<AppState>(*prefs);
        repo = makeRepo(fixture);
    }

    void TearDown() override
    {
        windows.clear();
        services.reset();
        // A branch read or a diff a test moved past may still run: it ends before the fixture's
        // repository goes, and before the process does.
        Background::finish();
    }

    static QString makeRepo(GitRepoFixture &f)
    {
        f.write("a.txt", "a\n");
        f.write("b.txt", "b\n");
        f.commitAll("initial");
        return f.path();
    }

    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static QString git(const QString &path, const QStringList &args)
    {
        // Stands in for the user's terminal, whose remote here is a folder.
        GitRunner::Options options;
        options.extraTransports = {QStringLiteral("file")};
        const GitResult r = GitRunner().run(path, args, options);
        EXPECT_TRUE(r.ok()) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }

    MainWindowViewModel &newWindow()
    {
        windows.push_back(std::make_unique<MainWindowViewModel>(*appState, *services));
        windows.back()->setClock(&clock);
        return *windows.back();
    }

    /// The alerts asked so far, in order.
    QList<ScriptedPrompter::Question> alerts() const
    {
        QList<ScriptedPrompter::Question> out;
        for (const ScriptedPrompter::Question &q : prompter.questions())
            // The question about a remote that is a folder here is not one of the outcomes.
            if (q.kind == ScriptedPrompter::Kind::Alert && q.title != ProgramConsentQuestion::title())
                out.append(q);
        return out;
    }

    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }

    void load(MainWindowViewModel &w, const QString &path)
    {
        w.repositoryViewModel().loadRepository(path);
        ASSERT_TRUE(waitFor([&] { return w.repositoryPath() == path && !w.repositoryViewModel().fileTree().isEmpty(); }));
    }

    QTemporaryDir dir;
    GitRepoFixture fixture;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestServices> services;
    ScriptedPrompter prompter;
    FakeClock clock;
    std::unique_ptr<AppState> appState;
    std::vector<std::unique_ptr<MainWindowViewModel>> windows;
    QString repo;
};

} // namespace

TEST_F(MainWindows, BroadcastNotificationsActInEveryWindow)
{
    MainWindowViewModel &one = newWindow();
    MainWindowViewModel &two = newWindow();
    EXPECT_NE(one.windowID(), two.windowID());
    NotificationCenter &center = TestServices::processNotifications();

    center.post("toggleDiffView");
    EXPECT_TRUE(one.showDiffView());
    EXPECT_TRUE(two.showDiffView());
    center.post("cloneRepository");
    EXPECT_TRUE(one.showingCloneDialog() && two.showingCloneDialog());
    center.post("showTerminal");
    EXPECT_TRUE(one.showTerminal() && two.showTerminal());

    // Anything but a local folder URL is ignored; a URL loads in both windows, whatever windowID says.
    center.post("repositorySelected", QString("not a url"));
    center.post("repositorySelected", QUrl("https://example.com/repo"));
    center.post("repositorySelected", QUrl::fromLocalFile(repo), {{"windowID", one.windowID()}});
    ASSERT_TRUE(waitFor([&] { return one.repositoryPath() == repo && two.repositoryPath() == repo; }));

    write(repo + "/a.txt", "changed\n");
    center.post("refreshRepository");
    ASSERT_TRUE(waitFor([&] { return one.getModifiedFiles() == QStringList{repo + "/a.txt"} &&
                                     two.getModifiedFiles() == QStringList{repo + "/a.txt"}; }));
}

TEST_F(MainWindows, OpenRepositoryClosesFirstThenPostsAndCancelDoesNothing)
{
    MainWindowViewModel &one = newWindow();
    MainWindowViewModel &two = newWindow();
    QStringList posted;
    QVariantMap closedInfo;
    QObject guard;
    QObject::connect(&TestServices::processNotifications(), &NotificationCenter::posted, &guard, [&](const Notification &n) {
        posted.append(n.name);
        if (n.name == "repositoryClosed")
            closedInfo = n.userInfo;
    });

    prompter.answerFolder(std::nullopt);
    one.openRepository();
    EXPECT_TRUE(posted.isEmpty());

    prompter.answerFolder(repo);
    one.openRepository();
    EXPECT_EQ(posted, QStringList{"repositorySelected"});   // nothing open yet: no close
    ASSERT_TRUE(waitFor([&] { return one.repositoryPath() == repo && two.repositoryPath() == repo; }));

    one.setSelectedFile(repo + "/a.txt");
    one.setShowDiffView(true);
    GitRepoFixture otherFixture;
    const QString other = makeRepo(otherFixture);
    posted.clear();
    prompter.answerFolder(other);
    one.openRepository();
    EXPECT_EQ(posted, (QStringList{"repositoryClosed", "repositorySelected"}));
    EXPECT_EQ(closedInfo.value("windowID").value<QUuid>(), one.windowID());
    EXPECT_EQ(one.selectedFile(), std::nullopt);
    EXPECT_FALSE(one.showDiffView());
    ASSERT_TRUE(waitFor([&] { return one.repositoryPath() == other && two.repositoryPath() == other; }));

    // Each opened folder goes first in the repository menu's recent list, once.
    ASSERT_TRUE(waitFor([&] { return prefs->value("recentRepositories").toStringList().value(0) == other; }));
    EXPECT_EQ(prefs->value("recentRepositories").toStringList(), (QStringList{other, repo}));
}

TEST_F(MainWindows, CommitStagesTheCheckedFilesAndClosesOnlyOnSuccess)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    write(repo + "/a.txt", "a changed\n");
    write(repo + "/b.txt", "b changed\n");

    w.beginCommit();
    EXPECT_TRUE(w.showingCommitDialog());
    w.setCommitMessage("Change a");
    int finished = 0;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { ++finished; });
    w.performCommit({repo + "/a.txt"});
    EXPECT_TRUE(w.isCommitting());
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_FALSE(w.showingCommitDialog());
    EXPECT_TRUE(w.commitMessage().isEmpty());
    EXPECT_EQ(git(repo, {"show", "--name-only", "--format=", "HEAD"}), "a.txt");
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_EQ(TestServices::processActivity().lastCompletedMessage(), QString("Commit successful"));

    // Nothing staged: the alert carries git's text; the dialog and the message stay.
    w.beginCommit();
    w.setCommitMessage("Again");
    prompter.answerAlert(0);
    w.performCommit({});
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Commit Failed");
    EXPECT_EQ(alerts()[0].style, Prompter::Style::Critical);
    EXPECT_TRUE(alerts()[0].message.contains("no changes added to commit")) << alerts()[0].message.toStdString();
    EXPECT_TRUE(w.showingCommitDialog());
    EXPECT_EQ(w.commitMessage(), "Again");
}

// What a commit took leaves the selection: a file the agent edits again after the commit comes
// back unticked, and the ticked file the commit left out stays ticked.
TEST_F(MainWindows, ACommittedFileChangedAgainComesBackUnticked)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    for (const char *name : {"/a.txt", "/b.txt", "/c.txt"})
        write(repo + name, "changed\n");
    git(repo, {"add", "--", "c.txt"});
    RepositoryViewModel &r = w.repositoryViewModel();
    r.refresh();
    ASSERT_TRUE(waitFor([&] { return r.getModifiedFiles().size() == 3; }));
    r.selectAllModifiedFiles();
    const QStringList files = r.getModifiedFiles();
    ASSERT_EQ(r.selectedFilesForCommit().size(), 3);

    w.setCommitMessage("Take a and b");
    int finished = 0;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { ++finished; });
    w.performCommit({files.at(0), files.at(1)});
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(r.selectedFilesForCommit(), QSet<QString>{files.at(2)});

    write(files.at(0), "changed again\n");
    r.refresh();
    ASSERT_TRUE(waitFor([&] { return r.getModifiedFiles().contains(files.at(0)); }));
    EXPECT_FALSE(r.selectedFilesForCommit().contains(files.at(0)));
    EXPECT_EQ(r.selectedFilesForCommit(), QSet<QString>{files.at(2)});

}

TEST_F(MainWindows, PushAndFetchFailuresReachTheAlertAndTheTracker)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    git(repo, {"remote", "add", "origin", dir.filePath("missing.git")});

    // Cancel on that question is a choice, not a failure: nothing runs and no alert follows.
    prompter.answerAlert("Cancel");
    w.pushChanges();
    ASSERT_TRUE(waitFor([&] { return !w.isPushing(); }));
    EXPECT_TRUE(alerts().isEmpty());
    ASSERT_EQ(prompter.questions().size(), 1);
    EXPECT_EQ(prompter.questions().first().title, ProgramConsentQuestion::title());

    // A remote that is a folder here is asked about first (its hooks would run).
    prompter.answerAlert("Allow");
    prompter.answerAlert(0);
    w.pushChanges();
    EXPECT_TRUE(w.isPushing());
    EXPECT_FALSE(w.sidebarState().pushEnabled);
    ASSERT_TRUE(waitFor([&] { return !w.isPushing(); }));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Push Failed");
    EXPECT_FALSE(alerts()[0].message.isEmpty());

    prompter.answerAlert(0);
    w.performGitUpdate();
    EXPECT_FALSE(w.sidebarState().updateEnabled);
    ASSERT_TRUE(waitFor([&] { return !w.isUpdating(); }));
    ASSERT_EQ(alerts().size(), 2);
    EXPECT_EQ(alerts()[1].title, "Update Failed");
    EXPECT_TRUE(alerts()[1].message.contains("missing.git"));
    EXPECT_EQ(TestServices::processActivity().lastOperationStatus(), NetworkActivityTracker::OperationStatus::error);
    EXPECT_EQ(TestServices::processActivity().lastCompletedMessage(), QString("Update failed"));
}

TEST_F(MainWindows, AFetchSaysTheBranchIsBehindAndARejectedPushSaysWhyInOurWords)
{
    const QString bare = dir.filePath("remote.git");
    git(repo, {"init", "-q", "--bare", bare});
    git(repo, {"remote", "add", "origin", bare});
    git(repo, {"push", "-q", "-u", "origin", "main"});
    // Another clone pushes a commit this one lacks.
    const QString other = dir.filePath("other");
    git(dir.path(), {"clone", "-q", "-b", "main", bare, other});
    git(other, {"-c", "user.name=O", "-c", "user.email=o@example.com", "commit", "-q", "--allow-empty", "-m", "theirs"});
    git(other, {"push", "-q", "origin", "HEAD"});

    MainWindowViewModel &w = newWindow();
    load(w, repo);
    RepositoryViewModel &r = w.repositoryViewModel();
    ASSERT_TRUE(waitFor([&] { return r.upstreamState().has_value(); }));
    EXPECT_EQ(r.upstreamState()->behind, 0);

    // The remote is a folder here, whose hooks would run: the user allows it once.
    prompter.answerAlert("Allow");
    w.performGitUpdate();
    ASSERT_TRUE(waitFor([&] { return !w.isUpdating() && r.upstreamState() && r.upstreamState()->behind == 1; }));
    const QString said = TestServices::processActivity().lastCompletedMessage().value_or(QString());
    EXPECT_EQ(said, StatusBarPresenter::fetchedText(UpstreamState{"main", "origin/main", 0, 1}));
    EXPECT_EQ(r.gitNotice(), said);
    EXPECT_TRUE(alerts().isEmpty());

    // Once the branch stands elsewhere (a commit of its own), what the fetch said goes.
    git(repo, {"commit", "-q", "--allow-empty", "-m", "mine"});
    r.refresh();
    ASSERT_TRUE(waitFor([&] { return r.upstreamState() && r.upstreamState()->ahead == 1; }));
    EXPECT_EQ(r.gitNotice(), "");
    prompter.answerAlert(0);
    w.pushChanges();
    ASSERT_TRUE(waitFor([&] { return !w.isPushing(); }));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Push Failed");
    EXPECT_EQ(alerts()[0].message, RepositoryActions::rejectedPushText("main"));
}

TEST_F(MainWindows, ANewFolderIsOneRowWhosePageLeadsToTheDiffOfEachFileInside)
{
    QDir().mkpath(repo + "/agent/deep/er");
    write(repo + "/agent/deep/er/agent.c", "int main;\n");
    write(repo + "/agent/notes.txt", "n\n");
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    RepositoryViewModel &r = w.repositoryViewModel();
    r.setShowModifiedOnly(true);
    const QString folder = repo + "/agent";
    FileItem row;
    for (const FileItem &item : r.changedFiles())
        if (item.url() == folder)
            row = item;
    ASSERT_EQ(row.url(), folder) << "git lists the new folder as one entry";
    EXPECT_TRUE(isNewFolderEntry(row));

    for (const bool diff : {false, true}) {
        w.setShowDiffView(diff);
        w.setSelectedFile(folder);
        EXPECT_EQ(w.detailKind(), DetailContentKind::newFolder) << "no editor opens a folder";
        const std::shared_ptr<NewFolderListing> listing = w.detail().folderListing();
        ASSERT_TRUE(listing);
        ASSERT_TRUE(waitFor([&] { return !listing->isLoading(); }));
        EXPECT_EQ(listing->files(), (QStringList{folder + "/deep/er/agent.c", folder + "/notes.txt"}));
        w.setSelectedFile(listing->files().first());
        EXPECT_EQ(w.detailKind(), diff ? DetailContentKind::diff : DetailContentKind::code);
        w.setSelectedFile(std::nullopt);
    }
}

// The tree, the summary, the counter and the steps read one list of changes, whichever view
// the sidebar shows: a new folder is one entry, as git names it, and a file inside it stands at
// that entry's place.
TEST_F(MainWindows, ModifiedFileNavigationStepsThroughTheOneListOfChangesInEveryView)
{
    write(repo + "/a.txt", "a changed\n");
    QFile::remove(repo + "/b.txt");
    write(repo + "/n.txt", "untracked\n");
    write(repo + "/s.txt", "staged\n");
    git(repo, {"add", "--", "s.txt"});
    QDir().mkpath(repo + "/new/b/c/d");
    write(repo + "/new/b/c/d/deep.txt", "deep\n");
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    RepositoryViewModel &r = w.repositoryViewModel();
    const QString a = repo + "/a.txt", b = repo + "/b.txt", n = repo + "/n.txt", s = repo + "/s.txt";
    const QString folder = repo + "/new", deep = repo + "/new/b/c/d/deep.txt";
    const QStringList changes{a, b, s, n, folder}; // untracked last, as the Changes view groups them
    w.setSelectedFile(s);
    w.setShowDiffView(true);
    const std::optional<FileChangeSummary> summary = r.fileChangeSummary();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->untrackedFiles, (QStringList{n, folder})) << "the summary counts the same entries";

    for (const bool changesView : {false, true, false}) {
        SCOPED_TRACE(changesView ? "Changes" : "All Files");
        r.setShowModifiedOnly(changesView);
        EXPECT_EQ(w.getModifiedFiles(), changes);
        EXPECT_EQ(w.navigation().modifiedFiles(), changes);
        w.setSelectedFile(n);
        EXPECT_EQ(w.navigation().counterText(), "4/5");
        w.nextFile();
        EXPECT_EQ(w.selectedFile(), folder) << "the new folder is a step of its own";
        w.setSelectedFile(deep);
        EXPECT_EQ(w.navigation().counterText(), "5/5") << "a file in the new folder stands at the folder";
        EXPECT_TRUE(w.canNavigateToPrevious());
        w.previousFile();
        EXPECT_EQ(w.selectedFile(), n);
        w.setSelectedFile(a);
        w.nextFile();
        EXPECT_EQ(w.selectedFile(), b) << "the deleted file is reached";
    }

    // A refresh that finds other changes shows them in the counter at once.
    w.setSelectedFile(a);
    write(repo + "/b.txt", "b again\n");
    QSignalSpy refreshed(&r.loader(), &RepositoryLoader::refreshFinished);
    r.refresh();
    ASSERT_TRUE(refreshed.wait(20000));
    EXPECT_EQ(w.navigation().modifiedFiles(), changes);
    EXPECT_EQ(w.navigation().counterText(), "1/5");

    // After a commit the files it took are gone from the steps.
    int finished = 0;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { ++finished; });
    w.setCommitMessage("Take a and s");
    w.performCommit({a, s});
    ASSERT_TRUE(waitFor([&] { return finished == 1 && w.navigation().modifiedFiles() == QStringList{b, n, folder}; }));
    EXPECT_EQ(w.sidebarState().previousEnabled, false);
}

TEST_F(MainWindows, APushThatSucceededLeavesTheBranchLevelWithItsUpstreamAtOnce)
{
    const QString bare = dir.filePath("remote.git");
    git(repo, {"init", "-q", "--bare", bare});
    git(repo, {"remote", "add", "origin", bare});
    git(repo, {"push", "-q", "-u", "origin", "main"});
    git(repo, {"commit", "-q", "--allow-empty", "-m", "to push"});
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    RepositoryViewModel &r = w.repositoryViewModel();
    ASSERT_TRUE(waitFor([&] { return r.upstreamState() == UpstreamState{"main", "origin/main", 1, 0}; }));

    // The remote is a folder here, whose hooks would run: the user allows it.
    prompter.answerAlert("Allow");
    w.pushChanges();
    ASSERT_TRUE(waitFor([&] { return !w.isPushing(); }));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(waitFor([&] { return r.upstreamState() == UpstreamState{"main", "origin/main", 0, 0}; }))
        << "without a fetch or a refresh";
}

// The window asks its detail pane's model what a selection shows, and the editor's document
// follows that one answer: for every selection, "Show Diff" and deletion the window, the pane
// and the document agree, and a diff is loaded exactly while one is shown.
TEST_F(MainWindows, TheDetailKindIsDecidedOnceAndTheDocumentFollowsIt)
{
    fixture.write("notes.md", "# Notes\n");
    fixture.write("logo.png", "png");
    fixture.write("gone.txt", "gone\n");
    fixture.commitAll("more");
    ASSERT_TRUE(QFile::remove(repo + "/gone.txt"));
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    ASSERT_TRUE(waitFor([&] {
        const auto summary = w.repositoryViewModel().fileChangeSummary();
        return summary && summary->deletedFiles.contains(repo + "/gone.txt");
    }));
    using K = DetailContentKind;
    struct Row {
        const char *file; // nullptr: nothing selected
        bool showDiff;
        K expected;
    };
    const Row rows[] = {
        {"a.txt", false, K::code},      {"notes.md", false, K::markdown}, {"logo.png", false, K::image},
        {"gone.txt", false, K::deleted}, {"gone.txt", true, K::diff},      {"notes.md", true, K::diff},
        {nullptr, true, K::emptyState},  {"a.txt", true, K::diff},         {"a.txt", false, K::code},
        {nullptr, false, K::emptyState}, {"notes.md", false, K::markdown},
    };
    for (const Row &row : rows) {
        const std::optional<QString> file = row.file ? std::optional<QString>(repo + "/" + row.file) : std::nullopt;
        SCOPED_TRACE(std::string(row.file ? row.file : "(none)") + (row.showDiff ? " with diff" : ""));
        w.setSelectedFile(file);
        w.setShowDiffView(row.showDiff);
        const bool edited = row.expected == K::code || row.expected == K::markdown;
        EXPECT_EQ(w.detailKind(), row.expected);
        EXPECT_EQ(w.detail().kind(), row.expected);
        EXPECT_EQ(w.detail().selectedFile(), file.value_or(QString()));
        EXPECT_EQ(w.document().path(), edited ? *file : QString());
        EXPECT_EQ(w.menuFacts().hasEditedFile, edited);
        EXPECT_EQ(w.detail().diff() != nullptr, row.expected == K::diff);
    }
    EXPECT_TRUE(alerts().isEmpty());
}

// A chosen row carries what the tree knows of it: the pane shows that, without a second look at
// the disk or the list of changes (which may say otherwise until the next refresh).
TEST_F(MainWindows, AChosenRowIsShownAsTheRowSaysWithoutLookingAgain)
{
    fixture.write("notes.md", "# Notes\n");
    fixture.commitAll("more");
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    auto row = [&](const char *name, std::optional<FileStatus> status, bool folder) {
        FileItem item;
        item.setUrl(repo + "/" + name);
        item.isDirectory = folder;
        item.fileStatus = status;
        if (folder)
            item.children = QList<FileItem>();
        return item;
    };
    using K = DetailContentKind;
    const struct {
        const char *name;
        FileItem row;
        K expected;
    } cases[] = {
        // On the disk, but the row was read as deleted: a look at the disk would open an editor.
        {"deleted by its row", row("notes.md", FileStatus::deleted, false), K::deleted},
        // Gone from the disk since the last read: a look at the disk would say gone.
        {"there by its row", row("never-written.txt", FileStatus::untracked, false), K::code},
        // Not among the changes the snapshot holds: a scan of them would find no new folder.
        {"a new folder by its row", row("fresh", FileStatus::untracked, true), K::newFolder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.setSelectedFile(std::nullopt);
        w.selectRow(c.row);
        EXPECT_EQ(w.selectedFile(), c.row.url());
        EXPECT_EQ(w.detailKind(), c.expected);
    }
}

// A deleted file is no file to edit: its selection opens no editor (nothing to save, export or
// show as an error), and the pane follows when the file goes away or comes back.
TEST_F(MainWindows, ADeletedFileOpensNoEditorAndFollowsTheStatus)
{
    fixture.write("notes.md", "# Notes\n");
    fixture.commitAll("notes");
    ASSERT_TRUE(QFile::remove(repo + "/notes.md"));
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    const QString notes = repo + "/notes.md";
    ASSERT_TRUE(waitFor([&] {
        const auto summary = w.repositoryViewModel().fileChangeSummary();
        return summary && summary->deletedFiles.contains(notes);
    }));
    int shown = 0;
    QObject::connect(&w, &MainWindowViewModel::selectionChanged, &w, [&] { ++shown; });

    w.setSelectedFile(notes);
    EXPECT_EQ(w.detailKind(), DetailContentKind::deleted);
    EXPECT_TRUE(w.document().path().isEmpty()) << w.document().path().toStdString();
    EXPECT_FALSE(w.menuFacts().hasEditedFile);
    w.setShowDiffView(true);
    EXPECT_EQ(w.detailKind(), DetailContentKind::diff);
    w.setShowDiffView(false);
    EXPECT_EQ(w.detailKind(), DetailContentKind::deleted);

    // Restored: the editor opens it, without a new click.
    git(repo, {"checkout", "--", "notes.md"});
    const int before = shown;
    w.repositoryViewModel().refresh();
    ASSERT_TRUE(waitFor([&] { return w.detailKind() == DetailContentKind::markdown; }));
    EXPECT_GT(shown, before);
    EXPECT_EQ(w.document().path(), notes);

    // Deleted again while shown, with nothing typed: the editor leaves the missing file.
    ASSERT_TRUE(QFile::remove(notes));
    w.repositoryViewModel().refresh();
    ASSERT_TRUE(waitFor([&] { return w.detailKind() == DetailContentKind::deleted; }));
    EXPECT_TRUE(w.document().path().isEmpty());

    // Typed text is never taken away: a deletion under it leaves the editor and the text.
    git(repo, {"checkout", "--", "notes.md"});
    w.repositoryViewModel().refresh();
    ASSERT_TRUE(waitFor([&] { return w.detailKind() == DetailContentKind::markdown && !w.document().isLoading(); }));
    w.document().edit("# Notes, typed\n");
    ASSERT_TRUE(QFile::remove(notes));
    bool refreshed = false;
    QObject::connect(&w.repositoryViewModel().loader(), &RepositoryLoader::refreshFinished, &w, [&] { refreshed = true; });
    w.repositoryViewModel().refresh();
    ASSERT_TRUE(waitFor([&] { return refreshed; }));
    EXPECT_EQ(w.detailKind(), DetailContentKind::markdown);
    EXPECT_EQ(w.document().content(), "# Notes, typed\n");
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(MainWindows, WithoutARepositoryTheActionsDoNothing)
{
    MainWindowViewModel &w = newWindow();
    w.performCommit({repo + "/a.txt"});
    w.pushChanges();
    w.performGitUpdate();
    w.createSpecFromTemplate("x", "y", "default", false);
    w.createBugSpecFromDictation("text");
    EXPECT_FALSE(w.isPushing() || w.isCommitting() || w.isUpdating());
    QTest::qWait(0);
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(QDir(repo + "/specs").exists());
}

TEST_F(MainWindows, SpecFromTemplateIsStagedAndSelectedAfterTheDelay)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    w.createSpecFromTemplate("Login Page", "Add a login page", "default", true);
    const QString spec = repo + "/specs/1-user-spec-login-page.md";
    ASSERT_TRUE(waitFor([&] { return clock.pendingCount() > 0; }));
    EXPECT_EQ(git(repo, {"status", "--porcelain", "--", "specs"}),
              "A  specs/1-claude-plan-login-page.md\nA  specs/1-user-spec-login-page.md");
    EXPECT_EQ(w.selectedFile(), std::nullopt);
    clock.advance(299);
    EXPECT_EQ(w.selectedFile(), std::nullopt);
    clock.advance(1);
    EXPECT_EQ(w.selectedFile(), spec);
    EXPECT_TRUE(alerts().isEmpty());

    // A specs folder that leads outside the repository is refused with a clear alert.
    prefs->setValue("systemSpecFolder", "../escape");
    prompter.answerAlert(0);
    w.createSpecFromTemplate("Other", "", "default", false);
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alerts()[0].title, "Create Spec Failed");
    EXPECT_TRUE(alerts()[0].message.startsWith("Could not create spec: "));
    EXPECT_TRUE(alerts()[0].message.contains("outside the repository"));
    EXPECT_FALSE(QDir(repo + "/../escape").exists());
}

TEST_F(MainWindows, DictatedReportSaysWhenDictationIsUnavailableAndWritesOneReportOtherwise)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    prompter.answerAlert(0);
    w.startZeltoReportCapture();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Dictation Not Available");
    EXPECT_EQ(clock.pendingCount(), 0);

    auto backend = std::make_unique<FakeDictation>();
    FakeDictation *dictation = backend.get();
    w.setDictationBackend(std::move(backend));
    w.startZeltoReportCapture();
    w.startZeltoReportCapture();   // two chains of checks: still one report
    clock.advance(500);
    EXPECT_EQ(alerts().size(), 1);
    prompter.answerAlert(0);
    dictation->finish("The button does nothing");
    clock.advance(500);
    ASSERT_EQ(alerts().size(), 2);
    EXPECT_EQ(alerts()[1].title, "Bug Report Created");
    EXPECT_TRUE(dictation->dictationText().isEmpty());
    const QStringList reports = QDir(repo + "/specs").entryList({"*-bug-report-*.md"});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("1-bug-report-"));
    clock.advance(500);
    EXPECT_EQ(w.selectedFile(), repo + "/specs/" + reports[0]);

    // A capture nobody ends stops at the dictation time limit, as every dictation does.
    w.startZeltoReportCapture();
    clock.advance(500);
    EXPECT_TRUE(dictation->isDictating());
    clock.advance(60000);
    clock.advance(1);
    EXPECT_FALSE(dictation->isDictating());
}

TEST_F(MainWindows, ProviderKeyPresenceIsCachedNotReadOnEveryRedraw)
{
    ReadNotingSecretStore secrets;
    UnifiedKeychainManager keychain = UnifiedKeychainManager::application(secrets);
    ASSERT_TRUE(keychain.saveAPIKey("sk-openai", "openAIAPIKey").ok());
    APIKeyState keyState(keychain);
    const AppServices &s = *services;
    const AppServices withKeys{s.logger,     s.preferences, s.prompter,  s.notifications, s.activity,
                               s.tokenUsage, keychain,      keyState,    s.anthropic,     s.gitHub,
                               s.specTemplates, s.clock,    s.desktopNotifier, s.journal, s.ownWrites, s.gitRunner};
    MainWindowViewModel w(*appState, withKeys);
    load(w, repo);
    w.setSelectedGPTProvider("anthropic-api");
    EXPECT_FALSE(w.toolbarState().consoleEnabled);
    ASSERT_TRUE(waitFor([&] { return keyState.presence("anthropicZeltoAPIKey") == APIKeyState::Presence::absent; }));
    EXPECT_FALSE(w.toolbarState().consoleEnabled);
    w.setSelectedGPTProvider("openai-api");
    ASSERT_TRUE(waitFor([&] { return w.toolbarState().consoleEnabled; }));
    const int before = secrets.reads.load();
    for (int i = 0; i < 50; ++i)
        w.toolbarState();
    EXPECT_EQ(secrets.reads.load(), before);

    // A key saved through the settings shows at once, without a read.
    QSignalSpy changed(&w.aiSettings(), &AIProviderSettings::changed);
    keyState.recordRemoved("openAIAPIKey");
    EXPECT_FALSE(w.toolbarState().consoleEnabled);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(secrets.reads.load(), before);
    w.setSelectedGPTProvider("claude-code");
    EXPECT_TRUE(w.hasGPTConfiguration());
}

namespace {

class FakeGenerator final : public CommitMessageGenerator {
public:
    std::optional<QString> reply;
    QString error = "HTTP 401: invalid x-api-key";
    QString lastDiff;
    bool isAuthenticated() const override { return true; }
    void generateCommitMessage(const QString &diff, QObject *context, Done done) override
    {
        lastDiff = diff;
        QMetaObject::invokeMethod(context, [this, done] { done(reply, reply ? QString() : error); }, Qt::QueuedConnection);
    }
    void cancel(QObject *) override {}
};

} // namespace

TEST_F(MainWindows, CommitDialogGenerationSucceedsOrKeepsTypedText)
{
    MainWindowViewModel &w = newWindow();
    load(w, repo);
    write(repo + "/a.txt", "a changed\n");
    w.repositoryViewModel().refresh();
    ASSERT_TRUE(waitFor([&] { return w.getModifiedFiles().size() == 1; }));

    FakeGenerator generator;
    generator.reply = QString("Update a.txt");
    auto makeDialog = [&] {
        CommitDialogViewModel::Setup s;
        s.modifiedFiles = w.getModifiedFiles();
        s.repositoryPath = w.repositoryPath();
        s.message = {[&w] { return w.commitMessage(); }, [&w](const QString &m) { w.setCommitMessage(m); }};
        s.generator = &generator;
        return std::make_unique<CommitDialogViewModel>(s, *services);
    };

    // Appearing with an empty message generates from the checked files' diffs.
    auto dialog = makeDialog();
    dialog->appeared();
    EXPECT_TRUE(dialog->isGenerating());
    ASSERT_TRUE(waitFor([&] { return !dialog->isGenerating(); }));
    EXPECT_EQ(w.commitMessage(), "Update a.txt");
    EXPECT_TRUE(generator.lastDiff.startsWith("diff --git a/a.txt b/a.txt\n")) << generator.lastDiff.toStdString();
    EXPECT_TRUE(generator.lastDiff.contains("+a changed"));
    EXPECT_TRUE(alerts().isEmpty());

    // Failure with typed text: the text stays, the alert explains.
    generator.reply.reset();
    w.setCommitMessage("My own words");
    dialog = makeDialog();
    dialog->appeared();   // a message is there: no automatic generation
    EXPECT_FALSE(dialog->isGenerating());
    prompter.answerAlert(0);
    dialog->generateCommitMessage();
    ASSERT_TRUE(waitFor([&] { return !dialog->isGenerating(); }));
    EXPECT_EQ(w.commitMessage(), "My own words");
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0].title, "Failed to Generate Commit Message");
    EXPECT_EQ(alerts()[0].style, Prompter::Style::Warning);
    // The cause the reply named is the cause given, alone: no list of guesses beside it.
    EXPECT_EQ(alerts()[0].message,
              "Error: HTTP 401: invalid x-api-key\n\nYour message has been kept. You can edit it manually.");

    // Failure with an empty field: the fallback text.
    w.setCommitMessage("");
    dialog = makeDialog();
    prompter.answerAlert(0);
    dialog->appeared();
    ASSERT_TRUE(waitFor([&] { return !dialog->isGenerating(); }));
    EXPECT_EQ(w.commitMessage(), "Update code\n\nNote: AI generation failed - HTTP 401: invalid x-api-key");
    EXPECT_FALSE(TestServices::processActivity().isActive());

    // An overloaded or rate-limited service is said as such; only a failure with no words of
    // its own lists what may have caused it.
    for (const QString &error : {QStringLiteral("API error (overloaded_error): Overloaded"),
                                 QStringLiteral("Rate limit exceeded. Try again in 20 seconds."), QString()}) {
        SCOPED_TRACE(error.toStdString());
        generator.error = error;
        w.setCommitMessage("Typed");
        dialog = makeDialog();
        prompter.answerAlert(0);
        dialog->generateCommitMessage();
        ASSERT_TRUE(waitFor([&] { return !dialog->isGenerating(); }));
        const QString said = alerts().last().message;
        EXPECT_EQ(said.contains("Possible causes"), error.isEmpty()) << said.toStdString();
        EXPECT_FALSE(!error.isEmpty() && said.contains("No API key configured")) << said.toStdString();
        if (!error.isEmpty()) {
            EXPECT_TRUE(said.startsWith("Error: " + error)) << said.toStdString();
        }
    }
}
