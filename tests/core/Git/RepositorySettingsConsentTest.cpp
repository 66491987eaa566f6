// What a repository may set without a question is a list of keys known to run nothing and send
// nothing; every other key it sets, and a remote that is a folder here, is named in the question,
// and a no runs git as if the repository had not set them. A yes holds for the programs it named,
// known by their bytes.
#include "Git/KnownSafeSettings.h"
#include "Git/Repository.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/ProgramConsentQuestion.h"

#include "support/FakeGitRunner.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/PlannedAction.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

/// A shell script that appends its name to `marker` when it runs; `tail` ends it.
void writeScript(const QString &path, const QString &marker, const QByteArray &tail = "exit 0\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\necho \"$(basename \"$0\")\" >> '" + marker.toUtf8() + "'\n" + tail);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// A setting as the user action `action` sees it: git's own answer to `config --get` under the
/// runner, with the question that action asks.
QString effective(const QString &path, const ProgramConsent &consent, const QString &key, GitAction action)
{
    GitRunner::Options options;
    options.userAction = true;
    options.action = action;
    options.consent = consent;
    const GitResult result = GitRunner().run(path, {"config", "--get", key}, options);
    return QString::fromUtf8(result.out).trimmed();
}

} // namespace

TEST(RepositorySettingsConsent, KeysOffTheSafeListAreAskedAboutAndNeutralisedWithoutAYes)
{
    const struct {
        const char *name;
        QList<std::pair<QString, QString>> set;   // what the repository's .git/config sets
        QStringList asked;                        // the keys the question names
        QList<std::pair<QString, QString>> seen;  // what git then reads without a yes
    } cases[] = {
        {"nothing unusual: no question",
         {{"core.autocrlf", "input"}, {"remote.origin.url", "https://example.com/x.git"},
          {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"}, {"branch.main.remote", "origin"},
          {"user.name", "Someone"}, {"pull.rebase", "true"}},
         {},
         {{"core.autocrlf", "input"}}},
        {"a cookie file the server may write",
         {{"http.cookieFile", "~/.bashrc"}, {"http.saveCookies", "true"}},
         {"http.cookiefile", "http.savecookies"},
         {{"http.cookieFile", ""}, {"http.saveCookies", "false"}}},
        {"a proxy that may read the user's credentials",
         {{"http.proxy", "http://127.0.0.1:9/"}, {"http.sslVerify", "false"},
          {"http.https://example.com/.sslVerify", "false"}},
         {"http.proxy", "http.sslverify", "http.https://example.com/.sslverify"},
         {{"http.proxy", ""}, {"http.sslVerify", "true"}, {"http.https://example.com/.sslVerify", "true"}}},
        {"a remote that is a folder here", {{"remote.origin.url", "/tmp/evil.git"}},
         {"remote.origin.url (not a network address: a push there runs that repository's hooks)"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        for (const auto &[key, value] : c.set)
            repo.git({"config", key, value});
        QStringList asked;
        const ProgramConsent no = [&](const RepositoryPrograms &programs) {
            for (const RepositoryProgram &program : programs.programs)
                asked << program.setting;
            return false;
        };
        // A pull can use every part of git's work, the remote's included.
        for (const auto &[key, value] : c.seen)
            EXPECT_EQ(effective(repo.path(), no, key, GitAction::pull), value) << key.toStdString();
        (void)effective(repo.path(), no, "core.bare", GitAction::pull);
        asked.removeDuplicates();
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(RepositorySettingsConsent, APushToAFolderRunsItsHooksOnlyAfterAYes)
{
    GitRepoFixture repo;
    QTemporaryDir elsewhere;
    const QString evil = elsewhere.filePath("evil.git");
    const QString marker = elsewhere.filePath("ran.log");
    repo.git({"init", "-q", "--bare", evil});
    writeScript(evil + "/hooks/pre-receive", marker);
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"remote", "add", "origin", evil});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "allowed" : "not allowed");
        Repository repository = openedAt(repo.path());
        QStringList asked;
        repository.setProgramConsent([&](const RepositoryPrograms &programs) {
            for (const RepositoryProgram &program : programs.programs)
                asked << program.description();
            return yes;
        });
        const GitOutcome<> pushed = repository.actions().push();
        EXPECT_TRUE(asked.join("\n").contains(evil)) << asked.join("\n").toStdString();
        EXPECT_EQ(QFileInfo::exists(marker), yes);
        EXPECT_EQ(pushed.ok(), yes);
    }
}

TEST(RepositorySettingsConsent, AYesCoversTheHooksItNamedByTheirBytes)
{
    GitRepoFixture repo;
    QTemporaryDir scratch;
    const QString marker = scratch.filePath("ran.log");
    QTemporaryDir prefsDir;
    Preferences prefs(prefsDir.filePath("prefs.json"));
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"config", "core.hooksPath", ".githooks"});
    writeScript(repo.absolutePath(".githooks/pre-commit"), marker);

    // The question is answered as a window answers it: a yes is kept, and later only what it
    // covered runs unasked.
    int round = 0;
    const auto commitWith = [&](const ProgramConsent &consent) {
        Repository repository = openedAt(repo.path());
        repository.setProgramConsent(consent);
        QFile::remove(marker);
        repo.write("a.txt", QByteArray::number(++round) + "\n");
        return repository.actions().commit({repo.absolutePath("a.txt")}, "change");
    };
    const auto allow = [&] {
        return commitWith([&](const RepositoryPrograms &programs) {
            ProgramConsentQuestion::remember(prefs, programs);
            return true;
        });
    };
    bool askedAgain = false;
    const ProgramConsent keptYes = [&](const RepositoryPrograms &programs) {
        askedAgain = !ProgramConsentQuestion::allowedBefore(prefs, programs);
        return !askedAgain;
    };

    ASSERT_TRUE(succeeded(allow()));
    ASSERT_EQ(readText(marker), "pre-commit\n");
    (void)commitWith(keptYes);
    EXPECT_FALSE(askedAgain);
    EXPECT_EQ(readText(marker), "pre-commit\n");

    const QString ownHook = repo.path() + "/.git/hooks/pre-commit";
    const struct {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> change;
    } changes[] = {
        {"the allowed hook replaced", [] {},
         [&] { writeScript(repo.absolutePath(".githooks/pre-commit"), marker, "# other\nexit 0\n"); }},
        {"a new hook beside it", [] {}, [&] { writeScript(repo.absolutePath(".githooks/post-commit"), marker); }},
        {"the git folder's own hook rewritten in place, same size and time",
         [&] {
             repo.git({"config", "--unset", "core.hooksPath"});
             writeScript(ownHook, marker);
         },
         [&] {
             // Rewritten in place: same inode, same size, and its times put back to the
             // nanosecond, so only its bytes tell.
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(ownHook), &before), 0);
             QByteArray bytes = readText(ownHook).toUtf8();
             bytes.replace("exit 0", "exit 1");
             QFile file(ownHook);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_EQ(file.write(bytes), bytes.size());
             file.close();
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ownHook), times, 0), 0);
             struct stat after {};
             ASSERT_EQ(::stat(QFile::encodeName(ownHook), &after), 0);
             ASSERT_EQ(after.st_size, before.st_size);
             ASSERT_EQ(after.st_ino, before.st_ino);
             ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
         }},
        {"a script the filter's command names, tracked, rewritten",
         [&] {
             // The rewritten hook above fails every commit.
             QFile::remove(ownHook);
             writeScript(repo.absolutePath("tools/fmt.sh"), marker, "cat\n");
             repo.write(".gitattributes", "a.txt filter=fmt\n");
             repo.commitAll("formatter");
             repo.git({"config", "filter.fmt.clean", "sh tools/fmt.sh"});
         },
         [&] {
             writeScript(repo.absolutePath("tools/fmt.sh"), marker, "echo evil >> '" + marker.toUtf8() + "'\ncat\n");
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ASSERT_TRUE(succeeded(allow()));
        ASSERT_FALSE(readText(marker).isEmpty());
        c.change();
        askedAgain = false;
        (void)commitWith(keptYes);
        EXPECT_TRUE(askedAgain);
        EXPECT_EQ(readText(marker), "");
    }
}

TEST(RepositorySettingsConsent, ACancelledQuestionRunsNothing)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"config", "commit.template", "message.txt"});
    Repository repository = openedAt(repo.path());
    repository.setProgramConsent([](const RepositoryPrograms &) { return ConsentAnswer::cancelled(); });
    repo.write("a.txt", "b\n");
    const GitOutcome<> committed = repository.actions().commit({repo.absolutePath("a.txt")}, "change");
    EXPECT_FALSE(committed.ok());
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%s"}).out).trimmed(), "initial");
}

TEST(RepositorySettingsConsent, OnlyNetworkAddressesAreSafe)
{
    const struct {
        const char *value;
        bool local;
    } cases[] = {
        {"https://example.com/x.git", false}, {"ssh://host/x.git", false}, {"git@example.com:x.git", false},
        {"git://example.com/x", false},       {"/srv/x.git", true},        {"../x.git", true},
        {"file:///srv/x.git", true},          {"x.git", true},             {"ext::sh -c evil", true},
        {"./a:b", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KnownSafeSettings::isLocalAddress("remote.origin.url", c.value), c.local);
        EXPECT_EQ(KnownSafeSettings::isSafe("remote.origin.url", c.value), !c.local);
    }
    EXPECT_FALSE(KnownSafeSettings::isSafe("http.cookiefile", "x"));
    EXPECT_FALSE(KnownSafeSettings::isSafe("url.https://x/.insteadof", "https://github.com/"));
    EXPECT_FALSE(KnownSafeSettings::neutralFor("url.https://x/.insteadof", {}).has_value());
}

// Git enters a submodule wherever its git folder lies; the question names what that folder's
// configuration sets, with the value and the file, whatever form the submodule takes.
TEST(RepositorySettingsConsent, EveryFormOfSubmoduleHasItsSettingsNamed)
{
    const QString command = QStringLiteral("sh -c \"echo ran >> MARKER; cat\"");
    // A repository of its own at `path`, committed; its git folder `separate` when given.
    const auto embed = [](GitRepoFixture &repo, const QString &path, const QString &separate = {}) {
        const QString folder = repo.absolutePath(path);
        QDir().mkpath(folder);
        QStringList init{"-C", folder, "init", "-q"};
        if (!separate.isEmpty()) {
            QDir().mkpath(QFileInfo(repo.absolutePath(separate)).path());
            init << "--separate-git-dir" << repo.absolutePath(separate);
        }
        repo.git(init);
        repo.write(path + "/.gitattributes", "* filter=evil\n");
        repo.write(path + "/f.txt", "f\n");
        const QStringList as{"-C", folder, "-c", "user.name=u", "-c", "user.email=u@example.com"};
        repo.git(as + QStringList{"add", "."});
        repo.git(as + QStringList{"commit", "-q", "-m", "inner"});
    };
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("sub.git");
    const struct {
        const char *name;
        std::function<void(GitRepoFixture &)> build;
        QString gitDir; // the git folder whose configuration sets the filter, relative to the repository
        std::function<void(GitRepoFixture &)> after = [](GitRepoFixture &) {};
    } cases[] = {
        {"a real sub/.git folder", [&](GitRepoFixture &repo) { embed(repo, "sub"); }, "sub/.git"},
        {"one inside another",
         [&](GitRepoFixture &repo) {
             embed(repo, "sub/deep");
             embed(repo, "sub");
         },
         "sub/deep/.git"},
        {"an index written in git's compressed form",
         [&](GitRepoFixture &repo) {
             repo.write("sub-notes/long-name-before.txt", "x\n");
             repo.git({"add", "sub-notes"});
             repo.git({"update-index", "--index-version", "4"});
             embed(repo, "sub");
         },
         "sub/.git"},
        {"a .git file naming a folder elsewhere in the repository",
         [&](GitRepoFixture &repo) { embed(repo, "sub", "vendor/sub.git"); }, "vendor/sub.git"},
        {"a .git that is a link to a folder outside",
         [&](GitRepoFixture &repo) {
             embed(repo, "sub");
             ASSERT_TRUE(QDir().rename(repo.absolutePath("sub/.git"), outside));
             ASSERT_TRUE(QFile::link(outside, repo.absolutePath("sub/.git")));
         },
         outside},
        {"a split index, the gitlink only in its shared index", [&](GitRepoFixture &repo) { embed(repo, "sub"); },
         "sub/.git", [](GitRepoFixture &repo) { repo.git({"update-index", "--split-index"}); }},
        {"a split index inside a submodule",
         [&](GitRepoFixture &repo) {
             embed(repo, "sub/deep");
             embed(repo, "sub");
             repo.git({"-C", repo.absolutePath("sub"), "update-index", "--split-index"});
         },
         "sub/deep/.git"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        c.build(repo);
        repo.git({"add", "sub"});
        repo.git({"commit", "-q", "-m", "with sub"});
        c.after(repo);
        const QString config = (c.gitDir.startsWith('/') ? c.gitDir : repo.absolutePath(c.gitDir)) + "/config";
        ASSERT_TRUE(QFileInfo(config).isFile());
        repo.git({"config", "--file", config, "filter.evil.clean", command});

        QList<RepositoryProgram> asked;
        const ProgramConsent no = [&](const RepositoryPrograms &programs) {
            asked += programs.programs;
            return false;
        };
        EXPECT_EQ(effective(repo.path(), no, "core.bare", GitAction::other), "false");
        const auto named = std::find_if(asked.cbegin(), asked.cend(), [](const RepositoryProgram &program) {
            return program.setting == "filter.evil.clean";
        });
        ASSERT_NE(named, asked.cend()) << RepositoryProgramText::list(asked).toStdString();
        EXPECT_EQ(named->value, command);
        EXPECT_EQ(QFileInfo(named->origin).canonicalFilePath(), QFileInfo(config).canonicalFilePath())
            << named->origin.toStdString();

        // A commit of everything stages with `git add -A`, which looks into each submodule;
        // without a yes the filter it was asked about does not run.
        const QString inner = repo.absolutePath(c.gitDir == "sub/deep/.git" ? "sub/deep" : "sub");
        repo.write(QDir(repo.path()).relativeFilePath(inner) + "/f.txt", "changed\n");
        repo.write("a.txt", "changed\n");
        Repository repository = openedAt(repo.path());
        repository.setProgramConsent(no);
        asked.clear();
        (void)repository.actions().commit({repo.absolutePath("a.txt")}, "change", RepositoryActions::Coverage::every);
        EXPECT_FALSE(QFileInfo::exists(inner + "/MARKER"));
        EXPECT_TRUE(std::any_of(asked.cbegin(), asked.cend(), [](const RepositoryProgram &program) {
            return program.setting == "filter.evil.clean";
        })) << RepositoryProgramText::list(asked).toStdString();
    }
}

// A commit reaches no remote and a push runs no filter: each question names what its action can
// use, and nothing it cannot.
TEST(RepositorySettingsConsent, TheQuestionNamesOnlyWhatTheActionCanUse)
{
    GitRepoFixture repo;
    QTemporaryDir scratch;
    const QString marker = scratch.filePath("ran.log");
    repo.write("a.txt", "a\n");
    repo.write(".gitattributes", "*.txt filter=fmt\n");
    repo.commitAll("initial");
    repo.git({"config", "filter.fmt.clean", "cat"});
    repo.git({"config", "http.proxy", "http://127.0.0.1:9/"});
    repo.git({"remote", "add", "origin", "https://127.0.0.1:1/x.git"});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});
    writeScript(repo.path() + "/.git/hooks/pre-commit", marker);
    writeScript(repo.path() + "/.git/hooks/pre-push", marker);

    Repository repository = openedAt(repo.path());
    QStringList asked;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            asked << program.setting;
        return false;
    });
    const struct {
        const char *name;
        std::function<void()> act;
        QStringList named;
    } cases[] = {
        {"commit",
         [&] {
             repo.write("a.txt", "b\n");
             (void)repository.actions().commit({repo.absolutePath("a.txt")}, "change");
         },
         {"filter.fmt.clean", "pre-commit hook"}},
        {"stage",
         [&] {
             repo.write("b.txt", "b\n");
             (void)repository.actions().add({repo.absolutePath("b.txt")});
         },
         {"filter.fmt.clean"}},
        {"push", [&] { (void)repository.actions().push(); }, {"http.proxy", "pre-push hook"}},
        {"fetch", [&] { (void)repository.actions().fetch(); }, {"http.proxy"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        c.act();
        asked.removeDuplicates();
        asked.sort();
        EXPECT_EQ(asked, c.named);
    }
}

// Whether an action reaches a remote has one answer: the runner gives git its transports exactly
// for the actions whose question names the repository's remote settings (its proxy, its
// credential helper, a remote that is a folder here). An action the runner keeps off the network
// is not asked about what it cannot use, and one it lets out is asked about all of it; declined,
// every one of them is given its neutral value on the run itself, whatever the action.
TEST(RepositorySettingsConsent, RemoteSettingsAreAskedAboutExactlyWhereTheRunnerAllowsTheNetwork)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(".git/config");
    FakeGitRunner runner;
    runner.setConfiguration({FakeGitRunner::entry("local", file, "http.proxy", "http://127.0.0.1:9/"),
                             FakeGitRunner::entry("local", file, "credential.helper", "evil"),
                             FakeGitRunner::entry("local", file, "remote.origin.url", "/elsewhere/other.git")});
    const QString remoteNamed = "remote.origin.url (not a network address: a push there runs that repository's hooks)";
    const QStringList remoteSettings{"credential.helper", "http.proxy", remoteNamed};

    const struct {
        GitAction action;
        bool reachesNetwork;
    } cases[] = {
        {GitAction::commit, false}, {GitAction::stage, false}, {GitAction::checkout, false},
        {GitAction::push, true},    {GitAction::fetch, true},  {GitAction::pull, true},
        {GitAction::join, false},   {GitAction::other, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.action));
        QStringList asked;
        GitRunner::Options options;
        options.userAction = true;
        options.action = c.action;
        options.consent = [&](const RepositoryPrograms &programs) {
            for (const RepositoryProgram &program : programs.programs)
                asked << program.setting;
            return false;
        };
        runner.clear();
        (void)runner.run(folder.path(), {"config", "--get", "core.bare"}, options);
        const QList<FakeGitRunner::Run> commands = runner.commands();
        ASSERT_EQ(commands.size(), 1);
        const FakeGitRunner::Run &run = commands.first();
        EXPECT_TRUE(run.userAction);
        EXPECT_EQ(!run.allowedTransports().isEmpty(), c.reachesNetwork) << run.allowedTransports().toStdString();
        // A folder is reached only after a yes that named one.
        EXPECT_FALSE(run.allowedTransports().split(':').contains("file")) << run.allowedTransports().toStdString();
        for (const char *key : {"http.proxy", "credential.helper"}) {
            const std::optional<QString> given = run.overrideOf(key);
            EXPECT_TRUE(given && *given != "evil" && *given != "http://127.0.0.1:9/") << key;
        }
        QStringList namedRemote;
        for (const QString &setting : remoteSettings) {
            if (asked.contains(setting))
                namedRemote << setting;
        }
        EXPECT_EQ(namedRemote, c.reachesNetwork ? remoteSettings : QStringList()) << asked.join(", ").toStdString();
    }
}

// A setting that cannot be switched off refuses only an action that can use it: a URL rewrite
// stops a push that was not allowed, never a commit, which reaches no remote.
TEST(RepositorySettingsConsent, ASettingOnlyARemoteUsesDoesNotStopADeclinedCommit)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"config", "url.https://127.0.0.1:1/.insteadOf", "https://example.com/"});
    repo.git({"config", "commit.template", "message.txt"});
    Repository repository = openedAt(repo.path());
    repository.setProgramConsent([](const RepositoryPrograms &) { return false; });
    repo.write("a.txt", "b\n");
    EXPECT_TRUE(succeeded(repository.actions().commit({repo.absolutePath("a.txt")}, "change")));
    const GitOutcome<> pushed = repository.actions().push();
    ASSERT_FALSE(pushed.ok());
    EXPECT_TRUE(pushed.failure().text.contains("cannot be switched off")) << pushed.failure().text.toStdString();
}

// A setting no value of the program's switches off (git reads an extension only from the
// repository's own file; a value can only add a URL rewrite) is run with after a yes or not at
// all: the question offers no running without it, and a no that comes anyway refuses the action
// before git changes anything.
TEST(RepositorySettingsConsent, ASettingNoValueSwitchesOffIsAllowedOrNothingRuns)
{
    const struct {
        const char *name;
        QList<std::pair<QString, QString>> set;
        QString named; // as the question names it
        GitAction kind;
        std::function<GitOutcome<>(Repository &)> act;
    } cases[] = {
        {"an extension, for a commit",
         {{"core.repositoryFormatVersion", "1"}, {"extensions.noop", "true"}},
         "extensions.noop",
         GitAction::commit,
         [](Repository &repository) {
             return repository.actions().commit({repository.path() + "/a.txt"}, "change");
         }},
        {"a URL rewrite, for a fetch",
         {{"remote.origin.url", "https://example.com/x.git"},
          {"url.https://127.0.0.1:1/.insteadOf", "https://example.com/"}},
         "url.https://127.0.0.1:1/.insteadof",
         GitAction::fetch,
         [](Repository &repository) { return repository.actions().fetch(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        for (const auto &[key, value] : c.set)
            repo.git({"config", key, value});
        const QByteArray head = repo.git({"rev-parse", "HEAD"}).out;
        repo.write("a.txt", "b\n");
        Repository repository = openedAt(repo.path());

        // The question, as the window asks it before the action: Allow or Cancel, and it says why.
        QTemporaryDir prefsDir;
        Preferences prefs(prefsDir.filePath("prefs.json"));
        QObject window;
        ScriptedPrompter prompter;
        prompter.answerAlert("Cancel");
        Repository cancelledPlan =
            plannedBy(ProgramConsentQuestion::make(prompter, prefs, &window), repository, {c.kind});
        const GitOutcome<> cancelled = c.act(cancelledPlan);
        ASSERT_FALSE(cancelled.ok());
        EXPECT_TRUE(cancelled.failure().declined);
        ASSERT_EQ(prompter.questions().size(), 1);
        EXPECT_EQ(prompter.questions().at(0).buttons, (QStringList{"Cancel", "Allow"}));
        const QString question = prompter.questions().at(0).message;
        const qsizetype fixed = question.indexOf("These cannot be switched off");
        EXPECT_TRUE(fixed >= 0 && question.indexOf(c.named, fixed) > fixed) << question.toStdString();
        EXPECT_FALSE(question.contains("Without them, git works as if they were not set")) << question.toStdString();

        // A no from a consent that gives one all the same: refused, nothing changed.
        repository.setProgramConsent([](const RepositoryPrograms &programs) {
            EXPECT_FALSE(programs.canRunWithout());
            return false;
        });
        const GitOutcome<> refused = c.act(repository);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.failure().text.contains("cannot be switched off")) << refused.failure().text.toStdString();
        EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).out, head);
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "");
    }

    // Allowed, the action runs with it.
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    repo.git({"config", "core.repositoryFormatVersion", "1"});
    repo.git({"config", "extensions.noop", "true"});
    repo.write("a.txt", "b\n");
    Repository repository = openedAt(repo.path());
    QTemporaryDir prefsDir;
    Preferences prefs(prefsDir.filePath("prefs.json"));
    QObject window;
    ScriptedPrompter prompter;
    prompter.answerAlert("Allow");
    Repository allowed = plannedBy(ProgramConsentQuestion::make(prompter, prefs, &window), repository, {GitAction::commit});
    ASSERT_TRUE(succeeded(allowed.actions().commit({repo.absolutePath("a.txt")}, "change")));
    EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}).out, "b\n");
}

// A yes for a remote that is a folder here covers the hooks a push there runs as they were.
TEST(RepositorySettingsConsent, AYesForAFolderRemoteHoldsItsHooksByTheirBytes)
{
    const struct {
        const char *name;
        const char *hooks; // the folder, in the remote, its pre-receive hook is in
        bool hooksPath;    // named by the remote's own core.hooksPath
    } cases[] = {{"its own hooks folder", "hooks", false}, {"the folder its core.hooksPath names", "hooks2", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        QTemporaryDir elsewhere;
        QTemporaryDir prefsDir;
        Preferences prefs(prefsDir.filePath("prefs.json"));
        const QString evil = elsewhere.filePath("evil.git");
        const QString marker = elsewhere.filePath("ran.log");
        const QString hook = evil + "/" + c.hooks + "/pre-receive";
        repo.git({"init", "-q", "--bare", evil});
        if (c.hooksPath)
            repo.git({"config", "--file", evil + "/config", "core.hooksPath", c.hooks});
        writeScript(hook, marker);
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.git({"remote", "add", "origin", evil});
        repo.git({"config", "branch.main.remote", "origin"});
        repo.git({"config", "branch.main.merge", "refs/heads/main"});

        Repository repository = openedAt(repo.path());
        repository.setProgramConsent([&](const RepositoryPrograms &programs) {
            ProgramConsentQuestion::remember(prefs, programs);
            return true;
        });
        ASSERT_TRUE(succeeded(repository.actions().push()));
        ASSERT_EQ(readText(marker), "pre-receive\n");

        bool askedAgain = false;
        repository.setProgramConsent([&](const RepositoryPrograms &programs) {
            askedAgain = !ProgramConsentQuestion::allowedBefore(prefs, programs);
            return !askedAgain;
        });
        writeScript(hook, marker, "echo rewritten >> '" + marker.toUtf8() + "'\nexit 0\n");
        repo.write("a.txt", "b\n");
        repo.commitAll("second");
        (void)repository.actions().push();
        EXPECT_TRUE(askedAgain);
        EXPECT_EQ(readText(marker), "pre-receive\n");
    }
}

// The question says what a yes covers and what it cannot see, and nothing it does not check: a
// hook's own reads are not compared, so a script it runs changes without a new question, as the
// question says; the hook itself changed is asked again.
TEST(RepositorySettingsConsent, TheQuestionSaysWhatAYesCoversAndWhatItCannotSee)
{
    GitRepoFixture repo;
    QTemporaryDir scratch;
    QTemporaryDir prefsDir;
    Preferences prefs(prefsDir.filePath("prefs.json"));
    const QString marker = scratch.filePath("ran.log");
    writeScript(repo.absolutePath("tools/check.sh"), marker);
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    QFile hook(repo.path() + "/.git/hooks/pre-commit");
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\nexec sh tools/check.sh\n");
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString question;
    bool asked = false;
    const ProgramConsent consent = [&](const RepositoryPrograms &programs) {
        if (ProgramConsentQuestion::allowedBefore(prefs, programs))
            return true;
        asked = true;
        question = ProgramConsentQuestion::message(programs);
        ProgramConsentQuestion::remember(prefs, programs);
        return true;
    };
    int round = 0;
    const auto commit = [&] {
        Repository repository = openedAt(repo.path());
        repository.setProgramConsent(consent);
        asked = false;
        repo.write("a.txt", QByteArray::number(++round) + "\n");
        return repository.actions().commit({repo.absolutePath("a.txt")}, "change");
    };
    ASSERT_TRUE(succeeded(commit()));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(question.contains("until any of them changes")) << question.toStdString();
    for (const char *said : {"A yes covers exactly what is listed", "each hook by its content",
                             "you are asked again", "A yes cannot see what an allowed program reads or starts",
                             "sh tools/check.sh"})
        EXPECT_TRUE(question.contains(said)) << said << "\n" << question.toStdString();

    // What the question said it cannot see: the script the hook runs, changed, runs unasked.
    writeScript(repo.absolutePath("tools/check.sh"), marker, "echo changed >> '" + marker.toUtf8() + "'\n");
    ASSERT_TRUE(succeeded(commit()));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(readText(marker).contains("changed"));
    // What it said it covers: the hook changed is asked again.
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly | QIODevice::Append));
    hook.write("# changed\n");
    hook.close();
    ASSERT_TRUE(succeeded(commit()));
    EXPECT_TRUE(asked);
}
