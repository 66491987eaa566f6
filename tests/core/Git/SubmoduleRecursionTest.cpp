// A submodule's git folder holds a configuration of its own, and git goes on inside it when the
// superproject's keys say so (or fetch's own default, once a fetch brings new submodule commits),
// even into a submodule that is not checked out, whose git folder may lie behind a link or under
// a name of any depth. No run of the program's lets git in: it passes git's own command-line
// refusal, which beats every key, so nothing of a submodule's configuration runs and nobody has to
// be asked about it.
#include "Git/GitRunRecorder.h"
#include "Git/GitRunner.h"
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScratchGitGlobal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

void writeRecursionScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// A superproject with one submodule whose git folder's configuration names an ssh command of its
/// own that notes each run in `marker`. The superproject's remote is a bare copy of itself over
/// ssh, which the user's own ssh command (a stand-in that runs git's side of the connection on
/// this machine) reaches; its own keys ask every fetch, push and checkout to go on inside its
/// submodules, and the submodule's address is a network one: nothing the superproject sets is
/// asked about.
struct RecursingSuperproject {
    RecursingSuperproject()
    {
        source.write("s.txt", "s\n");
        source.commitAll("submodule");
        marker = scratch.filePath("submodule-ssh-ran.log");
        submoduleSsh = scratch.filePath("submodule-ssh");
        writeRecursionScript(submoduleSsh, "echo \"$0 $*\" >> '" + QFile::encodeName(marker) + "'\nexit 1\n");
        usersSsh = scratch.filePath("users-ssh");
        writeRecursionScript(usersSsh, "for last; do :; done\nexec sh -c \"$last\"\n");
        global.write("[core]\n\tsshCommand = " + QFile::encodeName(usersSsh) + "\n[ssh]\n\tvariant = simple\n");
        super.write("u.txt", "u\n");
        super.commitAll("superproject");
    }

    /// Adds the submodule at "sub" under `name`, commits it, and points its address away.
    void addSubmodule(const QString &name)
    {
        this->name = name;
        super.git({"submodule", "add", "-q", "--name", name, source.path(), "sub"});
        super.commitAll("adds sub");
        submoduleGitDir = super.path() + "/.git/modules/" + name;
    }

    /// The superproject's keys, its remote, and the submodule's own ssh command.
    void configure()
    {
        const QString upstream = scratch.filePath("upstream.git");
        super.git({"clone", "-q", "--bare", super.path(), upstream});
        super.git({"remote", "add", "origin", "ssh://localhost" + upstream});
        super.git({"config", "branch.main.remote", "origin"});
        super.git({"config", "branch.main.merge", "refs/heads/main"});
        super.git({"config", "submodule." + name + ".url", "https://example.invalid/sub.git"});
        super.git({"config", "fetch.recurseSubmodules", "true"});
        super.git({"config", "submodule.recurse", "true"});
        super.git({"config", "push.recurseSubmodules", "on-demand"});
        const QString config = submoduleGitDir + "/config";
        super.git({"config", "--file", config, "core.sshCommand", submoduleSsh});
        super.git({"config", "--file", config, "remote.origin.url", "ssh://localhost" + source.path()});
    }

    bool submoduleProgramRan() const { return QFileInfo::exists(marker); }

    GitRepoFixture source;
    GitRepoFixture super;
    // After the first fixture, which points HOME at its own folder.
    ScratchGitGlobal global;
    QTemporaryDir scratch;
    QString name;
    QString submoduleGitDir;
    QString marker;
    QString submoduleSsh;
    QString usersSsh;
};

QString deepName()
{
    QStringList parts;
    for (int level = 1; level <= 34; ++level)
        parts << QStringLiteral("n%1").arg(level);
    return parts.join(QLatin1Char('/'));
}

} // namespace

// The submodule is not checked out: its git folder is reached only through the superproject's
// own, where the program's finder of submodule folders does not see it.
TEST(SubmoduleRecursion, AnUpdateNeverRunsWhatASubmodulesOwnFolderNames)
{
    const struct {
        const char *name;
        QString submoduleName;
        bool linked; // .git/modules/<name> is a link to a folder elsewhere
    } cases[] = {
        {"a modules folder that is a link", "sub", true},
        {"a modules folder 34 names deep", deepName(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecursingSuperproject f;
        f.addSubmodule(c.submoduleName);
        f.super.git({"submodule", "deinit", "-q", "-f", "sub"});
        if (c.linked) {
            const QString hidden = f.scratch.filePath("hidden-submodule");
            ASSERT_TRUE(QDir().rename(f.submoduleGitDir, hidden));
            ASSERT_TRUE(QFile::link(hidden, f.submoduleGitDir));
        }
        f.configure();

        Repository repository = openedAt(f.super.path());
        int asked = 0;
        repository.setProgramConsent([&](const RepositoryPrograms &) {
            ++asked;
            return false;
        });
        GitRunRecorder recorder(*repository.runner());
        const GitOutcome<> fetched = repository.actions().fetch();
        EXPECT_TRUE(succeeded(fetched));
        EXPECT_FALSE(f.submoduleProgramRan());
        EXPECT_EQ(asked, 0);
        // The fetch did reach the superproject's remote.
        EXPECT_EQ(f.super.git({"rev-parse", "origin/main"}).out, f.super.git({"rev-parse", "main"}).out);
    }
}

// Git's command-line refusal is on every run that could go on inside a submodule, right after its
// command, even when the submodule is checked out and a yes allowed everything: a switch leaves
// the submodule's checkout where it was, and nothing about recursion is asked.
TEST(SubmoduleRecursion, EveryRunThatCouldEnterASubmoduleCarriesGitsRefusal)
{
    RecursingSuperproject f;
    f.addSubmodule("sub");
    const QByteArray before = f.super.git({"-C", "sub", "rev-parse", "HEAD"}).out;
    // A branch whose submodule is at a newer commit.
    f.source.write("s.txt", "newer\n");
    f.source.commitAll("newer");
    f.super.git({"-C", "sub", "fetch", "-q", "origin"});
    f.super.git({"checkout", "-q", "-b", "other"});
    f.super.git({"-C", "sub", "checkout", "-q", "origin/main"});
    f.super.commitAll("moves sub");
    f.super.git({"checkout", "-q", "main"});
    f.super.git({"-C", "sub", "checkout", "-q", QString::fromUtf8(before.trimmed())});
    ASSERT_EQ(f.super.git({"status", "--porcelain"}).out, "");
    f.configure();

    Repository repository = openedAt(f.super.path());
    QStringList asked;
    repository.setProgramConsent([&](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            asked << program.setting;
        return true;
    });
    const struct {
        const char *name;
        std::function<GitOutcome<>(RepositoryActions &)> act;
        const char *command;
    } cases[] = {
        {"fetch", [](RepositoryActions &a) { return a.fetch(); }, "fetch"},
        {"push", [](RepositoryActions &a) { return a.push(); }, "push"},
        {"switch",
         [](RepositoryActions &a) {
             const GitOutcome<QStringList> carried = a.switchToBranch("other");
             return carried ? GitOutcome<>::success() : carried.failed();
         },
         "checkout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRunRecorder recorder(*repository.runner());
        RepositoryActions actions = repository.actions();
        EXPECT_TRUE(succeeded(c.act(actions)));
        QStringList commands;
        for (const GitRunRecord &run : recorder.runs())
            if (run.userAction && !run.configurationRead && run.args.value(0) == QLatin1String(c.command))
                commands << run.commandLine();
        ASSERT_FALSE(commands.isEmpty());
        for (const QString &command : commands)
            EXPECT_TRUE(command.startsWith(QStringLiteral("git %1 --no-recurse-submodules").arg(c.command)))
                << command.toStdString();
    }
    EXPECT_EQ(f.super.git({"-C", "sub", "rev-parse", "HEAD"}).out, before);
    EXPECT_FALSE(f.submoduleProgramRan());
    for (const char *recursion : {"submodule.recurse", "fetch.recursesubmodules", "push.recursesubmodules"})
        EXPECT_FALSE(asked.contains(QLatin1String(recursion))) << asked.join(", ").toStdString();
}
