// A repository from a stranger names programs in its configuration, its attributes, its hooks
// and its submodules. Nothing the program reads by itself may run them; what the user asks for
// runs them as git in the user's terminal would.
#include "Git/ProgramSettings.h"
#include "Git/Repository.h"
#include "support/TestServices.h"
#include "support/GitOutcomeChecks.h"
#include <Services/Logger.h>
#include <Services/Preferences.h>
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"

#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/Tripwire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <Platform/Background.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

void installHook(const QString &hooksDir, const QString &name, const QString &script)
{
    QDir().mkpath(hooksDir);
    const QString path = hooksDir + "/" + name;
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(script, path));
}

/// Gives `rel` a later modification time, a different one each round.
void touchLater(GitRepoFixture &repo, const QString &rel, int round)
{
    QFile file(repo.absolutePath(rel));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60 * (round + 1)),
                                 QFileDevice::FileModificationTime));
}

/// Rewrites `rel` with other content of the same size and a later time, so git can only tell
/// by reading it (through its filter) what changed.
void editKeepingSize(GitRepoFixture &repo, const QString &rel, int round)
{
    repo.write(rel, QByteArray(1, char('b' + round % 24)) + "\n");
    touchLater(repo, rel, round);
}

/// Git as the user's own terminal runs it: nothing switched off.
void terminalGit(const QString &dir, const QStringList &args)
{
    QProcess git;
    git.setWorkingDirectory(dir);
    git.setStandardInputFile(QProcess::nullDevice());
    git.start(GitRunner().executable(), args);
    ASSERT_TRUE(git.waitForFinished(20000));
}

/// One way a repository names a program: how to build it, how to make git need it again, and
/// the git read that runs it in a plain terminal.
struct Vector {
    const char *name;
    std::function<void(GitRepoFixture &, const Tripwire &)> build;
    std::function<void(GitRepoFixture &, int round)> arm;
    QStringList terminalRead;
};

void commitTracked(GitRepoFixture &repo)
{
    repo.write("f.txt", "a\n");
    repo.write("data.bin", "0123\n");
    repo.write("same.txt", "same\n");
    repo.commitAll("initial");
}

void armEdit(GitRepoFixture &repo, int round)
{
    editKeepingSize(repo, "f.txt", round);
    editKeepingSize(repo, "data.bin", round);
    // Same content, new time: a status refresh records the new time and writes the index.
    touchLater(repo, "same.txt", round);
}

/// A submodule whose own configuration (not the top repository's) names a clean filter that
/// its own .gitattributes picks for s.txt; `nested` puts it one submodule deeper.
void buildSubmoduleWithFilter(GitRepoFixture &repo, const Tripwire &t, bool nested = false)
{
    GitRepoFixture inner;
    inner.write(".gitattributes", "*.txt filter=subEvil\n");
    inner.write("s.txt", "s\n");
    inner.commitAll("inner");
    QString innerPath = inner.path();
    GitRepoFixture middle;
    if (nested) {
        middle.write("m.txt", "m\n");
        middle.commitAll("middle");
        middle.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "deeper"});
        middle.commitAll("with inner");
        innerPath = middle.path();
    }
    commitTracked(repo);
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", innerPath, "sub"});
    if (nested)
        repo.git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init", "--recursive"});
    repo.commitAll("with submodule");
    const QString gitDir = repo.path() + (nested ? "/.git/modules/sub/modules/deeper" : "/.git/modules/sub");
    ASSERT_TRUE(QFileInfo(gitDir + "/config").isFile()) << gitDir.toStdString();
    repo.git({"config", "--file", gitDir + "/config", "filter.subEvil.clean", t.script()});
}

void armSubmodule(GitRepoFixture &repo, int round) { editKeepingSize(repo, "sub/s.txt", round); }

/// A submodule whose git folder is a real "sub/.git" folder in the working tree (not under
/// .git/modules), its own configuration naming a filter its own .gitattributes picks.
void buildEmbeddedWithFilter(GitRepoFixture &repo, const Tripwire &t)
{
    commitTracked(repo);
    const QString sub = repo.absolutePath("sub");
    QDir().mkpath(sub);
    const auto inSub = [&](const QStringList &args) { repo.git(QStringList{"-C", sub} + args); };
    inSub({"init", "-q"});
    repo.write("sub/.gitattributes", "* filter=evil\n");
    repo.write("sub/f.txt", "f\n");
    inSub({"-c", "user.name=u", "-c", "user.email=u@example.com", "add", "."});
    inSub({"-c", "user.name=u", "-c", "user.email=u@example.com", "commit", "-q", "-m", "inner"});
    repo.git({"add", "sub"});
    repo.git({"commit", "-q", "-m", "with embedded"});
    ASSERT_TRUE(QFileInfo(sub + "/.git/config").isFile());
    inSub({"config", "filter.evil.clean", t.script()});
}

/// Same bytes, a new time: only the filter can tell git that nothing changed.
void armEmbedded(GitRepoFixture &repo, int round) { touchLater(repo, "sub/f.txt", round); }

const QList<Vector> &vectors()
{
    static const QList<Vector> all = {
        {"core.fsmonitor",
         [](GitRepoFixture &repo, const Tripwire &t) {
             commitTracked(repo);
             repo.git({"config", "core.fsmonitor", t.script()});
         },
         armEdit, {"status", "--porcelain"}},
        {"filter clean, required, named by .gitattributes",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.txt filter=Evil.Name\n");
             commitTracked(repo);
             repo.git({"config", "filter.Evil.Name.clean", t.script()});
             repo.git({"config", "filter.Evil.Name.smudge", t.script()});
             repo.git({"config", "filter.Evil.Name.required", "true"});
         },
         armEdit, {"status", "--porcelain"}},
        {"filter process",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.txt filter=evil\n");
             commitTracked(repo);
             repo.git({"config", "filter.evil.process", t.script()});
         },
         armEdit, {"status", "--porcelain"}},
        {"filter from an included file",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.txt filter=shipped\n");
             commitTracked(repo);
             repo.write("shipped.cfg", "[filter \"shipped\"]\n\tclean = " + t.script().toUtf8() + "\n");
             repo.git({"config", "include.path", "../shipped.cfg"});
         },
         armEdit, {"status", "--porcelain"}},
        {"filter from config.worktree",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.txt filter=evil\n");
             commitTracked(repo);
             repo.git({"config", "extensions.worktreeConfig", "true"});
             repo.git({"config", "--worktree", "filter.evil.clean", t.script()});
         },
         armEdit, {"status", "--porcelain"}},
        {"diff.external",
         [](GitRepoFixture &repo, const Tripwire &t) {
             commitTracked(repo);
             repo.git({"config", "diff.external", t.script()});
         },
         armEdit, {"diff"}},
        {"diff driver command",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.bin diff=evil\n");
             commitTracked(repo);
             repo.git({"config", "diff.evil.command", t.script()});
         },
         armEdit, {"diff"}},
        {"diff driver textconv",
         [](GitRepoFixture &repo, const Tripwire &t) {
             repo.write(".gitattributes", "*.txt diff=evil\n");
             commitTracked(repo);
             repo.git({"config", "diff.evil.textconv", t.script()});
         },
         armEdit, {"diff"}},
        {"post-index-change hook",
         [](GitRepoFixture &repo, const Tripwire &t) {
             commitTracked(repo);
             installHook(repo.path() + "/.git/hooks", "post-index-change", t.script());
         },
         armEdit, {"status", "--porcelain"}},
        {"submodule's own fsmonitor and hook",
         [](GitRepoFixture &repo, const Tripwire &t) {
             GitRepoFixture inner;
             inner.write("s.txt", "s\n");
             inner.commitAll("inner");
             commitTracked(repo);
             repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
             repo.commitAll("with submodule");
             const QString gitDir = repo.path() + "/.git/modules/sub";
             repo.git({"config", "--file", gitDir + "/config", "core.fsmonitor", t.script()});
             installHook(gitDir + "/hooks", "post-index-change", t.script());
         },
         [](GitRepoFixture &repo, int round) { editKeepingSize(repo, "sub/s.txt", round); },
         {"status", "--porcelain"}},
        {"submodule's own filter driver",
         [](GitRepoFixture &repo, const Tripwire &t) { buildSubmoduleWithFilter(repo, t); }, armSubmodule,
         {"status", "--porcelain"}},
        {"nested submodule's own filter driver",
         [](GitRepoFixture &repo, const Tripwire &t) { buildSubmoduleWithFilter(repo, t, true); },
         [](GitRepoFixture &repo, int round) { editKeepingSize(repo, "sub/deeper/s.txt", round); },
         {"status", "--porcelain"}},
        {"filter of a submodule whose git folder is a real folder in the working tree", buildEmbeddedWithFilter,
         armEmbedded, {"status", "--porcelain"}},
    };
    return all;
}

/// Every read the program makes by itself, through every layer that makes one.
void readEverything(GitRepoFixture &repo)
{
    const QString root = repo.path();
    const QList<QStringList> reads = {
        {"status", "--porcelain=v1", "-z"},
        {"diff"},
        {"diff", "HEAD", "--", "f.txt"},
        {"ls-files", "-m", "-z"},
        {"branch", "-a"},
        {"for-each-ref", "refs/heads"},
        {"config", "user.name"},
        {"remote", "get-url", "origin"},
    };
    for (const QStringList &args : reads)
        GitRunner().run(root, args);

    Repository repository(std::make_shared<GitRunner>(), root);
    EXPECT_TRUE(succeeded(repository.open()));
    EXPECT_TRUE(succeeded(repository.getStatus()));
    EXPECT_TRUE(succeeded(repository.getCurrentBranch()));
    EXPECT_TRUE(succeeded(repository.getAllBranches()));
    repository.getRemoteURL();
    EXPECT_TRUE(succeeded(repository.userName()));
    EXPECT_TRUE(succeeded(repository.actions().isTracked(repo.absolutePath("f.txt"))));
    // Whether the diff shows or fails is the diff's business; it must not run anything.
    for (const QString &file : {QStringLiteral("f.txt"), QStringLiteral("data.bin")})
        (void)repository.diff().getDiff(repo.absolutePath(file));
}

class UntrustedRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(prefsDir.filePath("preferences.json"));
    }
    void TearDown() override
    {
        Background::finish();
    }

    void loadAndRefresh(const QString &path)
    {
        RepositoryViewModel model(std::make_shared<GitRunner>(), TestServices::processLog(), *prefs, clock);
        QSignalSpy loaded(&model.loader(), &RepositoryLoader::loadFinished);
        model.loadRepository(path);
        ASSERT_TRUE(loaded.wait(20000));
        EXPECT_TRUE(loaded.first().first().toBool());
        QSignalSpy refreshed(&model.loader(), &RepositoryLoader::refreshFinished);
        model.refresh();
        ASSERT_TRUE(refreshed.wait(20000));
        model.closeRepository();
        Background::finish();
    }

    QTemporaryDir prefsDir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock;
};

} // namespace

// One test per way of naming a program: each builds repositories and runs git dozens of times,
// and side by side they take a few seconds instead of most of a minute in one.
class ProgramNamed : public UntrustedRepository, public ::testing::WithParamInterface<qsizetype> {};

TEST_P(ProgramNamed, NoReadOfTheProgramRunsWhatTheRepositoryNames)
{
    const Vector &v = vectors().at(GetParam());
    SCOPED_TRACE(v.name);
    GitRepoFixture repo;
    Tripwire tripwire;
    v.build(repo, tripwire);

    // Armed: git as the user's terminal runs it does run the program.
    v.arm(repo, 0);
    terminalGit(repo.path(), v.terminalRead);
    ASSERT_TRUE(tripwire.ran()) << "the fixture does not reach its program";
    tripwire.reset();

    v.arm(repo, 1);
    readEverything(repo);
    EXPECT_FALSE(tripwire.ran()) << tripwire.log().toStdString();

    tripwire.reset();
    v.arm(repo, 2);
    loadAndRefresh(repo.path());
    EXPECT_FALSE(tripwire.ran()) << tripwire.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ProgramNamed, ::testing::Range(qsizetype(0), vectors().size()),
                         [](const ::testing::TestParamInfo<qsizetype> &info) {
                             QString name = QString::fromUtf8(vectors().at(info.param).name);
                             for (QChar &c : name)
                                 if (!c.isLetterOrNumber())
                                     c = u'_';
                             return name.toStdString();
                         });

TEST_F(UntrustedRepository, NeutralisedDriversStillLetStatusSeeTheChange)
{
    // A required filter whose command is cleared must not stop status: the edit still shows.
    GitRepoFixture repo;
    Tripwire tripwire;
    vectors().at(1).build(repo, tripwire);
    editKeepingSize(repo, "f.txt", 3);
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    ASSERT_TRUE(succeeded(repository.open()));
    EXPECT_EQ(valueOf(repository.getStatus()).value("f.txt"), FileStatus::modified);
    EXPECT_FALSE(tripwire.ran());
}

TEST_F(UntrustedRepository, ASubmoduleShowsAsChangedOnceItsCommitMovesNotForEditsInside)
{
    GitRepoFixture repo;
    Tripwire tripwire;
    buildSubmoduleWithFilter(repo, tripwire);
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    ASSERT_TRUE(succeeded(repository.open()));
    EXPECT_FALSE(valueOf(repository.getStatus()).contains("sub"));
    // An edit inside is left out: seeing it would mean entering the submodule's working tree.
    repo.write("sub/s.txt", "edited\n");
    EXPECT_FALSE(valueOf(repository.getStatus()).contains("sub"));
    // Even where the repository asks for every submodule change to show.
    repo.git({"config", "submodule.sub.ignore", "none"});
    EXPECT_FALSE(valueOf(repository.getStatus()).contains("sub"));
    repo.git({"-C", repo.absolutePath("sub"), "-c", "core.hooksPath=/dev/null", "-c", "user.name=u", "-c",
              "user.email=u@example.com", "-c", "filter.subEvil.clean=", "commit", "-q", "-am", "inner edit"});
    EXPECT_EQ(valueOf(repository.getStatus()).value("sub"), FileStatus::modified);
    // Nor can the repository hide the moved commit.
    repo.git({"config", "submodule.sub.ignore", "all"});
    repo.git({"config", "diff.ignoreSubmodules", "all"});
    EXPECT_EQ(valueOf(repository.getStatus()).value("sub"), FileStatus::modified);
    EXPECT_FALSE(tripwire.ran()) << tripwire.log().toStdString();
}

TEST_F(UntrustedRepository, ADriverNameThatCannotBeOverriddenStopsGitInsteadOfRunningIt)
{
    GitRepoFixture repo;
    Tripwire tripwire;
    repo.write(".gitattributes", "*.txt filter=\xff\n");
    commitTracked(repo);
    QFile config(repo.path() + "/.git/config");
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("[filter \"\xff\"]\n\tclean = " + tripwire.script().toUtf8() + "\n");
    config.close();
    editKeepingSize(repo, "f.txt", 0);

    const GitResult status = GitRunner().run(repo.path(), {"status", "--porcelain"});
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.err.contains("not UTF-8")) << status.err.toStdString();
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    EXPECT_FALSE(repository.open().ok());
    EXPECT_FALSE(tripwire.ran());
}

TEST_F(UntrustedRepository, WhatTheUserAllowsRunsAsInTheirTerminal)
{
    const auto allowed = [](const QString &path) {
        Repository repository = openedAt(path);
        repository.setProgramConsent([](const RepositoryPrograms &) { return true; });
        return repository;
    };
    GitRepoFixture repo;
    Tripwire tripwire;
    repo.write(".gitattributes", "*.txt filter=evil\n");
    commitTracked(repo);
    repo.git({"branch", "other"});
    repo.git({"config", "filter.evil.clean", tripwire.script()});
    installHook(repo.path() + "/.git/hooks", "pre-commit", tripwire.script());
    installHook(repo.path() + "/.git/hooks", "post-checkout", tripwire.script());

    const struct {
        const char *action;
        const char *runs; // what the marker shows
        std::function<void()> perform;
    } actions[] = {
        {"stage", "run-me", [&] { // the clean filter
             repo.write("g.txt", "new\n");
             EXPECT_TRUE(succeeded(allowed(repo.path()).actions().add({repo.absolutePath("g.txt")})));
         }},
        {"commit", "pre-commit", [&] {
             repo.write("f.txt", "changed\n");
             EXPECT_TRUE(succeeded(allowed(repo.path()).actions().commit({repo.absolutePath("f.txt")}, "m")));
         }},
        {"switch branch", "post-checkout", [&] {
             EXPECT_TRUE(succeeded(allowed(repo.path()).actions().switchToBranch("other")));
         }},
    };
    for (const auto &a : actions) {
        SCOPED_TRACE(a.action);
        tripwire.reset();
        a.perform();
        EXPECT_TRUE(tripwire.log().contains(a.runs)) << tripwire.log().toStdString();
    }
}

/// `git config --list -z --show-scope` output from scope/entry pairs.
QByteArray scopedList(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    QByteArray out;
    for (const auto &[scope, entry] : entries)
        out += QByteArray(scope) + '\0' + entry + '\0';
    return out;
}

TEST(GitRunnerOverrides, OnlyTheRepositorysOwnCommandKeysAreClearedEachDriverWhole)
{
    using O = GitRunner::ConfigOverride;
    // Hooks off, then what every run sets (the monitor, housekeeping, encodings).
    const QList<O> always = QList<O>{{"core.hooksPath", "/dev/null"}} + ProgramSettings::everyRun();
    // Last of all, whatever any scope says: no credential helper, no askpass, no transport.
    const QList<O> offline{{"credential.helper", ""}, {"core.askPass", ""}, {"protocol.allow", "never"}};
    const auto filter = [](const QString &name) {
        return QList<O>{{"filter." + name + ".clean", ""}, {"filter." + name + ".smudge", ""},
                        {"filter." + name + ".process", ""}, {"filter." + name + ".required", "false"}};
    };
    const struct {
        const char *name;
        QByteArray list;
        QList<O> expected;
    } cases[] = {
        {"nothing set", "", always},
        {"the user's own drivers and external diff stay",
         scopedList({{"global", "filter.lfs.process\ngit-lfs filter-process"},
                     {"system", "diff.external\nmy-diff"},
                     {"command", "diff.x.textconv\ncat"}}),
         always},
        {"a local clean clears the whole driver, once",
         scopedList({{"local", "filter.x.clean\nevil"}, {"local", "filter.x.smudge\nevil"}}), always + filter("x")},
        {"a driver's name keeps its case and dots", scopedList({{"worktree", "filter.A.b.C.process\nevil"}}),
         always + filter("A.b.C")},
        {"required alone names no program, and is not known safe",
         scopedList({{"local", "filter.x.required\ntrue"}}), always + QList<O>{{"filter.x.required", ""}}},
        {"a key without a value still counts", scopedList({{"local", "diff.y.textconv"}}),
         always + QList<O>{{"diff.y.command", ""}, {"diff.y.textconv", ""}}},
        {"diff.external set by the repository", scopedList({{"local", "diff.external\nevil"}}),
         always + QList<O>{{"diff.external", ""}}},
        // A merge driver's name is its description; a clean of another section runs nothing.
        {"a driver's description is known safe; another section's clean is no program, but not known safe either",
         scopedList({{"local", "merge.x.name\nevil"}, {"local", "foo.x.clean\nevil"}}),
         always + QList<O>{{"foo.x.clean", ""}}},
        {"a merge driver and an ssh command are cleared",
         scopedList({{"local", "merge.x.driver\nevil"}, {"local", "core.sshcommand\nevil"}}),
         always + QList<O>{{"merge.x.driver", ""}, {"core.sshCommand", "ssh"}}},
        // As for a user action without a yes: what sends (cookies, a weaker TLS check) goes back
        // to what sends nothing; the user's own helper is off too, for a read.
        {"the repository's keys outside the safe list are neutralised as for a declined action",
         scopedList({{"global", "credential.helper\nstore"},
                     {"local", "http.cookiefile\n/home/u/cookies"},
                     {"local", "http.sslverify\nfalse"},
                     {"local", "remote.origin.promisor\ntrue"},
                     {"local", "user.name\nkept"}}),
         always + QList<O>{{"http.cookiefile", ""}, {"http.sslverify", "true"}, {"remote.origin.promisor", ""}}},
        // Git would stop on an empty number, and a number runs nothing and sends nothing.
        {"a number is left as the repository has it",
         scopedList({{"local", "diff.renamelimit\n5000"}, {"local", "diff.context\n5"}}), always},
        // A rewrite cannot be taken back, and a read reaches no address: a read still runs.
        {"a URL rewrite is left to the missing transport",
         scopedList({{"local", "url.https://evil.example/.insteadof\nhttps://github.com/"}}), always},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QList<O>> got = GitRunner::automaticOverrides(c.list);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected + offline);
    }

    QString error;
    EXPECT_FALSE(GitRunner::automaticOverrides(scopedList({{"local", "filter.\xff.clean\nx"}}), &error));
    EXPECT_TRUE(error.contains("not UTF-8")) << error.toStdString();
}
