// Every variable git documents has one class: safe, asked or neutralised. Git's own list is the
// reference, so a git that documents a new variable fails here until someone has read what it
// does; a key nobody classified is asked.
#include "Git/KnownSafeSettings.h"
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using KnownSafeSettings::Class;

namespace {

// The variables `git help --config` lists, as git spells them.
QStringList documentedVariables()
{
    QProcess git;
    git.setProgram(QStringLiteral("/usr/bin/git"));
    git.setArguments({QStringLiteral("help"), QStringLiteral("--config")});
    git.start();
    if (!git.waitForFinished(60000) || git.exitCode() != 0)
        return {};
    QStringList variables;
    for (const QByteArray &line : git.readAllStandardOutput().split('\n')) {
        const QString variable = QString::fromUtf8(line.trimmed());
        // The list ends with a pointer to the manual.
        if (!variable.isEmpty() && !variable.contains(QLatin1Char(' ')))
            variables.append(variable);
    }
    return variables;
}

} // namespace

TEST(KnownSettingsTable, EveryVariableGitDocumentsHasARow)
{
    const QStringList documented = documentedVariables();
    ASSERT_GT(documented.size(), 100) << "git help --config listed nothing";
    QStringList missing;
    QStringList unmatched;
    for (const QString &variable : documented) {
        if (!KnownSafeSettings::hasRow(variable.toUtf8()))
            missing.append(variable);
        // The key as a repository sets it, a name of its choosing in place of each placeholder.
        QString concrete = variable;
        concrete.replace(QRegularExpression(QStringLiteral("<[^>]*>|\\*")), QStringLiteral("chosen"));
        if (!KnownSafeSettings::classify(concrete.toLower().toUtf8()).known)
            unmatched.append(concrete);
    }
    EXPECT_TRUE(missing.isEmpty()) << "not classified: " << missing.join(", ").toStdString();
    EXPECT_TRUE(unmatched.isEmpty()) << "no row matches: " << unmatched.join(", ").toStdString();
}

TEST(KnownSettingsTable, KeysAreClassedByWhatTheyCanDo)
{
    using namespace KnownSafeSettings;
    const struct {
        const char *key;
        Class kind;
        unsigned uses; // for an asked key
    } cases[] = {
        // git's own housekeeping, written by git itself; none of it starts from the program's runs
        {"maintenance.auto", Class::neutralised, 0},
        {"maintenance.gc.enabled", Class::safe, 0},
        {"gc.auto", Class::neutralised, 0},
        {"fetch.writecommitgraph", Class::safe, 0},
        {"feature.manyfiles", Class::safe, 0},
        {"checkout.workers", Class::safe, 0},
        {"rerere.enabled", Class::safe, 0},
        {"pack.threads", Class::safe, 0},
        // what runs a program, reaches a network or a file outside, or changes what is sent
        {"filter.fmt.clean", Class::asked, kTree},
        {"core.sshcommand", Class::asked, kRemote},
        {"http.https://example.com/.proxy", Class::asked, kRemote},
        {"credential.https://example.com.helper", Class::asked, kRemote},
        {"url.https://x/.insteadof", Class::asked, kRemote},
        {"core.hookspath", Class::asked, kAnyAction},
        {"gpg.program", Class::asked, kRecord | kRemote},
        {"merge.ours.driver", Class::asked, kMerge},
        {"alias.st", Class::asked, kNoAction},
        // set by every run
        {"core.fsmonitor", Class::neutralised, 0},
        {"index.threads", Class::neutralised, 0},
        {"core.checkstat", Class::neutralised, 0},
        {"core.trustctime", Class::neutralised, 0},
        {"core.ignorestat", Class::neutralised, 0},
        {"protocol.file.allow", Class::neutralised, 0},
        // unknown: asked, for anything
        {"extensions.partialclone", Class::asked, kAnyAction},
        {"madeup.key", Class::asked, kAnyAction},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const Classification found = classify(c.key);
        EXPECT_EQ(found.kind, c.kind);
        if (c.kind == Class::asked) {
            EXPECT_EQ(found.uses, c.uses);
        }
    }
}

// `git maintenance register` writes maintenance.auto=false into the repository; keys like it
// are git's own, and asking about them teaches the user to press Allow.
TEST(KnownSettingsTable, KeysGitWritesForItsHousekeepingAskNothing)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("initial");
    for (const auto &[key, value] : QList<std::pair<QString, QString>>{{"maintenance.auto", "false"},
                                                                     {"maintenance.strategy", "incremental"},
                                                                     {"fetch.writeCommitGraph", "true"},
                                                                     {"feature.manyFiles", "true"},
                                                                     {"checkout.workers", "2"},
                                                                     {"gc.auto", "0"}})
        repo.git({"config", key, value});
    // A network remote nobody answers on: the push fails, but only after the question would come.
    repo.git({"remote", "add", "origin", "https://127.0.0.1:1/x.git"});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});

    Repository repository = openedAt(repo.path());
    QStringList asked;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        asked << RepositoryProgramText::list(programs.programs);
        return false;
    });
    repo.write("a.txt", "b\n");
    EXPECT_TRUE(succeeded(repository.actions().commit({repo.absolutePath("a.txt")}, "change")));
    (void)repository.actions().push();
    // A new spec stages its files.
    repo.write("specs/new.md", "# New\n");
    EXPECT_TRUE(succeeded(repository.actions().add({repo.absolutePath("specs/new.md")})));
    EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
}
