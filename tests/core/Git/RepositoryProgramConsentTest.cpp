// A folder can arrive with its .git (an archive, a shared drive), or with a .git file that points
// at a repository elsewhere. The programs that repository's own configuration names run for what
// the user asks only after the user said yes once; core.fsmonitor never runs.
#include "Git/GitRunRecorder.h"
#include "Git/ProgramSettings.h"
#include "Git/RepositoryPrograms.h"
#include "Git/Repository.h"
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/ProgramConsentQuestion.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/ChildProcesses.h"
#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/ScratchGitGlobal.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A program that leaves a line in its own marker file each time anything runs it, and exits
/// with `exitCode`. Shell built-ins only.
class Stub {
public:
    explicit Stub(const char *name, int exitCode = 0)
    {
        m_marker = m_dir.filePath(QStringLiteral("ran.log"));
        m_script = m_dir.filePath(QString::fromLatin1(name));
        QFile file(m_script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$0 $*\" >> '" + m_marker.toUtf8() + "'\nexit " + QByteArray::number(exitCode)
                   + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString script() const { return m_script; }
    bool ran() const { return QFileInfo::exists(m_marker); }
    void reset() { QFile::remove(m_marker); }

private:
    QTemporaryDir m_dir;
    QString m_marker;
    QString m_script;
};

/// Where the repository's git folder lives: in the working tree, or elsewhere behind a
/// "gitdir:" file.
struct Layout {
    const char *name;
    bool gitdirFile;
};

const Layout kLayouts[] = {{"a .git folder", false}, {"a gitdir: file", true}};

const QString kQuestion = QStringLiteral("Use This Repository's Programs and Settings?");

class RepositoryProgramConsent : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        services = std::make_unique<TestServices>(*prefs);
        appState = std::make_unique<AppState>(*prefs);
        // The user's own ssh: what git runs when the repository's ssh command is switched off.
        global.write("[core]\n\tsshCommand = " + QFile::encodeName(usersSsh.script()) + "\n");
    }

    void TearDown() override
    {
        windows.clear();
        Background::finish();
    }

    /// A committed repository whose own configuration names an ssh command (for its ssh remote),
    /// a file-system monitor, and a pre-commit hook.
    void plant(const Layout &layout)
    {
        GitRepoFixture &repo = *this->repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        gitDir = repo.path() + "/.git";
        if (layout.gitdirFile) {
            gitDir = QFileInfo(elsewhere.path()).canonicalFilePath() + "/store.git";
            ASSERT_TRUE(QDir().rename(repo.path() + "/.git", gitDir));
            repo.write(".git", "gitdir: " + gitDir.toUtf8() + "\n");
        }
        repo.git({"remote", "add", "origin", "ssh://127.0.0.1:1/project.git"});
        repo.git({"config", "core.sshCommand", ssh.script()});
        repo.git({"config", "core.fsmonitor", fsmonitor.script()});
        const QString hook = gitDir + "/hooks/pre-commit";
        ASSERT_TRUE(QFile::copy(hookStub.script(), hook));
        QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        hookPath = hook;
    }

    MainWindowViewModel &newWindow()
    {
        GitRepoFixture &repo = *this->repo;
        windows.push_back(std::make_unique<MainWindowViewModel>(*appState, *services));
        windows.back()->setClock(&clock);
        MainWindowViewModel &w = *windows.back();
        w.repositoryViewModel().loadRepository(repo.path());
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.repositoryPath() == repo.path(); }, 20000));
        return w;
    }

    /// a.txt committed, and a change of "staged before.txt" staged, which a commit of other
    /// files leaves staged.
    void commitWithAChangeStagedBefore()
    {
        repo->write("a.txt", "a\n");
        repo->write("staged before.txt", "kept staged\n");
        repo->commitAll("initial");
        repo->write("staged before.txt", "kept staged, changed\n");
        repo->git({"add", "--", "staged before.txt"});
    }

    void fetch(MainWindowViewModel &w)
    {
        w.performGitUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isUpdating(); }, 20000));
    }

    void commit(MainWindowViewModel &w, const QByteArray &content)
    {
        repo->write("a.txt", content);
        w.setCommitMessage("change");
        bool done = false;
        QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { done = true; });
        w.performCommit({repo->absolutePath("a.txt")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }

    QStringList alertTitles() const
    {
        QStringList titles;
        for (const ScriptedPrompter::Question &q : prompter->questions())
            titles << q.title;
        return titles;
    }

    QString alertMessage(const QString &title) const
    {
        const QList<ScriptedPrompter::Question> &asked = prompter->questions();
        for (auto q = asked.crbegin(); q != asked.crend(); ++q)
            if (q->title == title)
                return q->message;
        return {};
    }

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ScriptedPrompter> prompter = std::make_unique<ScriptedPrompter>();
    FakeClock clock;
    std::unique_ptr<GitRepoFixture> repo = std::make_unique<GitRepoFixture>();
    // After the first fixture, which points HOME at its own folder.
    ScratchGitGlobal global;
    QString gitDir;
    QString hookPath;
    Stub ssh{"repository-ssh", 1};
    Stub usersSsh{"users-ssh", 1};
    Stub fsmonitor{"repository-fsmonitor", 1};
    Stub hookStub{"repository-hook"};
    std::vector<std::unique_ptr<MainWindowViewModel>> windows;
};

} // namespace

TEST_F(RepositoryProgramConsent, WithoutAYesNothingTheRepositoryNamesRunsAndTheFailureSaysWhy)
{
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        windows.clear();
        Background::finish();
        // One after the other: a prompter puts back the one before it when it goes.
        prompter.reset();
        prompter = std::make_unique<ScriptedPrompter>();
        repo = std::make_unique<GitRepoFixture>();
        for (Stub *stub : {&ssh, &usersSsh, &fsmonitor, &hookStub})
            stub->reset();
        plant(layout);
        GitRepoFixture &repo = *this->repo;
        ScriptedPrompter &prompter = *this->prompter;
        MainWindowViewModel &w = newWindow();

        // "Run Without Them" holds for the action that asked: the fetch, then the push, each asks.
        prompter.answerAlert("Run Without Them");
        prompter.answerAlert(0);
        fetch(w);
        prompter.answerAlert("Run Without Them");
        prompter.answerAlert(0);
        w.pushChanges();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isPushing(); }, 20000));
        EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Update Failed", kQuestion, "Push Failed"}));

        // The question names each program and where it is set; the monitor is not asked about.
        const QString question = alertMessage(kQuestion);
        EXPECT_TRUE(question.contains(repo.path())) << question.toStdString();
        EXPECT_TRUE(question.contains("core.sshCommand = " + ssh.script() + " (set in " + gitDir + "/config)"))
            << question.toStdString();
        EXPECT_FALSE(question.contains("fsmonitor")) << question.toStdString();
        // A fetch and a push run no commit hook: that is the commit's question.
        EXPECT_FALSE(question.contains("pre-commit")) << question.toStdString();

        // Git ran with the user's own ssh, and the failure says, after git's own reason, what was
        // left out, and offers to ask again.
        EXPECT_FALSE(ssh.ran());
        EXPECT_TRUE(usersSsh.ran());
        for (const char *failed : {"Update Failed", "Push Failed"}) {
            const QString text = alertMessage(failed);
            const qsizetype gitsReason = text.indexOf("fatal: ");
            const qsizetype leftOut = text.indexOf("This action ran without the repository's own programs");
            EXPECT_TRUE(gitsReason >= 0 && leftOut > gitsReason) << text.toStdString();
            EXPECT_TRUE(text.contains("core.sshCommand = " + ssh.script())) << text.toStdString();
            EXPECT_TRUE(text.contains("asked about them again")) << text.toStdString();
        }
        for (const ScriptedPrompter::Question &q : prompter.questions()) {
            if (q.title != kQuestion) {
                EXPECT_EQ(q.buttons, (QStringList{"OK", "Ask Again"}));
            }
        }

        // The commit that follows asks again, about its hook alone (once for all the git runs it
        // makes), and without a yes runs neither hook nor monitor.
        prompter.answerAlert("Run Without Them");
        commit(w, "b\n");
        ASSERT_EQ(alertTitles().size(), 5);
        EXPECT_EQ(alertTitles().at(4), kQuestion);
        const QString commitQuestion = prompter.questions().at(4).message;
        EXPECT_TRUE(commitQuestion.contains("pre-commit hook (in " + gitDir + "/hooks)")) << commitQuestion.toStdString();
        EXPECT_FALSE(commitQuestion.contains("core.sshCommand")) << commitQuestion.toStdString();
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"}).out).trimmed(), "change");
        EXPECT_FALSE(hookStub.ran());
        EXPECT_FALSE(fsmonitor.ran());
        EXPECT_FALSE(ssh.ran());
        EXPECT_FALSE(prefs->contains(trustedProgramsPreference()));
    }
}

TEST_F(RepositoryProgramConsent, AYesRunsThemUntilTheConfigurationChangesButNeverTheMonitor)
{
    plant(kLayouts[1]);
    GitRepoFixture &repo = *this->repo;
    ScriptedPrompter &prompter = *this->prompter;
    MainWindowViewModel &w = newWindow();

    prompter.answerAlert("Allow");
    prompter.answerAlert(0);
    fetch(w);
    ASSERT_EQ(alertTitles(), (QStringList{kQuestion, "Update Failed"}));
    EXPECT_TRUE(ssh.ran());
    EXPECT_FALSE(usersSsh.ran());
    // The repository's own ssh command failed; nothing was left out, so nothing says so.
    EXPECT_FALSE(alertMessage("Update Failed").contains("were not run")) << alertMessage("Update Failed").toStdString();

    // The commit's own hook is the commit's question; a yes for it keeps the fetch's yes.
    prompter.answerAlert("Allow");
    commit(w, "b\n");
    EXPECT_TRUE(hookStub.ran());
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Update Failed", kQuestion}));

    // Kept for the working tree's real path: another window asks nothing.
    const QVariantMap kept = prefs->value(trustedProgramsPreference()).toMap();
    EXPECT_EQ(kept.keys(), QStringList{repo.path()});
    MainWindowViewModel &second = newWindow();
    ssh.reset();
    prompter.answerAlert(0);
    fetch(second);
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Update Failed", kQuestion, "Update Failed"}));
    EXPECT_TRUE(ssh.ran());

    // Another ssh command is another program: asked again.
    repo.git({"config", "core.sshCommand", ssh.script() + " -v"});
    ssh.reset();
    prompter.answerAlert("Run Without Them");
    prompter.answerAlert(0);
    fetch(second);
    ASSERT_EQ(alertTitles().size(), 6);
    EXPECT_EQ(alertTitles().at(4), kQuestion);
    EXPECT_TRUE(alertMessage(kQuestion).contains("core.sshCommand = " + ssh.script() + " -v"));
    EXPECT_FALSE(ssh.ran());

    // Allowed or not, the monitor never ran: not for the load, the commit, or any fetch.
    EXPECT_FALSE(fsmonitor.ran());
}

// The question comes before the commit's work: when it is on screen, on the window's thread,
// nothing of the commit has run, not even its first read (what was staged before it). Cancelled,
// no git of the commit runs and nothing is said to have failed; allowed, the commit runs its hook.
TEST_F(RepositoryProgramConsent, TheWindowAsksOnItsThreadBeforeAnyGitOfTheCommit)
{
    plant(kLayouts[0]);
    GitRepoFixture &repo = *this->repo;
    ScriptedPrompter &prompter = *this->prompter;
    MainWindowViewModel &w = newWindow();
    GitRunRecorder recorder(*services->services().gitRunner);
    const auto userRuns = [&recorder] {
        QStringList lines;
        for (const GitRunRecord &run : recorder.runs())
            if (run.userAction && !run.configurationRead)
                lines << run.commandLine();
        return lines;
    };
    // The commit's own runs: its user runs, and its first read.
    const auto commitRuns = [&] {
        QStringList lines = userRuns();
        for (const GitRunRecord &run : recorder.runs())
            if (run.args.contains("--cached") && run.args.contains("--name-only"))
                lines << run.commandLine();
        return lines;
    };
    QList<QStringList> runsWhenAsked;
    prompter.whenAsked([&](const ScriptedPrompter::Question &asked) {
        EXPECT_EQ(asked.thread, QCoreApplication::instance()->thread());
        runsWhenAsked << commitRuns();
    });

    recorder.clear();
    prompter.answerAlert("Cancel");
    commit(w, "b\n");
    EXPECT_FALSE(w.gitActions().isCommitting());
    EXPECT_EQ(alertTitles(), QStringList{kQuestion});
    EXPECT_EQ(userRuns(), QStringList());
    EXPECT_FALSE(hookStub.ran());
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"}).out).trimmed(), "initial");

    recorder.clear();
    prompter.answerAlert("Allow");
    commit(w, "c\n");
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, kQuestion}));
    EXPECT_TRUE(hookStub.ran());
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"}).out).trimmed(), "change");
    EXPECT_EQ(runsWhenAsked, (QList<QStringList>{{}, {}}));
    prompter.whenAsked({});
}

// Git runs a hook by its name: executables called anything else, however many and wherever they
// sort, are never asked about and leave out none that runs. A yes covers the hooks the question
// listed; one added after it is a program no yes covered.
TEST_F(RepositoryProgramConsent, TheQuestionListsEveryHookGitRunsWhateverElseTheFolderHolds)
{
    plant(kLayouts[0]);
    Stub never("never-run");
    for (int i = 0; i < 200; ++i) {
        const QString path = gitDir + QString::asprintf("/hooks/a%03d", i);
        ASSERT_TRUE(QFile::copy(never.script(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ScriptedPrompter &prompter = *this->prompter;
    MainWindowViewModel &w = newWindow();

    prompter.answerAlert("Allow");
    commit(w, "b\n");
    ASSERT_EQ(alertTitles(), QStringList{kQuestion});
    const QString question = alertMessage(kQuestion);
    EXPECT_TRUE(question.contains("pre-commit hook (in " + gitDir + "/hooks)")) << question.toStdString();
    EXPECT_FALSE(question.contains("a000")) << question.toStdString();
    EXPECT_TRUE(hookStub.ran());
    EXPECT_FALSE(never.ran());

    Stub later("later-hook");
    ASSERT_TRUE(QFile::copy(later.script(), gitDir + "/hooks/commit-msg"));
    QFile::setPermissions(gitDir + "/hooks/commit-msg", QFile::ReadOwner | QFile::ExeOwner);
    hookStub.reset();
    prompter.answerAlert("Run Without Them");
    commit(w, "c\n");
    ASSERT_EQ(alertTitles(), (QStringList{kQuestion, kQuestion}));
    EXPECT_TRUE(alertMessage(kQuestion).contains("commit-msg hook (in " + gitDir + "/hooks)"))
        << alertMessage(kQuestion).toStdString();
    EXPECT_FALSE(later.ran());
    EXPECT_FALSE(hookStub.ran());
}

// A ".git" file whose line ends come before a NUL names the folder with those line ends, as git
// reads it: beside a decoy of the name without them, the question lists the hooks git runs.
TEST_F(RepositoryProgramConsent, TheQuestionListsTheHooksOfTheFolderGitReadsADotGitFileAs)
{
    plant(kLayouts[1]);
    GitRepoFixture &repo = *this->repo;
    const QString decoy = gitDir;
    gitDir = decoy + "\r\n";
    ASSERT_TRUE(QDir().rename(decoy, gitDir));
    // A git folder to git too: a HEAD, objects and refs.
    for (const char *folder : {"/objects", "/refs", "/hooks"})
        ASSERT_TRUE(QDir().mkpath(decoy + folder));
    QFile head(decoy + "/HEAD");
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write("ref: refs/heads/main\n");
    head.close();
    Stub never("decoy-hook");
    ASSERT_TRUE(QFile::copy(never.script(), decoy + "/hooks/pre-commit"));
    QFile::setPermissions(decoy + "/hooks/pre-commit", QFile::ReadOwner | QFile::ExeOwner);
    repo.write(".git", QByteArrayLiteral("gitdir: ") + decoy.toUtf8() + QByteArrayLiteral("\r\n\0\n"));
    ScriptedPrompter &prompter = *this->prompter;
    MainWindowViewModel &w = newWindow();

    prompter.answerAlert("Allow");
    commit(w, "b\n");
    ASSERT_EQ(alertTitles(), QStringList{kQuestion});
    const QString question = alertMessage(kQuestion);
    EXPECT_TRUE(question.contains("pre-commit hook (in " + gitDir + "/hooks)")) << question.toStdString();
    EXPECT_FALSE(question.contains(decoy + "/hooks")) << question.toStdString();
    EXPECT_TRUE(hookStub.ran());
    EXPECT_FALSE(never.ran());
}

// More programs than one question can list: the action is refused and says why, with nothing
// asked, run or kept.
TEST_F(RepositoryProgramConsent, AnActionNeedingMoreThanOneQuestionCanListIsRefused)
{
    plant(kLayouts[0]);
    GitRepoFixture &repo = *this->repo;
    for (int i = 0; i < RepositoryPrograms::kMaxAsked; ++i)
        repo.git({"config", QString::asprintf("filter.f%02d.clean", i), ssh.script()});
    ScriptedPrompter &prompter = *this->prompter;
    MainWindowViewModel &w = newWindow();

    prompter.answerAlert(0);
    commit(w, "b\n");
    ASSERT_EQ(alertTitles(), QStringList{"Commit Failed"});
    EXPECT_TRUE(alertMessage("Commit Failed").contains("more than one question can list"))
        << alertMessage("Commit Failed").toStdString();
    EXPECT_FALSE(hookStub.ran());
    EXPECT_FALSE(ssh.ran());
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"}).out).trimmed(), "initial");
    EXPECT_FALSE(prefs->contains(trustedProgramsPreference()));
}

TEST_F(RepositoryProgramConsent, ProgramsOnlyTheUsersOwnConfigurationNamesRunUnasked)
{
    ScratchGitGlobal global;
    GitRepoFixture &repo = *this->repo;
    ScriptedPrompter &prompter = *this->prompter;
    Stub usersHook("users-hook");
    QTemporaryDir hooks;
    ASSERT_TRUE(QFile::copy(usersHook.script(), hooks.filePath("pre-commit")));
    QFile::setPermissions(hooks.filePath("pre-commit"), QFile::ReadOwner | QFile::ExeOwner);
    global.write("[core]\n\tsshCommand = " + ssh.script().toUtf8() + "\n\thooksPath = " + hooks.path().toUtf8()
                 + "\n\tfsmonitor = " + fsmonitor.script().toUtf8() + "\n");
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"remote", "add", "origin", "ssh://127.0.0.1:1/project.git"});
    // An executable hook in the repository's own folder is not used while the user's hooks
    // folder is set, so it is no program to ask about.
    ASSERT_TRUE(QFile::copy(hookStub.script(), repo.path() + "/.git/hooks/pre-commit"));

    MainWindowViewModel &w = newWindow();
    prompter.answerAlert(0);
    fetch(w);
    EXPECT_EQ(alertTitles(), QStringList{"Update Failed"});
    EXPECT_FALSE(alertMessage("Update Failed").contains("were not run"));
    EXPECT_TRUE(ssh.ran());
    commit(w, "b\n");
    EXPECT_TRUE(usersHook.ran());
    EXPECT_FALSE(hookStub.ran());
    EXPECT_FALSE(fsmonitor.ran());
    EXPECT_EQ(alertTitles().size(), 1);
}

namespace {

/// The answer `question` gives about `programs`, asked on this thread.
ConsentAnswer answerOf(ProgramQuestion &question, const RepositoryPrograms &programs)
{
    std::optional<ConsentAnswer> answer;
    question.ask(programs, [&answer](ConsentAnswer given) { answer = given; });
    EXPECT_TRUE(answer.has_value()) << "no answer while no other question was on screen";
    return answer.value_or(ConsentAnswer::cancelled());
}

} // namespace

TEST(RepositoryProgramConsentAnswers, AreKeptPerWorkingTreeAndProgramsAndNeverImported)
{
    TestServices services;
    ScriptedPrompter prompter;
    QObject window;
    const std::shared_ptr<ProgramQuestion> question =
        ProgramConsentQuestion::make(services.services().prompter, services.prefs(), &window);
    const auto consent = [&question](const RepositoryPrograms &asked) { return answerOf(*question, asked); };
    RepositoryPrograms programs{"/work/repo", {{"core.sshCommand", "evil", "/work/repo/.git/config", "f1"}}};

    // Dismissed, or the default button (the one that changes nothing): the action does not
    // run, and the next one asks again.
    EXPECT_EQ(ProgramConsentQuestion::buttons().value(0), "Cancel");
    prompter.answerAlert(-1);
    EXPECT_TRUE(consent(programs).cancels());
    prompter.answerAlert(0);
    EXPECT_TRUE(consent(programs).cancels());
    EXPECT_EQ(prompter.questions().size(), 2);
    // Without them: for that action only; the next one asks again.
    prompter.answerAlert("Run Without Them");
    EXPECT_FALSE(consent(programs));
    prompter.answerAlert("Run Without Them");
    const ConsentAnswer again = consent(programs);
    EXPECT_FALSE(again.allows() || again.cancels());
    EXPECT_EQ(prompter.questions().size(), 4);
    EXPECT_EQ(prompter.questions().at(0).buttons, ProgramConsentQuestion::buttons());
    EXPECT_EQ(prompter.questions().at(0).style, Prompter::Style::Warning);

    // A yes for more programs covers fewer; one program more asks again.
    RepositoryPrograms two = programs;
    two.programs.append({"pre-commit hook", "/work/repo/.git/hooks/pre-commit", "/work/repo/.git/hooks", "f2"});
    prompter.answerAlert("Allow");
    EXPECT_TRUE(consent(two));
    RepositoryPrograms other = two;
    other.repository = "/work/other";
    EXPECT_FALSE(ProgramConsentQuestion::allowedBefore(services.prefs(), other));
    RepositoryPrograms one = two;
    one.programs.removeLast();
    EXPECT_TRUE(ProgramConsentQuestion::allowedBefore(services.prefs(), one));
    RepositoryPrograms three = two;
    three.programs.append({"filter.x.clean", "evil", "/work/repo/.git/config", "f3"});
    EXPECT_FALSE(ProgramConsentQuestion::allowedBefore(services.prefs(), three));

    // A yes given holds for the session, and is on record for a load's open.
    EXPECT_TRUE(question->recorded()(two).allows());
    EXPECT_TRUE(question->recorded()(one).allows());
    EXPECT_TRUE(question->recorded()(three).cancels());
    EXPECT_EQ(prompter.questions().size(), 5);

    // The window gone, nothing is asked and nothing is allowed.
    const std::shared_ptr<ProgramQuestion> orphan = [&] {
        QObject gone;
        return ProgramConsentQuestion::make(services.services().prompter, services.prefs(), &gone);
    }();
    EXPECT_TRUE(answerOf(*orphan, three).cancels());
    EXPECT_EQ(prompter.questions().size(), 5);

    // Trust is given on this machine: settings files neither carry it out nor bring it in.
    EXPECT_FALSE(SettingsTransfer::exportJson(services.prefs()).json.contains("TrustedRepositoryPrograms"));
    const SettingsTransfer::ImportPlan plan =
        SettingsTransfer::planImport(R"({"TrustedRepositoryPrograms": {"/work/x": ["f1"]}, "tabWidth": 4})");
    ASSERT_EQ(plan.values.size(), 1);
    EXPECT_EQ(plan.values.at(0).first, "tabWidth");
}

// A question is modal: while it is on screen the window's loop goes on, and other actions reach
// their own question. None is shown over it: each waits its turn, and one that needs the same
// answer takes the answer given, whatever it is, without a question of its own.
TEST(RepositoryProgramConsentAnswers, OneQuestionIsOnScreenAtATime)
{
    TestServices services;
    ScriptedPrompter prompter;
    QObject window;
    const std::shared_ptr<ProgramQuestion> question =
        ProgramConsentQuestion::make(services.services().prompter, services.prefs(), &window);
    const RepositoryPrograms ssh{"/work/repo", {{"core.sshCommand", "evil", "/work/repo/.git/config", "f1"}}};
    const RepositoryPrograms hook{
        "/work/repo", {{"pre-commit hook", "/work/repo/.git/hooks/pre-commit", "/work/repo/.git/hooks", "f2", true}}};
    QStringList answered;
    const auto noting = [&answered](const QString &who) {
        return [&answered, who](ConsentAnswer answer) {
            answered << who + (answer.allows() ? " allowed" : answer.cancels() ? " cancelled" : " without");
        };
    };
    int shown = 0;
    prompter.whenAsked([&](const ScriptedPrompter::Question &) {
        if (++shown > 1)
            return;
        // What the modal's loop delivers while the first question is on screen.
        question->ask(ssh, noting("second push"));
        question->ask(hook, noting("commit"));
        EXPECT_EQ(prompter.questions().size(), 1);
        EXPECT_TRUE(answered.isEmpty());
    });
    prompter.answerAlert("Run Without Them");
    prompter.answerAlert("Allow");
    question->ask(ssh, noting("push"));

    EXPECT_EQ(answered, (QStringList{"push without", "second push without", "commit allowed"}));
    ASSERT_EQ(prompter.questions().size(), 2);
    EXPECT_TRUE(prompter.questions().at(1).message.contains("pre-commit hook"))
        << prompter.questions().at(1).message.toStdString();
    prompter.whenAsked({});

    // The yes is the session's too: asked again, it is answered without a question.
    answered.clear();
    question->ask(hook, noting("next commit"));
    EXPECT_EQ(answered, QStringList{"next commit allowed"});
    EXPECT_EQ(prompter.questions().size(), 2);
}

// The question shows every program a yes to it covers: none is left to an "and more".
TEST(RepositoryProgramConsentAnswers, TheQuestionShowsEveryProgramItsYesCovers)
{
    RepositoryPrograms programs{"/work/repo", {}};
    for (int i = 0; i < RepositoryPrograms::kMaxAsked; ++i)
        programs.programs.append({QString::asprintf("filter.f%02d.clean", i), "evil", "/work/repo/.git/config",
                                  QString::number(i)});
    const QString message = ProgramConsentQuestion::message(programs);
    for (const RepositoryProgram &program : programs.programs)
        EXPECT_TRUE(message.contains(program.description())) << program.setting.toStdString();
    EXPECT_FALSE(message.contains("• and ")) << message.toStdString();
}

namespace {

/// `git config --list -z --show-scope --show-origin` output from (scope, origin, entry) rows.
QByteArray listing(std::initializer_list<std::tuple<const char *, const char *, const char *>> rows)
{
    QByteArray out;
    for (const auto &[scope, origin, entry] : rows)
        out += QByteArray(scope) + '\0' + "file:" + origin + '\0' + entry + '\0';
    return out;
}

} // namespace

TEST(ProgramSettingsLists, TheRepositorysOwnProgramsAreNamedAndOffTheUsersOwnStay)
{
    using O = GitRunner::ConfigOverride;
    // Hooks off, then what every run sets (the monitor, housekeeping, encodings).
    const QList<O> base = QList<O>{{"core.hooksPath", "/dev/null"}} + ProgramSettings::everyRun();
    const QProcessEnvironment env;
    const struct {
        const char *name;
        QByteArray listing;
        QStringList named;       // settings of the programs to ask about
        QList<O> declined;       // what a run without them sets
    } cases[] = {
        {"the user's own programs are no question",
         listing({{"global", "/home/u/.gitconfig", "core.sshcommand\nmy-ssh"},
                  {"global", "/home/u/.gitconfig", "credential.helper\nstore"},
                  {"local", ".git/config", "core.fsmonitor\nevil"}}),
         {}, base},
        {"a repository's ssh command and helper; the user's helper and hooks folder kept",
         listing({{"global", "/home/u/.gitconfig", "credential.helper\nstore"},
                  {"global", "/home/u/.gitconfig", "core.hookspath\n/home/u/hooks"},
                  {"local", ".git/config", "core.sshcommand\nevil"},
                  {"local", ".git/config", "credential.https://example.com.helper\nevil"}}),
         {"core.sshCommand", "credential.https://example.com.helper"},
         QList<O>{{"core.hooksPath", "/home/u/hooks"}} + ProgramSettings::everyRun()
             + QList<O>{{"core.sshCommand", "ssh"}, {"credential.helper", ""}, {"credential.helper", "store"}}},
        {"the user's own value of the key the repository also set",
         listing({{"global", "/home/u/.gitconfig", "core.sshcommand\nmy-ssh"},
                  {"local", ".git/config", "core.sshcommand\nevil"},
                  {"local", ".git/config", "gpg.x509.program\nevil"}}),
         {"core.sshCommand", "gpg.x509.program"},
         base + QList<O>{{"core.sshCommand", "my-ssh"}, {"gpg.x509.program", "gpgsm"}}},
        {"an included file, a driver, a remote's upload-pack; an empty helper names nothing",
         listing({{"local", "/repo/shipped.cfg", "filter.Evil.clean\nevil"},
                  {"worktree", "/repo/.git/config.worktree", "remote.origin.uploadpack\nevil"},
                  {"local", ".git/config", "credential.helper\n"}}),
         {"filter.Evil.clean", "remote.origin.uploadpack"},
         base + QList<O>{{"filter.Evil.clean", ""}, {"filter.Evil.smudge", ""}, {"filter.Evil.process", ""},
                         {"filter.Evil.required", "false"}, {"remote.origin.uploadpack", "git-upload-pack"},
                         {"credential.helper", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ProgramSettings::Entry> entries = ProgramSettings::parse(c.listing, true, "/repo");
        QStringList named;
        // A pull can use every part of git's work, a remote's settings included.
        for (const RepositoryProgram &program : ProgramSettings::named(entries, {}, {}, GitAction::pull))
            named << program.setting;
        EXPECT_EQ(named, c.named);
        const std::optional<QList<O>> declined =
            ProgramSettings::declinedOverrides(entries, env, nullptr, GitAction::pull);
        ASSERT_TRUE(declined.has_value());
        EXPECT_EQ(*declined, c.declined);
    }

    // Where a program is set, and a fingerprint that follows its value.
    const auto one = [](const char *value) {
        return ProgramSettings::named(
            ProgramSettings::parse(listing({{"local", ".git/config", value}}), true, "/repo"), {}, {},
            GitAction::fetch);
    };
    ASSERT_EQ(one("core.sshcommand\nevil").size(), 1);
    EXPECT_EQ(one("core.sshcommand\nevil").at(0).description(), "core.sshCommand = evil (set in /repo/.git/config)");
    EXPECT_EQ(one("core.sshcommand\nevil").at(0).fingerprint, one("core.sshcommand\nevil").at(0).fingerprint);
    EXPECT_NE(one("core.sshcommand\nevil").at(0).fingerprint, one("core.sshcommand\nevil -v").at(0).fingerprint);
}

// Git runs a hook by its name, and only an executable file of that name: a file called anything
// else never runs, so it is never named and never crowds out one that does, however many there
// are; each action names the hooks it may run.
TEST(ProgramSettingsLists, HooksAreTheExecutablesGitRunsByNameForTheAction)
{
    QTemporaryDir git;
    const QString hooks = git.path() + "/hooks";
    ASSERT_TRUE(QDir().mkpath(hooks + "/post-commit"));
    const auto put = [&](const QString &name, bool executable) {
        QFile file(hooks + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    };
    for (int i = 0; i < 300; ++i)
        put(QString::asprintf("a%03d", i), true);
    for (const char *name : {"pre-commit", "pre-push", "post-checkout", "pre-commit.sample", "pre-commit~",
                             "Pre-Commit", ".pre-commit", "my-tool"})
        put(name, true);
    put("commit-msg", false);
    const struct {
        GitAction action;
        QStringList named;
    } cases[] = {
        {GitAction::commit, {"pre-commit hook"}},
        {GitAction::push, {"pre-push hook"}},
        {GitAction::checkout, {"post-checkout hook"}},
        {GitAction::fetch, {}},
        {GitAction::other, {"post-checkout hook", "pre-commit hook", "pre-push hook"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.action));
        QStringList named;
        for (const RepositoryProgram &program : ProgramSettings::named({}, git.path(), {}, c.action))
            named << program.setting;
        EXPECT_EQ(named, c.named);
    }
}

// The user's own hook refuses the commit after the user allowed it: the window says what the
// hook said, and no ticked file is left staged, a new one included. Git itself puts back only
// what its own commit staged: the add of the new file and of a.txt, made before git's commit
// ran, is undone by the index put back as it was (with that switched off, both stay staged).
// A commit whose hook does not end: Cancel, or closing the window and choosing to stop the
// commit, ends git and the hook, and the index is as it was. A close asks first; kept open, the
// commit goes on.
TEST_F(RepositoryProgramConsent, StoppingACommitEndsGitAndItsHookAndPutsTheIndexBack)
{
    GitRepoFixture &repo = *this->repo;
    commitWithAChangeStagedBefore();
    QTemporaryDir hookRan;
    const QString pidFile = hookRan.filePath("hook.pid");
    repo.write(".git/hooks/pre-commit", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + ".part'\nmv '" + pidFile.toUtf8()
                                            + ".part' '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    QFile::setPermissions(repo.path() + "/.git/hooks/pre-commit", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.write("a.txt", "b\n");
    repo.write("new.txt", "new\n");
    const QByteArray statusBefore = repo.git({"status", "--porcelain=v1"}).out;
    MainWindowViewModel &w = newWindow();
    prompter->answerAlert("Allow");

    const struct {
        const char *name;
        bool byClosing;
        QStringList alerts;
    } cases[] = {
        {"Cancel", false, {kQuestion, "Commit Cancelled"}},
        {"closing the window", true, {"A Commit Is Running", "A Commit Is Running", "Commit Cancelled"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pidFile);
        const qsizetype alertsBefore = alertTitles().size();
        w.setCommitMessage("change");
        bool done = false;
        bool closable = false;
        const QMetaObject::Connection finished =
            QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { done = true; });
        const QMetaObject::Connection closing =
            QObject::connect(&w, &MainWindowViewModel::closeAfterCommit, &w, [&] { closable = true; });
        w.performCommit({repo.absolutePath("a.txt"), repo.absolutePath("new.txt")});
        const pid_t hook = ChildProcesses::pidWrittenTo(pidFile);
        ASSERT_GT(hook, 0);
        if (c.byClosing) {
            prompter->answerAlert("Keep Committing");
            EXPECT_FALSE(w.mayClose());
            EXPECT_TRUE(w.isCommitting());
            prompter->answerAlert("Stop the Commit and Close");
            prompter->answerAlert(0);
            EXPECT_FALSE(w.mayClose());
        } else {
            prompter->answerAlert(0);
            EXPECT_TRUE(w.cancelCommit());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        QCoreApplication::processEvents();
        QObject::disconnect(finished);
        QObject::disconnect(closing);

        EXPECT_EQ(alertTitles().mid(alertsBefore), c.alerts);
        EXPECT_TRUE(alertMessage("Commit Cancelled").contains("nothing was committed"))
            << alertMessage("Commit Cancelled").toStdString();
        EXPECT_EQ(closable, c.byClosing);
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "initial\n");
        EXPECT_EQ(repo.git({"status", "--porcelain=v1"}).out, statusBefore);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ChildProcesses::isAlive(hook); }, 10000)) << "the hook runs on";
        EXPECT_FALSE(w.isCommitting());
        EXPECT_TRUE(w.mayClose());
    }
}

// Cancel while the post-commit hook runs comes after the commit: HEAD holds it, so the window
// says the commit was made (not that nothing was), as a warning rather than a failure, the
// index is the new commit's, nothing put back over it, and the committed file leaves the
// selection as after any commit.
TEST_F(RepositoryProgramConsent, CancelAfterTheCommitWasMadeSaysItWasMade)
{
    GitRepoFixture &repo = *this->repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    QTemporaryDir hookRan;
    const QString pidFile = hookRan.filePath("hook.pid");
    repo.write(".git/hooks/post-commit", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + ".part'\nmv '" + pidFile.toUtf8()
                                             + ".part' '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    QFile::setPermissions(repo.path() + "/.git/hooks/post-commit", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.write("a.txt", "b\n");
    MainWindowViewModel &w = newWindow();
    RepositoryViewModel &r = w.repositoryViewModel();
    r.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.getModifiedFiles().size() == 1; }, 20000));
    r.selectAllModifiedFiles();
    ASSERT_EQ(r.selectedFilesForCommit().size(), 1);
    prompter->answerAlert("Allow");
    prompter->answerAlert(0);
    w.setCommitMessage("change");
    bool done = false;
    bool succeeded = false;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&](bool ok) {
        done = true;
        succeeded = ok;
    });
    w.performCommit({repo.absolutePath("a.txt")});
    const pid_t hook = ChildProcesses::pidWrittenTo(pidFile);
    ASSERT_GT(hook, 0);
    EXPECT_TRUE(w.cancelCommit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    QCoreApplication::processEvents();

    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "change\ninitial\n");
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Commit Made"}));
    EXPECT_TRUE(alertMessage("Commit Made").contains("The commit was made")) << alertMessage("Commit Made").toStdString();
    EXPECT_FALSE(alertMessage("Commit Made").contains("nothing was committed"));
    EXPECT_EQ(prompter->questions().last().style, Prompter::Style::Warning);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(repo.git({"status", "--porcelain=v1"}).out, "");
    EXPECT_TRUE(r.selectedFilesForCommit().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ChildProcesses::isAlive(hook); }, 10000)) << "the hook runs on";
}

// Two programs commit at once: this window's commit is held in its pre-commit hook while another
// program (an agent committing through an index of its own) moves HEAD, and git then refuses to
// commit over it. HEAD moved, but not to this commit: the window says what the other program
// did, keeps the typed message, and calls nothing made until the commit of it is.
TEST_F(RepositoryProgramConsent, TheLoserOfTwoCommitsSaysAnotherProgramMovedHeadAndKeepsItsMessage)
{
    GitRepoFixture &repo = *this->repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    QTemporaryDir held;
    const QByteArray pidFile = QFile::encodeName(held.filePath("hook.pid"));
    const QByteArray release = QFile::encodeName(held.filePath("release"));
    ASSERT_EQ(::mkfifo(release.constData(), 0600), 0);
    const QString hook = repo.path() + "/.git/hooks/pre-commit";
    repo.write(".git/hooks/pre-commit", "#!/bin/sh\necho $$ > '" + pidFile + ".part'\nmv '" + pidFile + ".part' '"
                                            + pidFile + "'\nread line < '" + release + "'\nexit 0\n");
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.write("a.txt", "b\n");
    MainWindowViewModel &w = newWindow();
    prompter->answerAlert("Allow");
    prompter->answerAlert(0);
    const QString typed = QStringLiteral("window one's change\n\nwith a body");
    w.setCommitMessage(typed);
    bool done = false;
    bool made = false;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&](bool ok) {
        done = true;
        made = ok;
    });
    w.performCommit({repo.absolutePath("a.txt")});
    ASSERT_GT(ChildProcesses::pidWrittenTo(QFile::decodeName(pidFile)), 0);

    const QString tree = QString::fromUtf8(repo.git({"rev-parse", "HEAD^{tree}"}).out.trimmed());
    const QString theirs =
        QString::fromUtf8(repo.git({"commit-tree", tree, "-p", "HEAD", "-m", "the agent's commit"}).out.trimmed());
    repo.git({"update-ref", "HEAD", theirs});
    const int fifo = ::open(release.constData(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "\n", 1), 1);
    ::close(fifo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    QCoreApplication::processEvents();

    EXPECT_FALSE(made);
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Commit Failed"}));
    const QString said = alertMessage("Commit Failed");
    EXPECT_TRUE(said.contains("another program moved HEAD")) << said.toStdString();
    EXPECT_TRUE(said.contains("the agent's commit")) << said.toStdString();
    EXPECT_FALSE(said.contains("The commit was made")) << said.toStdString();
    EXPECT_EQ(w.gitActions().commitMessage(), typed);
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "the agent's commit\ninitial\n");

    // The message kept is the one committed next time, and only then is a commit made.
    QFile::remove(hook);
    done = false;
    w.performCommit({repo.absolutePath("a.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(made);
    EXPECT_EQ(alertTitles(), (QStringList{kQuestion, "Commit Failed"}));
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out),
              "window one's change\nthe agent's commit\ninitial\n");
    EXPECT_TRUE(w.gitActions().commitMessage().isEmpty());
}

TEST_F(RepositoryProgramConsent, AFailingHookTheUserAllowedLeavesTheIndexAsItWas)
{
    GitRepoFixture &repo = *this->repo;
    commitWithAChangeStagedBefore();
    const QString hook = repo.path() + "/.git/hooks/pre-commit";
    repo.write(".git/hooks/pre-commit", "#!/bin/sh\necho 'pre-commit: lint failed' >&2\nexit 1\n");
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray statusBefore = repo.git({"status", "--porcelain=v1"}).out;
    MainWindowViewModel &w = newWindow();

    repo.write("new.txt", "new\n");
    prompter->answerAlert("Allow");
    prompter->answerAlert(0);
    w.setCommitMessage("change");
    bool done = false;
    QObject::connect(&w.gitActions(), &WindowGitActions::commitFinished, &w, [&] { done = true; });
    w.performCommit({repo.absolutePath("new.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    repo.write("a.txt", "b\n");
    done = false;
    prompter->answerAlert(0);
    w.performCommit({repo.absolutePath("a.txt"), repo.absolutePath("staged before.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));

    ASSERT_EQ(alertTitles(), (QStringList{kQuestion, "Commit Failed", "Commit Failed"}));
    EXPECT_TRUE(alertMessage("Commit Failed").contains("pre-commit: lint failed"))
        << alertMessage("Commit Failed").toStdString();
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), "initial\n");
    EXPECT_EQ(QString::fromUtf8(repo.git({"status", "--porcelain=v1"}).out),
              QString::fromUtf8(" M a.txt\n" + statusBefore + "?? new.txt\n"));
}

// A fingerprint is made one way for every kind of thing a yes covers: the same parts give the
// same fingerprint, and parts split otherwise, in another order or of another kind never do.
TEST(RepositoryProgramFingerprint, EqualOnlyForTheSameKindAndTheSameParts)
{
    const QString base = RepositoryProgram::fingerprintOf("hook", {"ab", "c"});
    EXPECT_EQ(base.size(), 64);
    EXPECT_EQ(RepositoryProgram::fingerprintOf("hook", {"ab", "c"}), base);
    struct Case {
        const char *name;
        const char *kind;
        QList<QByteArray> parts;
    };
    const Case others[] = {
        {"split otherwise", "hook", {"a", "bc"}},
        {"joined", "hook", {"abc"}},
        {"another order", "hook", {"c", "ab"}},
        {"another kind", "local remote", {"ab", "c"}},
        {"the kind moved into the parts", "", {"hook", "ab", "c"}},
        {"an empty part more", "hook", {"ab", "c", ""}},
    };
    for (const Case &c : others)
        EXPECT_NE(RepositoryProgram::fingerprintOf(c.kind, c.parts), base) << c.name;
}
