// Git reads core.worktree only from the repository's own file, so no override of the program's
// reaches it: a stranger's repository could send the window to any folder of the user's, where
// Revert deletes files. The program works inside the folder the user opened (or the working tree
// it lies in); a working tree elsewhere opens only after a yes to a question that names it, and
// once open every run is held to the folders found then, whatever the repository says later.
#include "Git/GitRunRecorder.h"
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"
#include "Git/RepositoryContext.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/ProgramConsentQuestion.h"
#include "Pipeline/RepositoryLoader.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/FakeClock.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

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

QByteArray heldFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(absent)");
}

/// How the repository the program opens keeps its git folder, and where it is opened from.
struct OpenedLayout {
    const char *name;
    bool gitdirFile;       ///< a "gitdir:" file naming a git folder elsewhere
    const char *openedAt;  ///< relative to the working tree's top
};

/// What the user asks of the repository once its configuration sends git elsewhere; each leaves
/// `expected` at its path in the working tree, or in what `revision` names (":" the index).
struct HeldAction {
    const char *name;
    std::function<GitOutcome<>(RepositoryActions &, const GitRepoFixture &)> run;
    const char *path;
    QByteArray expected;
    const char *revision = nullptr;
};

} // namespace

TEST(WorkTreeElsewhere, OnceOpenEveryRunWorksInTheFolderOpenedWhateverTheRepositorySaysLater)
{
    const OpenedLayout layouts[] = {{"a .git folder, opened at the top", false, ""},
                                    {"a gitdir: file, opened in a sub-folder", true, "docs"}};
    const HeldAction actions[] = {
        {"switch to a branch that adds .bashrc",
         [](RepositoryActions &a, const GitRepoFixture &) {
             const GitOutcome<QStringList> carried = a.switchToBranch("other");
             if (!carried)
                 return carried.failed();
             EXPECT_EQ(carried.value(), (QStringList{"a.txt", "new.txt"}));
             return GitOutcome<>::success();
         },
         ".bashrc", "the branch's\n"},
        {"revert", [](RepositoryActions &a, const GitRepoFixture &r) { return a.revert({r.absolutePath("a.txt")}); },
         "a.txt", "a\n"},
        {"stage", [](RepositoryActions &a, const GitRepoFixture &r) { return a.add({r.absolutePath("new.txt")}); },
         "new.txt", "ours\n", ":"},
        {"commit",
         [](RepositoryActions &a, const GitRepoFixture &r) { return a.commit({r.absolutePath("a.txt")}, "change"); },
         "a.txt", "a, changed\n", "HEAD:"},
    };
    for (const OpenedLayout &layout : layouts) {
        for (const HeldAction &action : actions) {
            SCOPED_TRACE(std::string(layout.name) + ": " + action.name);
            GitRepoFixture repo;
            repo.write("a.txt", "a\n");
            repo.write("docs/readme.txt", "docs\n");
            repo.commitAll("initial");
            repo.git({"checkout", "-q", "-b", "other"});
            repo.write(".bashrc", "the branch's\n");
            repo.commitAll("adds .bashrc");
            repo.git({"checkout", "-q", "main"});
            QTemporaryDir store;
            QString gitDir = realPath(repo.path() + "/.git");
            if (layout.gitdirFile) {
                gitDir = realPath(store.path()) + "/store.git";
                ASSERT_TRUE(QDir().rename(repo.path() + "/.git", gitDir));
                repo.write(".git", "gitdir: " + gitDir.toUtf8() + "\n");
            }
            // The user's own folder, with files of the same names as the repository's.
            QTemporaryDir home;
            const QString folder = realPath(home.path());
            for (const char *name : {"a.txt", "keep.txt", "new.txt"}) {
                QFile mine(folder + "/" + name);
                ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
                mine.write("the user's own\n");
            }

            Repository repository(std::make_shared<GitRunner>(), repo.absolutePath(QString::fromLatin1(layout.openedAt)));
            QStringList asked;
            repository.setProgramConsent([&](const RepositoryPrograms &programs) {
                for (const RepositoryProgram &program : programs.programs)
                    asked << program.setting;
                return false;
            });
            ASSERT_TRUE(succeeded(repository.open()));
            ASSERT_EQ(realPath(repository.path()), realPath(repo.path()));

            // Outside the program, the repository now places its working tree in the user's folder.
            repo.git({"config", "core.worktree", folder});
            repo.write("a.txt", "a, changed\n");
            repo.write("new.txt", "ours\n");
            GitRunRecorder recorder(*repository.runner());
            RepositoryActions acting = repository.actions();
            ASSERT_TRUE(succeeded(action.run(acting, repo)));
            const GitOutcome<StatusMap> status = repository.getStatus();
            ASSERT_TRUE(succeeded(status));
            EXPECT_FALSE(status.value().contains("keep.txt"));
            // Every run, the program's own reads of the configuration included, named both folders.
            const QList<GitRunRecord> runs = recorder.runs();
            ASSERT_FALSE(runs.isEmpty());
            for (const GitRunRecord &run : runs) {
                EXPECT_EQ(run.gitDirectory, gitDir) << run.commandLine().toStdString();
                EXPECT_EQ(realPath(run.workTree), realPath(repo.path())) << run.commandLine().toStdString();
            }

            if (action.revision)
                EXPECT_EQ(repo.git({"cat-file", "blob", QString::fromLatin1(action.revision) + action.path}).out,
                          action.expected);
            else
                EXPECT_EQ(heldFileBytes(repo.absolutePath(action.path)), action.expected);
            // The user's folder is as it was: nothing written, nothing taken from it.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{"a.txt", "keep.txt", "new.txt"}));
            for (const char *name : {"a.txt", "keep.txt", "new.txt"})
                EXPECT_EQ(heldFileBytes(folder + "/" + name), "the user's own\n") << name;
            // Nobody was asked about where git works: the setting has no say any more.
            EXPECT_FALSE(asked.contains("core.worktree")) << asked.join(", ").toStdString();
        }
    }
}

// What a caller adds to a run's environment (a scratch index, say) never chooses the repository.
TEST(WorkTreeElsewhere, ACallersEnvironmentDoesNotMoveARunOfAnOpenRepository)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    GitRepoFixture other;
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    ASSERT_TRUE(succeeded(repository.open()));
    QProcessEnvironment env;
    env.insert("GIT_DIR", other.path() + "/.git");
    env.insert("GIT_WORK_TREE", other.path());
    env.insert("GIT_COMMON_DIR", other.path() + "/.git");
    GitRunOptions options;
    options.extraEnv = env;
    options.location = GitRunLocation{repository.gitDirectories().own, {}, repository.path()};
    const GitResult result = GitRunner().run(repo.path(), {"rev-parse", "--show-toplevel", "--git-common-dir"}, options);
    ASSERT_TRUE(result.ok()) << result.err.toStdString();
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(realPath(QString::fromUtf8(lines.at(0))), realPath(repo.path()));
    EXPECT_EQ(realPath(QString::fromUtf8(lines.at(1))), realPath(repo.path() + "/.git"));
}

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

// The load asks nobody from its own thread: once its work is over it hands the question to the
// window's thread, where it is asked with nothing waiting for the answer, and a yes loads again.
TEST(WorkTreeElsewhere, TheLoadAsksOnTheWindowsThreadOnceItsWorkIsOver)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    FakeClock clock;
    ScriptedPrompter prompter;
    QObject window;
    Elsewhere e;
    RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), prefs, clock);
    model.setProgramQuestion(ProgramConsentQuestion::make(prompter, prefs, &window));
    QList<bool> idleWhenAsked;
    prompter.whenAsked([&](const ScriptedPrompter::Question &asked) {
        EXPECT_EQ(asked.thread, QCoreApplication::instance()->thread());
        EXPECT_TRUE(model.isLoading());
        idleWhenAsked << QTest::qWaitFor([] { return Background::pool()->activeThreadCount() == 0; }, 20000);
    });

    QSignalSpy loaded(&model.loader(), &RepositoryLoader::loadFinished);
    prompter.answerAlert("Open");
    model.loadRepository(e.repo.path());
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(loaded.first().first().toBool()) << model.errorMessage().toStdString();
    EXPECT_EQ(model.repositoryPath(), e.folder);
    EXPECT_EQ(prompter.questions().size(), 1);
    EXPECT_EQ(idleWhenAsked, QList<bool>{true});
    prompter.whenAsked({});
    Background::finish();
}

TEST(WorkTreeElsewhere, WithoutAConsentItIsNotOpenedAndOnlyFoldersOutsideAreAsked)
{
    Elsewhere e;
    Repository repository(std::make_shared<GitRunner>(), e.repo.path());
    int asked = 0;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        ++asked;
        EXPECT_EQ(programs.workTreeElsewhere, e.folder);
        return false;
    });
    const GitOutcome<> refused = repository.open();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(asked, 1);
    // The question goes with the failure, for whoever asks it on its own thread.
    EXPECT_EQ(refused.failure().kind, RepositoryError::workTreeElsewhere);
    ASSERT_TRUE(refused.failure().question);
    EXPECT_EQ(refused.failure().question->workTreeElsewhere, e.folder);
    EXPECT_FALSE(repository.isOpen());
    EXPECT_TRUE(refused.text().contains("outside the folder you opened")) << refused.text().toStdString();
    EXPECT_FALSE(Repository(std::make_shared<GitRunner>(), e.repo.path()).open().ok());

    // Allowed, every read and action of it names the git folder to git.
    Repository allowed(std::make_shared<GitRunner>(), e.repo.path());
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
        Repository inside(std::make_shared<GitRunner>(), chosen);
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
