// The folder the user opened decides which repository git works on: nothing the program itself
// inherited (GIT_DIR, GIT_INDEX_FILE, configuration entries, ssh and askpass programs, …)
// reaches its git, only where the user's own configuration is found and who the user is.
#include "Git/GitRunner.h"
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What git itself calls the variables that choose the repository it works on.
QStringList localEnvironmentVariables()
{
    QProcess git;
    git.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("rev-parse"), QStringLiteral("--local-env-vars")});
    if (!git.waitForFinished(30000) || git.exitCode() != 0)
        return {};
    return QString::fromUtf8(git.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(InheritedEnvironment, NothingThatChoosesTheRepositoryConfigurationOrAProgramIsInherited)
{
    const QStringList local = localEnvironmentVariables();
    ASSERT_GT(local.size(), 10) << "git rev-parse --local-env-vars listed nothing";
    QStringList dropped = local
        + QStringList{"GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_SSH_VARIANT",
                      "GIT_PROXY_COMMAND", "GIT_EXEC_PATH", "GIT_ASKPASS", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR",
                      "GIT_PAGER", "GIT_EXTERNAL_DIFF", "GIT_TEMPLATE_DIR", "GIT_CEILING_DIRECTORIES",
                      "GIT_NAMESPACE", "GIT_GLOB_PATHSPECS", "GIT_SSL_NO_VERIFY", "GIT_TRACE_CURL", "GIT_ATTR_SOURCE"};
    const QStringList kept{"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "GIT_CONFIG_NOSYSTEM", "GIT_AUTHOR_NAME",
                           "GIT_COMMITTER_EMAIL", "HOME", "PATH", "SSH_AUTH_SOCK"};
    QProcessEnvironment env;
    for (const QString &variable : dropped + kept)
        env.insert(variable, "/somewhere");
    const QProcessEnvironment inherited = GitRunner::inheritedEnvironment(env);
    for (const QString &variable : dropped)
        EXPECT_FALSE(inherited.contains(variable)) << variable.toStdString();
    for (const QString &variable : kept)
        EXPECT_EQ(inherited.value(variable), "/somewhere") << variable.toStdString();
}

// Started with GIT_DIR (and an index) pointing at another repository: the window shows the
// opened folder's changes, and a commit lands there, running no hook of the other repository.
TEST(InheritedEnvironment, AnInheritedGitDirChangesNothingTheProgramShowsOrCommits)
{
    GitRepoFixture opened;
    GitRepoFixture other;
    opened.write("a.txt", "a\n");
    opened.commitAll("opened");
    other.write("b.txt", "b\n");
    other.commitAll("other");
    QTemporaryDir scratch;
    const QString marker = scratch.filePath("ran.log");
    QFile hook(other.path() + "/.git/hooks/pre-commit");
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\necho ran >> '" + QFile::encodeName(marker) + "'\n");
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    opened.write("a.txt", "changed\n");

    qputenv("GIT_DIR", QFile::encodeName(other.path() + "/.git"));
    qputenv("GIT_INDEX_FILE", QFile::encodeName(other.path() + "/.git/index"));
    qputenv("GIT_CONFIG_COUNT", "1");
    qputenv("GIT_CONFIG_KEY_0", "core.hooksPath");
    qputenv("GIT_CONFIG_VALUE_0", QFile::encodeName(other.path() + "/.git/hooks"));
    Repository repository(std::make_shared<GitRunner>(), opened.path());
    const GitOutcome<> open = repository.open();
    const GitOutcome<StatusMap> status = repository.getStatus();
    const GitOutcome<> committed = repository.actions().commit({opened.absolutePath("a.txt")}, "from the app");
    for (const char *variable : {"GIT_DIR", "GIT_INDEX_FILE", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0"})
        qunsetenv(variable);

    ASSERT_TRUE(succeeded(open));
    const StatusMap shown = valueOf(status);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.value("a.txt"), FileStatus::modified);
    EXPECT_TRUE(succeeded(committed));
    EXPECT_EQ(QString::fromUtf8(opened.git({"log", "-1", "--format=%s"}).out).trimmed(), "from the app");
    EXPECT_EQ(QString::fromUtf8(other.git({"log", "-1", "--format=%s"}).out).trimmed(), "other");
    EXPECT_EQ(other.git({"status", "--porcelain"}).out, "");
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the other repository's hook ran";
}
