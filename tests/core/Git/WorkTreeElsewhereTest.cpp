// Git reads core.worktree only from the repository's own file, so no override of the program's
// reaches it: a stranger's repository could send the window to any folder of the user's, where
// Revert deletes files. The program works inside the folder the user opened (or the working tree
// it lies in); a working tree elsewhere opens only after a yes to a question that names it.
#include "Git/Repository.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/ProgramConsentQuestion.h"
#include "ViewModels/MainWindow/RepositoryLoader.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/FakeClock.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString realPath(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

/// A committed repository whose configuration places its working tree in a folder of the user's
/// elsewhere, which holds a file the repository's tree has too.
struct Elsewhere {
    Elsewhere()
    {
        repo.write("build.sh", "echo build\n");
        repo.commitAll("initial");
        folder = realPath(outside.path());
        QFile mine(folder + "/build.sh");
        EXPECT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own script\n");
        mine.close();
        repo.git({"config", "core.worktree", folder});
    }

    GitRepoFixture repo;
    QTemporaryDir outside;
    QString folder;
};

} // namespace

TEST(WorkTreeElsewhere, TheWindowOpensItOnlyAfterAYesThatNamesTheFolder)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    TestServices services(prefs);
    AppState appState(prefs);
    ScriptedPrompter prompter;
    FakeClock clock;
    Elsewhere e;
    const QString title = ProgramConsentQuestion::workTreeTitle();

    {
        MainWindowViewModel w(appState, services);
        w.setClock(&clock);
        QSignalSpy loaded(&w.repositoryViewModel().loader(), &RepositoryLoader::loadFinished);
        prompter.answerAlert("Cancel");
        w.repositoryViewModel().loadRepository(e.repo.path());
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_FALSE(loaded.first().first().toBool());
        ASSERT_EQ(prompter.questions().size(), 1);
        EXPECT_EQ(prompter.questions().at(0).title, title);
        EXPECT_EQ(prompter.questions().at(0).buttons, (QStringList{"Cancel", "Open"}));
        const QString asked = prompter.questions().at(0).message;
        EXPECT_TRUE(asked.contains(e.folder)) << asked.toStdString();
        EXPECT_TRUE(asked.contains("core.worktree = " + e.folder + " (set in " + e.repo.path() + "/.git/config)"))
            << asked.toStdString();
        // Not opened, and the screen says why.
        EXPECT_FALSE(w.repositoryPath().has_value());
        const QString shown = w.repositoryViewModel().errorMessage();
        EXPECT_TRUE(shown.contains("places its working tree at " + e.folder)) << shown.toStdString();
        EXPECT_TRUE(shown.contains("so it was not opened")) << shown.toStdString();
        EXPECT_FALSE(prefs.contains(trustedProgramsPreference()));

        // Open: the folder the user allowed is the repository's working tree.
        loaded.clear();
        prompter.answerAlert("Open");
        w.repositoryViewModel().loadRepository(e.repo.path());
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_TRUE(loaded.first().first().toBool()) << w.repositoryViewModel().errorMessage().toStdString();
        EXPECT_EQ(w.repositoryPath(), std::optional<QString>(e.folder));
        EXPECT_EQ(prompter.questions().size(), 2);
        // Git finds its folder from there too: a refresh reads the tree's changes.
        QSignalSpy refreshed(&w.repositoryViewModel().loader(), &RepositoryLoader::refreshFinished);
        w.repositoryViewModel().refresh();
        ASSERT_TRUE(refreshed.wait(20000));
        EXPECT_TRUE(refreshed.first().first().toBool()) << w.repositoryViewModel().errorMessage().toStdString();
    }
    Background::finish();

    // The yes is kept for that folder and that working tree: asked no more.
    {
        MainWindowViewModel again(appState, services);
        again.setClock(&clock);
        QSignalSpy loaded(&again.repositoryViewModel().loader(), &RepositoryLoader::loadFinished);
        again.repositoryViewModel().loadRepository(e.repo.path());
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_TRUE(loaded.first().first().toBool());
        EXPECT_EQ(prompter.questions().size(), 2);
    }
    Background::finish();
    QFile mine(e.folder + "/build.sh");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's own script\n");
}

TEST(WorkTreeElsewhere, WithoutAConsentItIsNotOpenedAndOnlyFoldersOutsideAreAsked)
{
    Elsewhere e;
    Repository repository(e.repo.path());
    int asked = 0;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        ++asked;
        EXPECT_EQ(programs.workTreeElsewhere, e.folder);
        return false;
    });
    const GitOutcome<> refused = repository.open();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(repository.isOpen());
    EXPECT_TRUE(refused.text().contains("outside the folder you opened")) << refused.text().toStdString();
    EXPECT_FALSE(Repository(e.repo.path()).open().ok());

    // Allowed, every read and action of it names the git folder to git.
    Repository allowed(e.repo.path());
    allowed.setProgramConsent([](const RepositoryPrograms &) { return true; });
    ASSERT_TRUE(succeeded(allowed.open()));
    EXPECT_EQ(allowed.path(), e.folder);
    EXPECT_EQ(valueOf(allowed.getStatus()).value("build.sh"), FileStatus::modified);
    EXPECT_TRUE(allowed.indexStamp().exists);
    EXPECT_TRUE(succeeded(allowed.actions().add({e.folder + "/build.sh"})));
    EXPECT_EQ(QString::fromUtf8(e.repo.git({"diff", "--cached", "--name-only"}).out), "build.sh\n");

    // A working tree inside the chosen folder, and the working tree a chosen sub-folder lies in,
    // open without a question.
    GitRepoFixture plain;
    plain.write("sub/inner/x.txt", "x\n");
    plain.commitAll("initial");
    const auto opens = [&](const QString &chosen) {
        Repository inside(chosen);
        inside.setProgramConsent([&](const RepositoryPrograms &) {
            ++asked;
            return false;
        });
        EXPECT_TRUE(succeeded(inside.open())) << chosen.toStdString();
        return inside.path();
    };
    EXPECT_EQ(opens(plain.absolutePath("sub/inner")), plain.path());
    plain.git({"config", "core.worktree", plain.absolutePath("sub")});
    EXPECT_EQ(realPath(opens(plain.path())), realPath(plain.absolutePath("sub")));
    EXPECT_EQ(asked, 1);
}
