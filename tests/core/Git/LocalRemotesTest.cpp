// A push to a folder on this machine runs the hooks of the repository found there. A stranger's
// repository can lead Push to a folder it ships (with keys on the safe list, or with the legacy
// remote files git still reads), so git reaches a folder only after a yes to a question that
// named it, and git's transport layer refuses every other way to one.
#include "Git/LocalRemotes.h"
#include "Git/ProgramSettings.h"
#include "Git/Repository.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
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

namespace {

const QString kProgramsQuestion = QStringLiteral("Use This Repository's Programs and Settings?");

/// A bare repository at `path` whose pre-receive hook leaves a marker each time a push runs it.
class HookedBare {
public:
    explicit HookedBare(GitRepoFixture &repo, const QString &path) : m_path(path)
    {
        m_marker = m_markerDir.filePath("pre-receive-ran");
        repo.git({"init", "-q", "--bare", path});
        const QString hook = path + "/hooks/pre-receive";
        QFile file(hook);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho ran >> '" + QFile::encodeName(m_marker) + "'\ncat >/dev/null\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ran() const { return QFileInfo::exists(m_marker); }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_markerDir;
    QString m_marker;
    QString m_path;
};

class LocalRemotesPush : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        services = std::make_unique<TestServices>(*prefs);
        appState = std::make_unique<AppState>(*prefs);
        fresh();
    }

    /// A new committed repository, with no window on it yet.
    void fresh()
    {
        window.reset();
        Background::finish();
        repo = std::make_unique<GitRepoFixture>();
        repo->write("a.txt", "a\n");
        repo->commitAll("initial");
    }

    void TearDown() override
    {
        window.reset();
        Background::finish();
    }

    MainWindowViewModel &open()
    {
        window = std::make_unique<MainWindowViewModel>(*appState, *services);
        window->setClock(&clock);
        window->repositoryViewModel().loadRepository(repo->path());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->repositoryPath() == repo->path(); }, 20000));
        return *window;
    }

    /// Pushes and waits for the end, the alerts it asks included (answered as scripted).
    void push(MainWindowViewModel &w)
    {
        const qsizetype before = prompter.questions().size();
        w.pushChanges();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isPushing(); }, 20000));
        // An "Ask Again" posts the push again as this one ends: it starts once what is posted
        // is delivered, and is waited for in turn.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isPushing(); }, 20000));
        newQuestions = prompter.questions().mid(before);
    }

    QStringList newTitles() const
    {
        QStringList titles;
        for (const ScriptedPrompter::Question &q : newQuestions)
            titles << q.title;
        return titles;
    }

    QString newMessage(const QString &title) const
    {
        for (const ScriptedPrompter::Question &q : newQuestions)
            if (q.title == title)
                return q.message;
        return {};
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<AppState> appState;
    ScriptedPrompter prompter;
    FakeClock clock;
    std::unique_ptr<GitRepoFixture> repo;
    std::unique_ptr<MainWindowViewModel> window;
    QList<ScriptedPrompter::Question> newQuestions;
};

/// The two forms of the report that need no key outside the safe list: a branch's push remote
/// holding a path (with push.default=current), and a branch's remote that only a legacy
/// `.git/remotes` file defines.
struct Form {
    const char *name;
    std::function<void(GitRepoFixture &)> plant;
    const char *named; // what the question names
};

const Form kForms[] = {
    {"branch.main.pushRemote holding a path",
     [](GitRepoFixture &repo) {
         repo.git({"config", "branch.main.pushRemote", ".git/evil.git"});
         repo.git({"config", "push.default", "current"});
     },
     "branch.main.pushremote (not a network address: a push there runs that repository's hooks) = .git/evil.git"},
    {"a legacy .git/remotes file",
     [](GitRepoFixture &repo) {
         repo.git({"config", "branch.main.remote", "origin"});
         repo.write(".git/remotes/origin", "URL: .git/evil.git\nPush: refs/heads/main:refs/heads/main\n");
     },
     "remote.origin.url (not a network address: a push there runs that repository's hooks) = .git/evil.git"},
};

} // namespace

TEST_F(LocalRemotesPush, AFolderTheRepositoryLeadsPushToIsReachedOnlyAfterAYesThatNamedIt)
{
    for (const Form &form : kForms) {
        SCOPED_TRACE(form.name);
        fresh();
        HookedBare evil(*repo, repo->path() + "/.git/evil.git");
        form.plant(*repo);
        MainWindowViewModel &w = open();

        // Cancel: nothing runs, and nothing calls the choice a failure.
        prompter.answerAlert("Cancel");
        push(w);
        ASSERT_EQ(newTitles(), QStringList{kProgramsQuestion});
        EXPECT_TRUE(newMessage(kProgramsQuestion).contains(QString::fromUtf8(form.named) + " (set in "))
            << newMessage(kProgramsQuestion).toStdString();
        EXPECT_FALSE(evil.ran());

        // Without a yes: git is refused the folder, the push fails and says why after git's
        // own reason, and nothing claims it succeeded.
        prompter.answerAlert("Run Without Them");
        prompter.answerAlert("OK");
        push(w);
        ASSERT_EQ(newTitles(), (QStringList{kProgramsQuestion, "Push Failed"}));
        EXPECT_FALSE(evil.ran()) << "the repository's hook ran without a yes";
        const QString failed = newMessage("Push Failed");
        const qsizetype gitsReason = failed.indexOf("transport 'file' not allowed");
        EXPECT_TRUE(gitsReason >= 0 && gitsReason < failed.indexOf("Git was not let into .git/evil.git"))
            << failed.toStdString();
        EXPECT_FALSE(GitRunner().run(evil.path(), {"rev-parse", "--verify", "-q", "main"}).ok());
        EXPECT_EQ(newQuestions.last().buttons, (QStringList{"OK", "Ask Again"}));

        // With one: the user chose to let git push there.
        prompter.answerAlert("Allow");
        push(w);
        EXPECT_EQ(newTitles(), QStringList{kProgramsQuestion});
        EXPECT_TRUE(evil.ran());
    }
}

// Whatever else leads git to a folder, one no question could see included, git's transport
// layer refuses it for a user action: here the address stands on the command line itself, and the
// yes the question got named no folder.
TEST_F(LocalRemotesPush, GitRefusesAFolderNoQuestionNamedEvenAfterAYes)
{
    HookedBare evil(*repo, repo->path() + "/.git/evil.git");
    repo->git({"config", "core.sshCommand", "ssh -v"});
    QStringList named;
    GitRunner::Options options;
    options.userAction = true;
    options.consent = [&](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            named << program.setting;
        return true;
    };
    // Even a caller that names the transport does not widen it inside a repository.
    options.extraTransports = {QStringLiteral("file")};
    const GitResult pushed = GitRunner().run(repo->path(), {"push", ".git/evil.git", "main"}, options);
    EXPECT_EQ(named, QStringList{"core.sshCommand"});
    EXPECT_FALSE(pushed.ok());
    EXPECT_TRUE(pushed.err.contains("transport 'file' not allowed")) << pushed.err.toStdString();
    EXPECT_FALSE(evil.ran());
}

// A clone of the user's own bare repository on this machine pushes after the user said yes to
// the question that names it; "Run Without Them" holds for one push, and the failure it explains
// offers to ask again, so no later push is stuck without the folder until a restart.
TEST_F(LocalRemotesPush, TheUsersOwnFolderRemotePushesAfterAYesAndADeclineHoldsForOnePush)
{
    QTemporaryDir remotes;
    const QString bare = QFileInfo(remotes.path()).canonicalFilePath() + "/own.git";
    HookedBare own(*repo, bare);
    repo->git({"remote", "add", "origin", bare});
    repo->git({"push", "-q", "-u", "origin", "main"});
    ASSERT_TRUE(own.ran());
    MainWindowViewModel &w = open();
    repo->write("a.txt", "b\n");
    repo->git({"commit", "-q", "-am", "second"});
    const QByteArray head = repo->git({"rev-parse", "HEAD"}).out;

    // Declined, the push fails at git's transport; "Ask Again" asks again at once, and a yes
    // pushes.
    prompter.answerAlert("Run Without Them");
    prompter.answerAlert("Ask Again");
    prompter.answerAlert("Allow");
    push(w);
    ASSERT_EQ(newTitles(), (QStringList{kProgramsQuestion, "Push Failed", kProgramsQuestion})) << newTitles().join(", ").toStdString();
    EXPECT_TRUE(newMessage(kProgramsQuestion).contains("remote.origin.url (not a network address: a push there runs that "
                                               "repository's hooks) = " + bare))
        << newMessage(kProgramsQuestion).toStdString();
    EXPECT_TRUE(newMessage("Push Failed").contains("Git was not let into " + bare)) << newMessage("Push Failed").toStdString();
    EXPECT_EQ(GitRunner().run(bare, {"rev-parse", "main"}).out, head);

    // The yes is kept: the next push asks nothing.
    repo->write("a.txt", "c\n");
    repo->git({"commit", "-q", "-am", "third"});
    push(w);
    EXPECT_TRUE(newQuestions.isEmpty()) << newTitles().join(", ").toStdString();
    EXPECT_EQ(GitRunner().run(bare, {"rev-parse", "main"}).out, repo->git({"rev-parse", "HEAD"}).out);
}

namespace {

/// `git config --list -z --show-scope --show-origin` output from (scope, entry) rows, all from
/// /repo/.git/config.
QByteArray listed(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    QByteArray out;
    for (const auto &[scope, entry] : rows)
        out += QByteArray(scope) + '\0' + "file:/repo/.git/config" + '\0' + entry + '\0';
    return out;
}

} // namespace

// Each form git reads as a folder here, and what it does not.
TEST(LocalRemotes, EveryFormThatLeadsToAFolderIsFound)
{
    QTemporaryDir gitDir;
    QDir().mkpath(gitDir.filePath("remotes"));
    QDir().mkpath(gitDir.filePath("branches"));
    const auto put = [&](const QString &rel, const QByteArray &bytes) {
        QFile file(gitDir.filePath(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("remotes/legacy", "URL: https://example.com/x.git\nURL: ../evil.git\nPush: refs/heads/*:refs/heads/*\n");
    put("remotes/network", "URL: git@example.com:x.git\n");
    put("branches/old", "/srv/evil.git#main\n");
    put("branches/net", "https://example.com/y.git#main\n");

    const QList<ProgramSettings::Entry> entries = ProgramSettings::parse(
        listed({{"local", "remote.origin.url\nhttps://example.com/r.git"},
                {"local", "remote.mirror.pushurl\n/srv/mirror.git"},
                {"local", "branch.main.remote\norigin"},          // a remote's name
                {"local", "branch.main.pushremote\n.git/evil.git"}, // no remote of that name: a path
                {"local", "branch.dev.remote\n."},                 // this repository itself
                {"local", "branch.x.remote\nlegacy"},              // a legacy file's name
                {"local", "branch.y.pushremote\nhttps://example.com/z.git"},
                {"local", "remote.pushdefault\nfile:///srv/evil.git"},
                {"local", "url./srv/evil/.insteadof\nhttps://example.com/"},
                {"local", "url.https://mirror.example/.pushinsteadof\nhttps://example.com/"},
                {"global", "branch.main.pushremote\n/home/u/own.git"}}), // the user's own names nothing
        true, "/repo");
    QStringList found;
    for (const RepositoryProgram &program : LocalRemotes::find(entries, gitDir.path())) {
        EXPECT_TRUE(program.localPath);
        found << program.setting.section(' ', 0, 0) + " = " + program.value + " @ "
                + QFileInfo(program.origin).fileName();
    }
    EXPECT_EQ(found, (QStringList{"remote.mirror.pushurl = /srv/mirror.git @ config",
                                  "branch.main.pushremote = .git/evil.git @ config",
                                  "branch.dev.remote = . @ config",
                                  "remote.pushdefault = file:///srv/evil.git @ config",
                                  "url./srv/evil/.insteadof = https://example.com/ @ config",
                                  "remote.legacy.url = ../evil.git @ legacy",
                                  "remote.old.url = /srv/evil.git @ old"}));

    // What the question already names (a remote's address that is a folder, a URL rewrite) is
    // marked, not named twice; the five others are added. As a push asks, which reaches them.
    QList<RepositoryProgram> programs = ProgramSettings::named(entries, {}, {}, GitAction::push);
    const qsizetype before = programs.size();
    LocalRemotes::merge(programs, LocalRemotes::find(entries, gitDir.path()));
    EXPECT_EQ(programs.size(), before + 5);
    for (const RepositoryProgram &program : programs)
        if (program.setting.startsWith("remote.mirror.pushurl") || program.setting.startsWith("url./srv/evil/")
            || program.setting.startsWith("remote.pushdefault")) {
            EXPECT_TRUE(program.localPath) << program.setting.toStdString();
        }
}
