// Anyone who can write in the working tree and the git folder can do so while the repository is
// open. Git looks for its folders again on every run (".git", what a "gitdir:" file names, what
// "commondir" names), so each run names the folders found at open and none starts once any of
// those names leads to another folder: a file written later sends no run elsewhere.
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/Tripwire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>


namespace {

/// A committed a.txt whose committed attributes give it the filter "x", which the repository's
/// own configuration does not define: git passes it through until a configuration names it.
void commitFilteredFile(GitRepoFixture &repo)
{
    repo.write(".gitattributes", "a.txt filter=x\n");
    repo.write("a.txt", "one\n");
    repo.commitAll("initial");
}

/// What the agent leaves behind: a common folder of its own inside ".git", sharing the real
/// objects and refs, whose configuration defines the filter as `script`, and "commondir" naming
/// it; then an edit of a.txt at the same size, which git must read through the filter to judge.
void pointCommonFolderElsewhere(GitRepoFixture &repo, const QString &script)
{
    const QString git = repo.absolutePath(".git");
    ASSERT_TRUE(QDir().mkpath(git + "/evil"));
    ASSERT_TRUE(QFile::link(git + "/objects", git + "/evil/objects"));
    ASSERT_TRUE(QFile::link(git + "/refs", git + "/evil/refs"));
    repo.write(".git/evil/config", "[core]\n\trepositoryformatversion = 0\n[filter \"x\"]\n\tclean = " + script.toUtf8()
                                       + "\n\tsmudge = " + script.toUtf8() + "\n");
    repo.write(".git/commondir", "evil\n");
    repo.write("a.txt", "two\n");
}

} // namespace

TEST(OpenedFolders, ACommonFolderNamedAfterOpenIsNeverTheOneGitReads)
{
    GitRepoFixture repo;
    commitFilteredFile(repo);
    Tripwire tripwire;
    Repository repository = openedAt(repo.path());
    // A first read keeps what it learnt of the configuration, as the window's refreshes do.
    ASSERT_TRUE(succeeded(repository.getStatus()));

    pointCommonFolderElsewhere(repo, tripwire.script());
    const GitOutcome<StatusMap> status = repository.getStatus();
    ASSERT_TRUE(succeeded(status));
    EXPECT_EQ(status.value().value("a.txt"), FileStatus::modified);
    EXPECT_TRUE(succeeded(repository.getFileChangesOf({"a.txt"})));
    EXPECT_FALSE(tripwire.ran()) << "an automatic read ran " << tripwire.log().toStdString();

    // Nor does the user's own action, with a yes to whatever it asks: the filter is nowhere in
    // the configuration of the folders opened, so nothing names it and nothing runs it.
    QStringList asked;
    repository.setProgramConsent([&asked](const RepositoryPrograms &programs) {
        for (const RepositoryProgram &program : programs.programs)
            asked << program.setting;
        return true;
    });
    EXPECT_TRUE(succeeded(repository.actions().add({repo.absolutePath("a.txt")})));
    EXPECT_FALSE(tripwire.ran()) << "staging ran " << tripwire.log().toStdString();
    EXPECT_FALSE(asked.join(' ').contains("filter.x")) << asked.join(", ").toStdString();
    EXPECT_EQ(repo.git({"cat-file", "blob", ":a.txt"}).out, "two\n");
}

TEST(OpenedFolders, AGitFolderThatIsAnotherFolderNowRunsNothingThere)
{
    const struct {
        const char *name;
        bool link; // a link to the other repository's git folder, else that folder moved in
    } cases[] = {{"a link to another repository's .git", true}, {"another repository's .git moved in", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "mine\n");
        repo.commitAll("mine");
        GitRepoFixture victim;
        victim.write("a.txt", "victim's\n");
        victim.write("v.txt", "only in the victim\n");
        victim.commitAll("victim's");
        const QByteArray victimHead = victim.git({"rev-parse", "HEAD"}).out;
        Repository repository = openedAt(repo.path());
        ASSERT_TRUE(repository.gitDirectories().found());

        repo.write("a.txt", "mine, changed\n");
        ASSERT_TRUE(QDir().rename(repo.absolutePath(".git"), repo.absolutePath(".git-mine")));
        if (c.link)
            ASSERT_TRUE(QFile::link(victim.absolutePath(".git"), repo.absolutePath(".git")));
        else
            ASSERT_TRUE(QDir().rename(victim.absolutePath(".git"), repo.absolutePath(".git")));

        // The window's reads find no repository (the window says it is gone) and show nothing
        // of the other's index.
        EXPECT_FALSE(repository.gitDirectories().found());
        const GitOutcome<StatusMap> status = repository.getStatus();
        EXPECT_TRUE(failureText(status).contains("no longer the folder that was opened")) << failureText(status).toStdString();
        // The commit is refused before git starts, and says why.
        repository.setProgramConsent([](const RepositoryPrograms &) { return true; });
        const GitOutcome<> committed = repository.actions().commit({repo.absolutePath("a.txt")}, "lands where?");
        EXPECT_FALSE(failureText(committed).isEmpty());
        // The other repository is as it was: no commit, nothing staged.
        GitRepoFixture &holdsVictims = c.link ? victim : repo;
        EXPECT_EQ(holdsVictims.git({"rev-parse", "HEAD"}).out, victimHead);
        EXPECT_EQ(holdsVictims.git({"cat-file", "blob", ":a.txt"}).out, "victim's\n");
    }
}
