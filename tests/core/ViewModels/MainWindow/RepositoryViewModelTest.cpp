#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Git/GitRunner.h"
#include "support/FileItemNames.h"
#include "Pipeline/RepositoryBranches.h"
#include "Pipeline/RepositoryLoader.h"
#include "Pipeline/RepositoryWatch.h"
#include "ViewModels/MainWindow/SidebarPresenter.h"
#include "ViewModels/MainWindow/StatusBarPresenter.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"
#include "support/TestServices.h"

#include "Services/ClaudeWatcher.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"
#include "support/TestFiles.h"

#include <Platform/FileName.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <Platform/Background.h>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RepositoryViewModelTest : public RepositoryViewModelFixture {
protected:
    // Hands the watcher's batches over until `shown`, repeating `change` while it is not (the
    // watcher starts on its own thread and may miss what was done before it watched). What a
    // batch starts is let finish before the next repeat: a repeat made while it ran would make
    // it stale, and on a slow enough machine no load would ever finish.
    bool handOverUntil(const std::function<bool()> &shown, const std::function<void()> &change)
    {
        QDeadlineTimer deadline(60000);
        while (!shown() && !deadline.hasExpired()) {
            change();
            if (QTest::qWaitFor([&] { return clock.pendingCount() > 0; }, 100)) {
                clock.advance(ClaudeWatcher::latencyMs);
                settle();
            }
            static_cast<void>(QTest::qWaitFor(shown, 100));
        }
        return shown();
    }

    // Lets every background task end and delivers what they posted back (a load runs in
    // two steps, so more than one round).
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            Background::finish();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // A git wrapper that fails the porcelain status and records GIT_OPTIONAL_LOCKS of
    // every porcelain status into `locks.log` (when not failing).
    void installGitWrapper(bool failPorcelain)
    {
        const QString script = wrapperDir.filePath("git");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "for a in \"$@\"; do if [ \"$a\" = \"--porcelain=v1\" ]; then\n"
                                  "  %1\n"
                                  "  echo \"locks=${GIT_OPTIONAL_LOCKS:-unset}\" >> '%2'\n"
                                  "fi; done\n"
                                  "exec '%3' \"$@\"\n")
                       .arg(failPorcelain ? "echo 'fatal: index broken' >&2; exit 128" : ":",
                            wrapperDir.filePath("locks.log"), originalGit)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        runner->setExecutable(script);
    }
    QStringList lockLog()
    {
        QFile file(wrapperDir.filePath("locks.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The snapshot moves with a switch itself; the refresh that follows may end after another
    // that was under way, so the branch is waited for, not the next refresh.
    bool onBranch(const QString &branch)
    {
        return QTest::qWaitFor([&] { return model->currentBranch() == branch; }, 20000);
    }

    QTemporaryDir wrapperDir;
    const QString originalGit = runner->executable();
};

TEST_F(RepositoryViewModelTest, ALoadShowsAllItReadInOneSnapshotWithNothingOfTheRepositoryBefore)
{
    GitRepoFixture before;
    before.write("old.txt", "old\n");
    before.commitAll("first");
    before.git({"checkout", "-q", "-b", "elsewhere"});
    before.git({"remote", "add", "origin", "https://example.com/team/before.git"});
    ASSERT_TRUE(load(before.path()));
    ASSERT_EQ(model->currentBranch(), "elsewhere");

    GitRepoFixture repo;
    repo.write("src/main.cpp", "int main() {}\n");
    repo.write("README.md", "hello\n");
    repo.commitAll("first");
    repo.git({"remote", "add", "origin", "https://example.com/team/project.git"});
    repo.write("src/main.cpp", "int main() { return 1; }\n");
    repo.write("notes.txt", "untracked\n");

    // Whatever announces the new repository already holds all of it.
    std::vector<std::shared_ptr<const RepositorySnapshot>> announced;
    QObject::connect(model.get(), &RepositoryViewModel::snapshotChanged, model.get(),
                     [&](RepositorySnapshot::Parts parts) {
                         if (parts & RepositorySnapshot::repositoryPart)
                             announced.push_back(model->snapshot());
                     });
    ASSERT_TRUE(load(repo.path() + "/"));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], model->snapshot());
    EXPECT_EQ(model->repositoryPath(), repo.path());
    EXPECT_EQ(model->repositoryName(), QFileInfo(repo.path()).fileName());
    EXPECT_EQ(itemNames(model->fileTree()), (QStringList{"src", "notes.txt", "README.md"}));
    EXPECT_EQ(itemNames(model->filteredFileTree()), itemNames(model->fileTree()));
    ASSERT_TRUE(model->fileChangeSummary().has_value());
    EXPECT_EQ(model->fileChangeSummary()->modifiedFiles, QStringList{repo.absolutePath("src/main.cpp")});
    EXPECT_EQ(model->fileChangeSummary()->untrackedFiles, QStringList{repo.absolutePath("notes.txt")});
    EXPECT_EQ(model->currentBranch(), "main");
    EXPECT_EQ(model->availableBranches(), QStringList{"main"});
    EXPECT_EQ(model->gitUserName(), "Fixture Author");
    EXPECT_EQ(model->repositoryURL(), "https://example.com/team/project");
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->errorMessage().isEmpty());
}

// A lock on the index older than this program was left by a git that was killed: opening says
// where it is and how to clear it. A newer one may be held by a git at work, and is left unsaid.
TEST_F(RepositoryViewModelTest, OpeningNamesAnIndexLockAKilledGitLeftBehind)
{
    const struct {
        const char *name;
        bool older;
    } cases[] = {{"older than the program", true}, {"taken since it started", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.write(".git/index.lock", "");
        if (c.older) {
            const struct timespec past[2] = {{1577836800, 0}, {1577836800, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(repo.absolutePath(".git/index.lock")).constData(), past, 0),
                      0);
        }
        ASSERT_TRUE(load(repo.path()));
        if (c.older) {
            EXPECT_TRUE(model->gitNotice().contains(repo.absolutePath(".git/index.lock"))) << model->gitNotice().toStdString();
            EXPECT_TRUE(model->gitNotice().contains("delete that file")) << model->gitNotice().toStdString();
        } else {
            EXPECT_EQ(model->gitNotice(), "");
        }
    }
}

// The word on a lock a killed git left is true only while the file is there: whatever reads the
// repository again next (a refresh of the paths the watcher saw, the branches read again on a
// change in the git folder, the user's Refresh) looks at it and takes the word back or says it.
TEST_F(RepositoryViewModelTest, TheNoticeOfALeftoverLockFollowsTheFile)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    const QString lock = repo.absolutePath(".git/index.lock");
    auto leaveLock = [&] {
        repo.write(".git/index.lock", "");
        const struct timespec past[2] = {{1577836800, 0}, {1577836800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), past, 0), 0);
    };
    leaveLock();
    ASSERT_TRUE(load(repo.path()));
    ASSERT_TRUE(model->gitNotice().contains(lock)) << model->gitNotice().toStdString();

    const struct {
        const char *name;
        std::function<void()> reread;
    } rereads[] = {
        {"a refresh of the paths the watcher saw",
         [&] {
             repo.write("a.txt", "edited\n");
             EXPECT_TRUE(refreshedBy([&] { model->loader().refreshChanges(QStringList{repo.absolutePath("a.txt")}, -1); }));
         }},
        {"the branches read again on a change in the git folder", [&] { model->loader().reloadBranches(); }},
        {"Refresh", [&] { EXPECT_TRUE(refresh()); }},
    };
    for (const auto &r : rereads) {
        SCOPED_TRACE(r.name);
        repo.remove(".git/index.lock");
        r.reread();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->gitNotice().isEmpty(); }, 20000))
            << model->gitNotice().toStdString();
        leaveLock();
        r.reread();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->gitNotice().contains(lock); }, 20000))
            << model->gitNotice().toStdString();
    }

    // Another word shown meanwhile is not the lock's to take back.
    model->setGitNotice("Something else happened.");
    repo.remove(".git/index.lock");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(model->gitNotice(), "Something else happened.");
}

TEST_F(RepositoryViewModelTest, FailedLoadKeepsThePreviousRepositoryWhole)
{
    GitRepoFixture first;
    first.write("a.txt", "a");
    ASSERT_TRUE(load(first.path()));
    const QStringList tree = itemNames(model->fileTree());

    QTemporaryDir plain;
    EXPECT_FALSE(load(plain.path()));
    EXPECT_TRUE(model->errorMessage().startsWith("Failed to load repository: "));
    EXPECT_EQ(model->repositoryPath(), first.path());
    EXPECT_EQ(itemNames(model->fileTree()), tree);
    EXPECT_FALSE(model->isLoading());

    // Opening succeeds but the status read fails: still nothing of the new folder shows.
    GitRepoFixture second;
    second.write("b.txt", "b");
    installGitWrapper(true);
    EXPECT_FALSE(load(second.path()));
    EXPECT_TRUE(model->errorMessage().contains("index broken")) << model->errorMessage().toStdString();
    EXPECT_EQ(model->repositoryPath(), first.path());
    EXPECT_EQ(model->repositoryName(), QFileInfo(first.path()).fileName());
    EXPECT_EQ(itemNames(model->fileTree()), tree);
}

TEST_F(RepositoryViewModelTest, AFolderThatIsNotThereIsNamedInPlainWords)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plain.txt");
    TestFiles::write(file, "x");
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {dir.filePath("repo1"), "Failed to load repository: The folder '" + dir.filePath("repo1") + "' does not exist."},
        {file, "Failed to load repository: '" + file + "' is not a folder."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(load(c.path));
        EXPECT_EQ(model->errorMessage(), c.message);
        EXPECT_FALSE(model->hasRepository());
    }
}

TEST_F(RepositoryViewModelTest, FailedRefreshKeepsTreeAndSummary)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    ASSERT_TRUE(load(repo.path()));
    const auto summary = model->fileChangeSummary();

    installGitWrapper(true);
    EXPECT_FALSE(refresh());
    EXPECT_TRUE(model->errorMessage().startsWith("Failed to refresh repository: "));
    EXPECT_EQ(itemNames(model->fileTree()), QStringList{"a.txt"});
    EXPECT_EQ(model->fileChangeSummary()->untrackedFiles, summary->untrackedFiles);
    EXPECT_FALSE(model->isRefreshing());
}

// A pipe put where git keeps its index makes every read of git wait on it until its deadline;
// the window says at once why nothing is read, and keeps what it showed.
TEST_F(RepositoryViewModelTest, AnIndexThatIsNoFileIsSaidAtOnceAndNoReadWaitsOnIt)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    repo.commitAll("a");
    repo.write("a.txt", "b");
    ASSERT_TRUE(load(repo.path()));
    ASSERT_EQ(QFile::remove(repo.absolutePath(".git/index")), true);
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(".git/index")).constData(), 0600), 0);
    // Were a read to wait on the pipe, it would end at this deadline and say so instead.
    const GitRunner::Deadlines deadlines = runner->deadlines();
    runner->setDeadlines({2000, 2000});

    EXPECT_FALSE(refresh());
    runner->setDeadlines(deadlines);
    EXPECT_TRUE(model->errorMessage().contains("is not a regular file")) << model->errorMessage().toStdString();
    EXPECT_FALSE(model->errorMessage().contains("did not answer")) << model->errorMessage().toStdString();
    EXPECT_EQ(itemNames(model->fileTree()), QStringList{"a.txt"});
    // The pipe's arrival is itself a change the watcher follows: those refreshes end as soon.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !model->isRefreshing(); }, 10000));
    EXPECT_TRUE(model->errorMessage().contains("is not a regular file")) << model->errorMessage().toStdString();
}

TEST_F(RepositoryViewModelTest, ResultsArrivingAfterCloseOrReplacementAreDropped)
{
    GitRepoFixture first;
    first.write("first.txt", "1");
    GitRepoFixture second;
    second.write("second.txt", "2");

    QSignalSpy finished(&model->loader(), &RepositoryLoader::loadFinished);
    model->loadRepository(first.path());
    model->closeRepository();
    settle();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(model->hasRepository());
    EXPECT_TRUE(model->fileTree().isEmpty());
    EXPECT_FALSE(model->fileChangeSummary().has_value());

    model->loadRepository(first.path());
    model->loadRepository(second.path());
    settle();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(model->repositoryPath(), second.path());
    EXPECT_EQ(itemNames(model->fileTree()), QStringList{"second.txt"});

    model->refresh();
    model->closeRepository();
    settle();
    EXPECT_TRUE(model->fileTree().isEmpty());
    EXPECT_FALSE(model->isRefreshing());
}

TEST_F(RepositoryViewModelTest, OfOverlappingRefreshesOnlyTheNewerOneIsShown)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    ASSERT_TRUE(load(repo.path()));
    QSignalSpy finished(&model->loader(), &RepositoryLoader::refreshFinished);
    std::shared_ptr<int> refreshing = announcementsOf(RepositorySnapshot::activityPart);

    model->refresh();
    repo.write("b.txt", "b");
    model->refresh();
    EXPECT_TRUE(model->isRefreshing());
    settle();
    EXPECT_EQ(finished.size(), 1) << "the older result is dropped, whichever came back first";
    EXPECT_EQ(*refreshing, 2) << "refreshing from the first start to the last end, once";
    EXPECT_FALSE(model->isRefreshing());
    EXPECT_EQ(itemNames(model->fileTree()), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(RepositoryViewModelTest, RepositoryWithoutUserNameShowsNoUser)
{
    GitRepoFixture named;
    named.write("a", "a");
    ASSERT_TRUE(load(named.path()));
    EXPECT_EQ(model->gitUserName(), "Fixture Author");

    GitRepoFixture anonymous;
    anonymous.write("b", "b");
    anonymous.git({"config", "--unset", "user.name"});
    ASSERT_TRUE(load(anonymous.path()));
    EXPECT_EQ(model->gitUserName(), "");
}

TEST_F(RepositoryViewModelTest, CreatesAndSwitchesBranchesAndReportsRefusals)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    repo.commitAll("first");
    ASSERT_TRUE(load(repo.path()));

    model->createBranch("feature");
    ASSERT_TRUE(onBranch("feature"));
    EXPECT_TRUE(model->availableBranches().contains("feature"));

    // A change both branches have alike comes along, and the window says so.
    repo.remove("a.txt");
    model->switchToBranch("main");
    ASSERT_TRUE(onBranch("main"));
    EXPECT_EQ(model->gitNotice(), "Switched to 'main' with your uncommitted changes carried over: a.txt");
    repo.git({"checkout", "-q", "--", "a.txt"});
    model->switchToBranch("feature");
    ASSERT_TRUE(onBranch("feature"));
    EXPECT_EQ(model->gitNotice(), "") << "a clean switch carries nothing";
    model->switchToBranch("main");
    ASSERT_TRUE(onBranch("main"));

    // A failure replaces what the status bar said of the switch before it.
    model->setGitNotice("Switched to 'main' with your uncommitted changes carried over: a.txt");
    model->switchToBranch("no-such-branch");
    ASSERT_TRUE(errorShown("Failed to switch branch: ")) << model->errorMessage().toStdString();
    EXPECT_EQ(model->currentBranch(), "main");
    EXPECT_EQ(model->gitNotice(), "");

    model->createBranch("feature");
    ASSERT_TRUE(errorShown("Failed to create branch: ")) << model->errorMessage().toStdString();
}

TEST_F(RepositoryViewModelTest, LogoFollowsCandidatePriority)
{
    auto png = [](int size, const char *format) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    struct Case {
        QList<std::pair<QString, QByteArray>> files;
        int expectedSize; // 0: no logo
    };
    const Case cases[] = {
        {{{"icon.png", png(2, "PNG")}, {"logo.jpg", png(3, "JPG")}}, 2},
        {{{"assets/logo.png", png(4, "PNG")}}, 4},
        {{{"logo.png", "not an image"}, {"icon.png", png(5, "PNG")}}, 5},
        {{{".git/icon.png", png(6, "PNG")}, {"resources/logo.png", png(7, "PNG")}}, 6},
        {{{"README.md", "x"}}, 0},
    };
    for (const Case &c : cases) {
        GitRepoFixture repo;
        for (const auto &[rel, bytes] : c.files)
            repo.write(rel, bytes);
        ASSERT_TRUE(load(repo.path()));
        EXPECT_EQ(model->repositoryLogo().width(), c.expectedSize) << c.files.first().first.toStdString();
    }
}

TEST_F(RepositoryViewModelTest, TheChangesListEveryKindGitReportsInPathOrderAndAllSelectsAllButUntracked)
{
    GitRepoFixture repo;
    for (const char *rel : {"src/b.txt", "a.txt", "old.txt", "before", ".gitignore"})
        repo.write(rel, QByteArray("first version of ") + rel + "\n");
    repo.commitAll("first");
    repo.write("src/b.txt", "changed");
    repo.write("a.txt", "changed");
    repo.write("staged.txt", "new");
    repo.git({"add", "--", "staged.txt"});
    repo.write("untracked.txt", "u");
    repo.remove("old.txt");
    repo.git({"mv", "before", "after"});
    repo.write(".gitignore", "*.log\n");
    repo.write(".envrc", "export A=1\n");
    repo.git({"add", "--", ".envrc"});
    repo.write(".zeltoworks/template-backups/backup-1/customization-request.txt", "r");
    repo.git({"add", "--", ".zeltoworks"});
    ASSERT_TRUE(load(repo.path()));

    model->setFileSelected("/elsewhere", true);
    model->setShowModifiedOnly(true);
    const struct {
        const char *rel;
        FileStatus status;
    } expected[] = {
        {".envrc", FileStatus::added},       {".gitignore", FileStatus::modified},
        {".zeltoworks/template-backups/backup-1/customization-request.txt", FileStatus::added},
        {"a.txt", FileStatus::modified},
        {"after", FileStatus::renamed},      {"old.txt", FileStatus::deleted},     {"src/b.txt", FileStatus::modified},
        {"staged.txt", FileStatus::added},   {"untracked.txt", FileStatus::untracked},
    };
    const QList<FileItem> shown = model->filteredFileTree();
    ASSERT_EQ(shown.size(), std::size(expected)) << itemNames(shown).join(", ").toStdString();
    QSet<QString> all; // every change but the untracked file and the template backup
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(shown.at(qsizetype(i)).url(), repo.absolutePath(expected[i].rel));
        EXPECT_EQ(shown.at(qsizetype(i)).fileStatus, expected[i].status) << expected[i].rel;
        EXPECT_TRUE(shown.at(qsizetype(i)).isModified) << expected[i].rel;
        if (expected[i].status != FileStatus::untracked && !QByteArray(expected[i].rel).startsWith(".zeltoworks"))
            all.insert(repo.absolutePath(expected[i].rel));
    }
    EXPECT_EQ(model->selectedFilesForCommit(), all) << "an untracked file is ticked only by the user";
    EXPECT_EQ(model->getModifiedFiles().size(), std::size(expected));

    model->toggleFileSelection(repo.absolutePath("a.txt"));
    model->setShowModifiedOnly(false);
    EXPECT_EQ(model->selectedFilesForCommit().size(), all.size() - 1);
    EXPECT_EQ(itemNames(model->filteredFileTree()), itemNames(model->fileTree()));
    EXPECT_EQ(model->changedFiles(), shown) << "the list stays whichever view shows";

    model->deselectAllFiles();
    EXPECT_TRUE(model->selectedFilesForCommit().isEmpty());
    model->selectAllModifiedFiles();
    EXPECT_EQ(model->selectedFilesForCommit(), all);
    // What the user ticked by hand stays ticked through "All"; the changes view keeps it too.
    model->setFileSelected(repo.absolutePath("untracked.txt"), true);
    all.insert(repo.absolutePath("untracked.txt"));
    model->selectAllModifiedFiles();
    EXPECT_EQ(model->selectedFilesForCommit(), all);

    // A refresh after a commit leaves the selection alone; nothing is left to select.
    repo.commitAll("second");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(model->selectedFilesForCommit(), all);
    model->selectAllModifiedFiles();
    EXPECT_TRUE(model->selectedFilesForCommit().isEmpty());
    EXPECT_TRUE(model->changedFiles().isEmpty());
}

TEST_F(RepositoryViewModelTest, KeepsOnlyTheTopLevelSpecsFolderExpandedOnce)
{
    GitRepoFixture repo;
    repo.write("Specs/a.md", "a");
    repo.write("docs/specs/b.md", "b");
    ASSERT_TRUE(load(repo.path()));
    prefs->setValue("FileTreeExpandedPaths", QStringList{"/other"});
    model->ensureSpecsFolderExpanded();
    EXPECT_EQ(prefs->stringList("FileTreeExpandedPaths"), QStringList{"/other"});

    repo.write("specs/c.md", "c");
    ASSERT_TRUE(refresh()); // a refresh keeps the folder expanded by itself
    model->ensureSpecsFolderExpanded();
    EXPECT_EQ(prefs->stringList("FileTreeExpandedPaths"), (QStringList{"/other", repo.absolutePath("specs")}));
}

TEST_F(RepositoryViewModelTest, SpecChangesOnDiskRefreshInTheBackground)
{
    GitRepoFixture repo;
    repo.write("specs/one.md", "1");
    installGitWrapper(false);
    ASSERT_TRUE(load(repo.path()));
    ASSERT_TRUE(refresh());
    // The index is watched for outside changes: no read of ours, a load or a refresh the user
    // asked for included, may write it.
    EXPECT_EQ(lockLog(), (QStringList{"locks=0", "locks=0"})) << "load and user refresh take no optional lock";

    QSignalSpy refreshed(&model->loader(), &RepositoryLoader::refreshFinished);
    QDeadlineTimer deadline(10000);
    while (refreshed.isEmpty() && !deadline.hasExpired()) {
        repo.write("specs/one.md", "changed");
        if (QTest::qWaitFor([&] { return clock.pendingCount() > 0; }, 100))
            clock.advance(1000);
        QCoreApplication::processEvents();
        refreshed.wait(100);
    }
    ASSERT_FALSE(refreshed.isEmpty());
    EXPECT_EQ(lockLog().last(), "locks=0");
}

TEST_F(RepositoryViewModelTest, AnOutsideEditBelowTheTopFolderShowsAfterTheWatchersBatch)
{
    GitRepoFixture repo;
    repo.write("src/deep/main.cpp", "int main() {}\n");
    repo.commitAll("initial");
    ASSERT_TRUE(load(repo.path()));
    ASSERT_TRUE(model->changedFiles().isEmpty());

    // The watcher starts on its own thread: once it says it sees every folder, one write is
    // seen; each step it waits for on the fake clock (its batch, the refresh's start) is taken
    // as it comes, and the refresh publishes the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->watch().seesEverything(); }, 20000));
    const QString edited = repo.absolutePath("src/deep/main.cpp");
    auto listed = [&] { return !model->changedFiles().isEmpty() && model->changedFiles().first().url() == edited; };
    repo.write("src/deep/main.cpp", "int main() { return 1; }\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (clock.pendingCount() > 0)
                clock.advance(ClaudeWatcher::latencyMs);
            return listed();
        },
        20000));
    EXPECT_EQ(model->fileChangeSummary()->modifiedFiles, QStringList{edited});
}

TEST_F(RepositoryViewModelTest, RefreshesOnTheAutoRefreshIntervalUnlessItIsNever)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    repo.commitAll("initial");
    repo.write("b.log", "b");
    prefs->setValue("autoRefreshInterval", 15);
    ASSERT_TRUE(load(repo.path()));
    ASSERT_EQ(model->changedFiles().size(), 1);
    // A change inside .git that the watcher leaves alone, so only the interval finds it.
    repo.write(".git/info/exclude", "*.log\n");

    QSignalSpy refreshed(&model->loader(), &RepositoryLoader::refreshFinished);
    clock.advance(14000);
    settle();
    EXPECT_TRUE(refreshed.isEmpty());
    clock.advance(1000);
    ASSERT_TRUE(refreshed.wait(20000));
    EXPECT_TRUE(model->changedFiles().isEmpty());

    // "Never" stops it at once; another interval starts counting afresh.
    prefs->setValue("autoRefreshInterval", 0);
    refreshed.clear();
    clock.advance(600000);
    settle();
    EXPECT_TRUE(refreshed.isEmpty());
    prefs->setValue("autoRefreshInterval", 60);
    clock.advance(60000);
    ASSERT_TRUE(refreshed.wait(20000));

    // A closed repository has nothing to refresh.
    model->closeRepository();
    refreshed.clear();
    clock.advance(600000);
    settle();
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(RepositoryViewModelTest, BranchesAndUpstreamChangedOutsideShowWithoutARefresh)
{
    QTemporaryDir remotes;
    const QString bare = remotes.filePath("origin.git");
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    repo.git({"init", "-q", "--bare", bare});
    repo.git({"remote", "add", "origin", bare});
    repo.git({"push", "-q", "-u", "origin", "main"});
    // No timed refresh: only the watcher's word on HEAD and the refs can bring the news.
    prefs->setValue("autoRefreshInterval", 0);
    ASSERT_TRUE(load(repo.path()));
    ASSERT_EQ(model->upstreamState(), (UpstreamState{"main", "origin/main", 0, 0}));
    QSignalSpy refreshed(&model->loader(), &RepositoryLoader::refreshFinished);

    // The agent's "git branch": in the branch list. Made again until the watcher sees it, each
    // time a new write (git leaves a ref it would set to its own value untouched, so a repeat of
    // the same command would change nothing a watcher that started late could see).
    EXPECT_TRUE(handOverUntil([&] { return model->availableBranches().contains("outside"); }, [&] {
        repo.tryGit({"branch", "-D", "outside"});
        repo.git({"branch", "outside"});
    }));
    // Its "git switch": the current branch, and a notice about the branch left goes with it.
    model->setGitNotice("about main");
    repo.git({"switch", "-q", "outside"});
    EXPECT_TRUE(handOverUntil([&] { return model->currentBranch() == "outside"; }, [] {}));
    EXPECT_EQ(model->gitNotice(), "");
    // Its commit and push on main: ahead by one, then level again, without a fetch.
    repo.git({"switch", "-q", "main"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "the agent's"});
    EXPECT_TRUE(handOverUntil([&] { return model->upstreamState() == UpstreamState{"main", "origin/main", 1, 0}; }, [] {}));
    repo.git({"push", "-q", "origin", "main"});
    EXPECT_TRUE(handOverUntil([&] { return model->upstreamState() == UpstreamState{"main", "origin/main", 0, 0}; }, [] {}));
    // Packed refs count too: a branch deleted after packing leaves no loose file to watch.
    repo.git({"pack-refs", "--all"});
    repo.git({"branch", "-q", "-D", "outside"});
    EXPECT_TRUE(handOverUntil([&] { return !model->availableBranches().contains("outside"); }, [] {}));

}

// The agent's "git add" and commit, and its reset, change no file of the tree: the index and
// HEAD moving must refresh the changes as fast as an edit does, without the timed refresh.
TEST_F(RepositoryViewModelTest, AnOutsideCommitOrResetRefreshesTheChangesWithoutWaitingForTheInterval)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    repo.write("a.txt", "changed\n");
    prefs->setValue("autoRefreshInterval", 0);
    ASSERT_TRUE(load(repo.path()));
    ASSERT_EQ(model->changedFiles().size(), 1);
    // The watcher starts on its own thread: a new file, written until it is seen, shows that
    // it watches.
    ASSERT_TRUE(handOverUntil([&] { return model->changedFiles().size() == 2; }, [&] { repo.write("w.txt", "w\n"); }));

    repo.git({"add", "--", "a.txt", "w.txt"});
    repo.git({"commit", "-q", "-m", "the agent's"});
    EXPECT_TRUE(handOverUntil([&] { return model->changedFiles().isEmpty(); }, [] {}));
    // HEAD alone moves: what it left is staged again.
    repo.git({"reset", "-q", "--soft", "HEAD~1"});
    EXPECT_TRUE(handOverUntil([&] { return model->changedFiles().size() == 2; }, [] {}));
    repo.git({"reset", "-q", "--", "w.txt"});
    EXPECT_TRUE(handOverUntil([&] { return model->fileChangeSummary()->untrackedFiles.size() == 1; }, [] {}));
}

// The window's own reads never write the index, so watching it cannot start a refresh of our
// own making, over and over.
TEST_F(RepositoryViewModelTest, LoadsAndRefreshesLeaveTheIndexAsItIs)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    // Same bytes, a new time: a status that may write would store the new time in the index.
    const QString index = repo.path() + "/.git/index";
    auto indexBytes = [&] {
        QFile file(index);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = indexBytes();
    QFile touched(repo.absolutePath("a.txt"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    ASSERT_TRUE(load(repo.path()));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(indexBytes(), before);
}

TEST_F(RepositoryViewModelTest, ANoticeGoesWithTheBranchOrTheRepositoryItWasAbout)
{
    GitRepoFixture upstream;
    upstream.write("a.txt", "a\n");
    upstream.commitAll("first");
    upstream.git({"branch", "topic"});
    GitRepoFixture repo;
    repo.git({"remote", "add", "origin", upstream.path()});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"checkout", "-q", "-b", "main", "--track", "origin/main"});
    repo.git({"branch", "feature"});
    GitRepoFixture other;
    other.write("b.txt", "b\n");
    other.commitAll("elsewhere");
    other.git({"switch", "-q", "-c", "elsewhere"});
    ASSERT_TRUE(load(repo.path()));
    auto carriedSwitch = [&](const QString &branch) {
        repo.remove("a.txt");
        model->switchToBranch(branch);
        EXPECT_TRUE(onBranch(branch));
        EXPECT_EQ(model->gitNotice(), RepositoryViewModel::carriedChangesText(branch, {"a.txt"}));
        repo.git({"checkout", "-q", "--", "a.txt"});
    };

    const struct {
        const char *way;
        std::function<void()> move;
        const char *reached;
    } moves[] = {
        {"tracking a remote branch", [&] { model->trackRemoteBranch("origin/topic"); }, "topic"},
        {"creating a branch", [&] { model->createBranch("new-work"); }, "new-work"},
    };
    for (const auto &c : moves) {
        SCOPED_TRACE(c.way);
        carriedSwitch(model->currentBranch() == "feature" ? "main" : "feature");
        c.move();
        ASSERT_TRUE(onBranch(c.reached));
        EXPECT_TRUE(model->errorMessage().isEmpty()) << model->errorMessage().toStdString();
        EXPECT_EQ(model->gitNotice(), "") << "nothing came along this time";
    }

    // Another repository opened without closing this one: nothing of this one stays.
    carriedSwitch("main");
    ASSERT_TRUE(load(other.path()));
    EXPECT_EQ(model->gitNotice(), "");
    EXPECT_EQ(model->currentBranch(), "elsewhere");
    EXPECT_EQ(model->upstreamState(), std::nullopt);
}

TEST(RepositoryViewModelStaticTest, SpecPathsAreFoldersNamedSpecsOrSpec)
{
    const std::pair<const char *, bool> cases[] = {
        {"/r/specs/a.md", true},   {"/r/spec/a.md", true},      {"/r/Specs/a.md", false},
        {"/r/specsx/a.md", false}, {"/specs/r/src/a.c", true}, {"/r/src/a.c", false},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(RepositoryViewModel::isSpecPath(path), expected) << path;
}

TEST_F(RepositoryViewModelTest, CloseEmptiesPublishedStateAndRefreshWithoutRepositoryDoesNothing)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a");
    ASSERT_TRUE(load(repo.path()));
    model->setShowModifiedOnly(true);
    model->closeRepository();
    EXPECT_FALSE(model->hasRepository());
    EXPECT_TRUE(model->fileTree().isEmpty());
    EXPECT_EQ(model->currentBranch(), "");
    EXPECT_EQ(model->gitUserName(), "");
    EXPECT_TRUE(model->showModifiedOnly());

    std::shared_ptr<int> refreshing = announcementsOf(RepositorySnapshot::activityPart);
    model->refresh();
    EXPECT_EQ(*refreshing, 0);
}

} // namespace

TEST_F(RepositoryViewModelTest, ASubfolderLoadsTheWholeWorkingTree)
{
    GitRepoFixture repo;
    repo.write("src/deep/a.txt", "a\n");
    repo.write("top.txt", "t\n");
    repo.commitAll("first");
    repo.write("src/deep/a.txt", "changed\n");
    repo.write("top.txt", "changed\n");

    ASSERT_TRUE(load(repo.absolutePath("src/deep")));
    EXPECT_EQ(model->repositoryPath(), repo.path());
    EXPECT_EQ(model->repositoryName(), QFileInfo(repo.path()).fileName());
    EXPECT_EQ(itemNames(model->fileTree()), (QStringList{"src", "top.txt"}));
    EXPECT_EQ(model->getModifiedFiles(), (QStringList{repo.absolutePath("src/deep/a.txt"), repo.absolutePath("top.txt")}));
    ASSERT_TRUE(model->fileChangeSummary().has_value());
    EXPECT_EQ(model->fileChangeSummary()->modifiedFiles,
              (QStringList{repo.absolutePath("src/deep/a.txt"), repo.absolutePath("top.txt")}));
}

TEST_F(RepositoryViewModelTest, AFolderOfAnotherUserFailsTheLoadWithTheWayToAllowIt)
{
    GitRepoFixture repo;
    qputenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    const bool loaded = load(repo.path());
    qunsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(model->hasRepository());
    EXPECT_TRUE(model->errorMessage().startsWith("Failed to load repository: Git refuses to open"))
        << model->errorMessage().toStdString();
    EXPECT_TRUE(model->errorMessage().contains("git config --global --add safe.directory " + repo.path()));
    EXPECT_FALSE(model->errorMessage().contains("not a Git repository"));
}

TEST_F(RepositoryViewModelTest, RemoteBranchesBecomeLocalTrackingBranches)
{
    GitRepoFixture upstream;
    upstream.write("a.txt", "a\n");
    upstream.commitAll("first");
    upstream.git({"branch", "topic"});
    GitRepoFixture repo;
    repo.git({"remote", "add", "origin", upstream.path()});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"remote", "set-head", "origin", "main"});
    repo.git({"checkout", "-q", "-b", "main", "--track", "origin/main"});
    QTemporaryDir worktrees;
    repo.git({"worktree", "add", "-q", "-b", "linked", worktrees.filePath("wt")});
    ASSERT_TRUE(load(repo.path()));
    EXPECT_EQ(model->availableBranches(), QStringList{"main"});
    EXPECT_EQ(model->remoteBranches(), QStringList{"origin/topic"});

    model->trackRemoteBranch("origin/topic");
    ASSERT_TRUE(onBranch("topic"));
    EXPECT_EQ(model->availableBranches(), (QStringList{"main", "topic"}));
    EXPECT_TRUE(model->remoteBranches().isEmpty());
    EXPECT_TRUE(model->errorMessage().isEmpty());

    // Refused by git (local changes in the way): its reason is shown, the branch stays.
    upstream.write("a.txt", "upstream edit\n");
    upstream.commitAll("edit");
    upstream.git({"branch", "other"});
    repo.git({"fetch", "-q", "origin"});
    repo.write("a.txt", "local edit\n");
    ASSERT_TRUE(refresh());
    model->trackRemoteBranch("origin/other");
    ASSERT_TRUE(errorShown("Failed to switch branch: ")) << model->errorMessage().toStdString();
    EXPECT_TRUE(model->errorMessage().contains("a.txt")) << model->errorMessage().toStdString();
    EXPECT_TRUE(model->errorMessage().contains("would undo uncommitted changes"))
        << "the same guard as a local switch: " << model->errorMessage().toStdString();
    EXPECT_EQ(model->currentBranch(), "topic");
    EXPECT_EQ(repo.git({"status", "--porcelain=v1"}).out, " M a.txt\n");
}

TEST_F(RepositoryViewModelTest, ConflictsBadNamesAndMovedSubmodulesAreAllChangesToCommit)
{
    GitRepoFixture inner;
    inner.write("x.txt", "x\n");
    inner.commitAll("inner");
    GitRepoFixture repo;
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
    const QByteArray badName = QFile::encodeName(repo.path()) + "/caf\xe9.txt";
    auto writeBad = [&](const QByteArray &bytes) {
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    writeBad("before\n");
    repo.write("c.txt", "base\n");
    repo.commitAll("base");
    EXPECT_TRUE(repo.mergeWithConflictOn("c.txt"));
    writeBad("after\n");
    // A submodule shows once its checked-out commit moved (edits inside it alone are not looked at).
    repo.write("sub/x.txt", "moved\n");
    repo.git({"-C", repo.absolutePath("sub"), "-c", "user.name=u", "-c", "user.email=u@example.com", "commit", "-qam",
              "moved"});
    ASSERT_TRUE(load(repo.path()));

    // Each is one entry of the changes, ticked for the commit, so Commit is enabled.
    model->setShowModifiedOnly(true);
    QStringList shown;
    for (const FileItem &item : model->filteredFileTree())
        shown << FileName::display(item.name());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"c.txt", QStringLiteral("caf\\xe9.txt"), "sub"}));
    const QSet<QString> selected = model->selectedFilesForCommit();
    EXPECT_TRUE(selected.contains(FileName::decode(badName)));
    EXPECT_TRUE(selected.contains(repo.absolutePath("sub")));
    EXPECT_TRUE(selected.contains(repo.absolutePath("c.txt")));
    for (const FileItem &item : model->filteredFileTree()) {
        if (item.name() == "c.txt") {
            EXPECT_EQ(item.fileStatus, FileStatus::conflicted);
        }
    }
    // The window says git stopped in the middle of the merge, until it no longer is.
    EXPECT_EQ(model->operation(), GitOperation::merge);
    repo.git({"merge", "--abort"});
    ASSERT_TRUE(refresh());
    EXPECT_EQ(model->operation(), GitOperation::none);
}

// Both sides renamed the same file, each to its own name: git leaves the old path and both new
// ones unmerged ("DD", "AU", "UA"). Each is a conflict to resolve, counted and shown as one, none
// as a plain modification.
TEST_F(RepositoryViewModelTest, EveryPathOfARenameRenameConflictCountsAsConflicted)
{
    GitRepoFixture repo;
    repo.write("orig.txt", "one\ntwo\nthree\n");
    repo.commitAll("base");
    repo.git({"checkout", "-q", "-b", "other"});
    repo.git({"mv", "orig.txt", "theirs.txt"});
    repo.commitAll("theirs");
    repo.git({"checkout", "-q", "main"});
    repo.git({"mv", "orig.txt", "ours.txt"});
    repo.commitAll("ours");
    ASSERT_FALSE(repo.tryGit({"merge", "other"}).ok());
    ASSERT_TRUE(load(repo.path()));

    const QStringList conflicted{repo.absolutePath("orig.txt"), repo.absolutePath("ours.txt"),
                                 repo.absolutePath("theirs.txt")};
    const std::optional<FileChangeSummary> summary = model->fileChangeSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->conflictedFiles, conflicted);
    EXPECT_TRUE(summary->modifiedFiles.isEmpty() && summary->newFiles.isEmpty() && summary->deletedFiles.isEmpty()
                && summary->renamedFiles.isEmpty())
        << summary->modifiedFiles.join(' ').toStdString();
    const QList<FileChangeSummaryPresenter::KindRow> kinds = FileChangeSummaryPresenter::visibleKinds(*summary);
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds.first().countText, "3 Conflicted");
    EXPECT_EQ(kinds.first().title, "Conflicted Files");
    EXPECT_EQ(SidebarPresenter::changeCount(*summary), 3);
    for (const FileItem &item : model->changedFiles())
        EXPECT_EQ(item.fileStatus, FileStatus::conflicted) << item.url().toStdString();
}

// "Show hidden files" reaches the tree of an open repository at once, both ways; ".git" never shows.
TEST_F(RepositoryViewModelTest, ShowHiddenFilesSettingRedrawsTheOpenTree)
{
    GitRepoFixture repo;
    repo.write(".gitignore", "*.log\n");
    repo.write("a.txt", "a");
    repo.commitAll("first");
    repo.write(".gitignore", "*.log\n*.tmp\n");
    ASSERT_TRUE(load(repo.path()));
    EXPECT_EQ(itemNames(model->fileTree()), QStringList{"a.txt"});

    for (const bool shown : {true, false}) {
        QSignalSpy finished(&model->loader(), &RepositoryLoader::refreshFinished);
        prefs->setValue(QStringLiteral("showHiddenFiles"), shown);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(itemNames(model->fileTree()), shown ? (QStringList{".gitignore", "a.txt"}) : QStringList{"a.txt"});
    }
}

// A repository that went (its git folder moved, or a folder above it renamed, which nothing
// inside it sees) is said to be gone within the root's check, and the snapshot that says so
// lists none of its files: a tree beside that word would show what is no longer there. It lies
// inside another repository, which the window never shows and never commits to instead.
TEST_F(RepositoryViewModelTest, ARepositoryThatWentIsSaidGoneAtOnceWithNoFilesBesideTheWord)
{
    const struct {
        const char *name;
        bool refreshed; // what sees it: a refresh, or only the root's check
        std::function<void(const QString &outer, const QString &root)> move;
        const char *outerAfter; // where the repository around it is then
    } cases[] = {
        {"its git folder moved", true, [](const QString &outer, const QString &root) {
             ASSERT_TRUE(QDir().rename(root + "/.git", outer + "/moved-git"));
         }, ""},
        {"a folder above it renamed", false, [](const QString &outer, const QString &) {
             ASSERT_TRUE(QDir().rename(outer, outer + "-renamed"));
         }, "-renamed"},
    };
    prefs->setValue("autoRefreshInterval", 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString outer = dir.filePath("outer");
        const QString root = outer + "/project";
        GitRepoFixture git; // for its git, kept away from the user's configuration
        git.git({"init", "-q", "-b", "main", outer});
        TestFiles::write(outer + "/o.txt", "outer\n");
        git.git({"-C", outer, "add", "o.txt"});
        git.git({"-C", outer, "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-m", "outer"});
        git.git({"init", "-q", "-b", "main", root});
        TestFiles::write(root + "/a.txt", "new\n");
        ASSERT_TRUE(load(root));
        ASSERT_FALSE(model->fileTree().isEmpty());

        int goneSaid = 0;
        QStringList filesBesideIt;
        const QMetaObject::Connection heard = model->whenChanged(RepositorySnapshot::detailsPart, model.get(), [&] {
            const std::shared_ptr<const RepositorySnapshot> now = model->snapshot();
            if (!now->errorMessage.contains("'project' is gone"))
                return;
            ++goneSaid;
            filesBesideIt += itemNames(now->fileTree) + itemNames(now->changedFiles);
        });
        c.move(outer, root);
        if (c.refreshed)
            EXPECT_FALSE(refresh());
        else
            clock.advance(ClaudeWatcher::rootCheckMs);
        EXPECT_EQ(goneSaid, 1) << model->errorMessage().toStdString();
        EXPECT_TRUE(filesBesideIt.isEmpty()) << filesBesideIt.join(' ').toStdString();
        EXPECT_FALSE(model->fileChangeSummary().has_value());
        const GitOutcome<> committed = model->repository()->actions().commit({root + "/a.txt"}, "m");
        EXPECT_TRUE(committed.text().contains("gone")) << committed.text().toStdString();
        EXPECT_EQ(git.git({"-C", outer + c.outerAfter, "rev-list", "--count", "HEAD"}).out.trimmed(), "1");
        QObject::disconnect(heard);
        model->closeRepository();
    }
}

// Reads stay out of submodules' working trees; once the repository has one, the screen says
// what that leaves out.
TEST_F(RepositoryViewModelTest, SaysWhatTheChangesLeaveOutWhileTheRepositoryHasASubmodule)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    ASSERT_TRUE(load(repo.path()));
    EXPECT_FALSE(model->hasSubmodules());
    EXPECT_EQ(StatusBarPresenter::submoduleText(model->hasSubmodules()), QString());

    // A repository of its own inside, committed as a gitlink: its git folder is a real "sub/.git".
    const QString sub = repo.absolutePath("sub");
    QDir().mkpath(sub);
    const QStringList inSub{"-C", sub, "-c", "user.name=u", "-c", "user.email=u@example.com"};
    repo.git({"-C", sub, "init", "-q"});
    repo.write("sub/f.txt", "f\n");
    repo.git(inSub + QStringList{"add", "."});
    repo.git(inSub + QStringList{"commit", "-q", "-m", "inner"});
    repo.git({"add", "sub"});
    repo.git({"commit", "-q", "-m", "with sub"});
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(model->hasSubmodules());
    EXPECT_EQ(StatusBarPresenter::submoduleText(model->hasSubmodules()),
              "Changes inside a submodule's own files are not listed here; open the submodule to see them.");
    // What it says is so: an edit inside is not among the changes.
    repo.write("sub/f.txt", "edited\n");
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(model->getModifiedFiles().isEmpty()) << model->getModifiedFiles().join(' ').toStdString();

    model->closeRepository();
    EXPECT_FALSE(model->hasSubmodules());
    ASSERT_TRUE(load(repo.path()));
    EXPECT_TRUE(model->hasSubmodules());
}

// The agent's own git, from the first command after the load: a stage, an unstage and a commit
// read the entries they moved; a switch that moves more than a refresh reads one by one reads
// everything. Either way the changes shown are git's.
TEST_F(RepositoryViewModelTest, TheAgentsStagesAndCommitsReadTheEntriesTheyMoved)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.write("src/b.txt", "b\n");
    repo.commitAll("initial");
    repo.git({"branch", "wide"});
    repo.git({"switch", "-q", "wide"});
    for (int i = 0; i < 300; ++i)
        repo.write(QStringLiteral("wide/f%1.txt").arg(i), "wide\n");
    repo.commitAll("wide");
    repo.git({"switch", "-q", "main"});
    repo.write("a.txt", "edited\n");
    repo.write("new.txt", "new\n");
    ASSERT_TRUE(load(repo.path()));
    // The watcher's first look compares the refs with the load's: the agent's commands come after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->watch().seesEverything(); }, 20000));
    settle();

    const auto lastRefresh = [] {
        const QList<LogEntry> entries = TestServices::processLog().entries();
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (it->message.startsWith("Refreshed:"))
                return it->message.section('(', -1);
        }
        return QString();
    };
    const struct {
        const char *name;
        QStringList git;
        const char *read;
        QStringList changes;
    } steps[] = {
        {"a stage", {"add", "--", "new.txt"}, "scoped, index)", {"a.txt", "new.txt"}},
        {"an unstage", {"reset", "-q", "--", "new.txt"}, "scoped, index)", {"a.txt", "new.txt"}},
        {"a stage again", {"add", "--", "new.txt", "a.txt"}, "scoped, index)", {"a.txt", "new.txt"}},
        {"a commit", {"commit", "-q", "-m", "agent"}, "scoped, index)", {}},
        {"a switch of many files", {"switch", "-q", "wide"}, "full)", {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        repo.git(step.git);
        ASSERT_TRUE(refreshedBy([&] { model->watch().refsChanged(); }));
        EXPECT_EQ(lastRefresh(), step.read);
        QStringList shown;
        for (const FileItem &item : model->changedFiles())
            shown << QDir(repo.path()).relativeFilePath(item.url());
        shown.sort();
        EXPECT_EQ(shown, step.changes);
        settle();
    }
}
