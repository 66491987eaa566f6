/*
 * Checks a workspace that writes a run's files into a repository and can take them back. Each test
 * builds a temporary repository, writes blocks through the workspace, and compares both the
 * reported outcome and the bytes on disk. The first write to a file keeps its earlier state, later
 * writes leave that snapshot alone, and a revert uses the snapshots up. Refusal covers paths that
 * leave the repository or reach git's own folders, directly or through links. In the comparisons,
 * "<missing>" is what the test reader returns for a file that does not exist.
 */
#include <Execution/ConfinedPath.h>
#include <Execution/ExecutionWorkspace.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

using WriteStatus = ExecutionWorkspace::WriteOutcome::Status;

namespace {

// A repository folder with an outside neighbour, and links that point inside and out.
struct Playground {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // two paths below are built from this folder.
    QTemporaryDir dir;
    QString repo = dir.filePath(QStringLiteral("repo"));
    QString outside = dir.filePath(QStringLiteral("outside"));
    Playground()
    {
        QDir().mkpath(repo + QStringLiteral("/.git/hooks"));
        QDir().mkpath(repo + QStringLiteral("/src"));
        QDir().mkpath(outside);
        // The first argument is what the link points to, the second the link itself. This one
        // makes "out" inside the repository lead to the neighbour folder.
        QFile::link(outside, repo + QStringLiteral("/out"));
        QFile::link(repo + QStringLiteral("/src"), repo + QStringLiteral("/in"));
        // The target is never created, so the link dangles. A write that followed it would make
        // x.txt in the outside folder.
        QFile::link(outside + QStringLiteral("/x.txt"), repo + QStringLiteral("/dangling.txt"));
        // Committed links git checks out without complaint, leading into the git directory.
        TestFiles::write(repo + QStringLiteral("/.git/config"), "[core]\n");
        // A relative target is resolved from the folder holding the link, so "notes" leads to the
        // repository's own .git.
        QFile::link(QStringLiteral(".git"), repo + QStringLiteral("/notes"));
        QFile::link(QStringLiteral(".git/hooks"), repo + QStringLiteral("/scripts"));
    }
};

} // namespace

TEST(ExecutionWorkspace, RefusesEveryPathThatLeavesTheRepository)
{
    Playground p;
    ExecutionWorkspace workspace(p.repo);
    // The paths climb out, start at the root or the home folder, name .git, hold control
    // characters, pass through links, or name a folder instead of a file. "sub/.GIT/config" shows
    // that the git folder's name counts at a deeper level and in another letter case too.
    const QString refused[] = {
        QStringLiteral("../outside/x.txt"),
        QStringLiteral("src/../../outside/x.txt"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("~/x.txt"),
        QStringLiteral(".git/hooks/pre-commit"),
        QStringLiteral("sub/.GIT/config"),
        QStringLiteral("a\u0007b.txt"),
        QStringLiteral("a\tb.txt"),
        QStringLiteral("out/x.txt"),
        QStringLiteral("dangling.txt"),
        QStringLiteral("src"),
        QStringLiteral("./"),
        QStringLiteral("notes/config"),
        QStringLiteral("notes/hooks/post-checkout"),
        QStringLiteral("scripts/pre-commit"),
    };
    for (const QString &path : refused) {
        const auto outcome = workspace.write({path, QStringLiteral("pwned\n")});
        EXPECT_EQ(outcome.status, WriteStatus::refused) << qPrintable(path);
        EXPECT_FALSE(outcome.reason.isEmpty()) << qPrintable(path);
    }
    // The status alone would not prove that nothing was written, so the disk is checked as well. A
    // write through "out" or "dangling.txt" would leave a file here.
    EXPECT_TRUE(QDir(p.outside).isEmpty());
    EXPECT_FALSE(QFile::exists(p.repo + QStringLiteral("/.git/hooks/pre-commit")));
    EXPECT_FALSE(QFile::exists(p.repo + QStringLiteral("/.git/hooks/post-checkout")));
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/.git/config")), QByteArray("[core]\n"));
    // A refused path must not be recorded, or a later revert would touch a file the run never
    // wrote.
    EXPECT_TRUE(workspace.writtenFiles().isEmpty());

    // A link that stays inside the repository is an ordinary way in.
    const auto inside = workspace.write({QStringLiteral("in/ok.txt"), QStringLiteral("ok\n")});
    EXPECT_EQ(inside.status, WriteStatus::written);
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/ok.txt")), QByteArray("ok\n"));
    // ".." inside a name is not a component.
    EXPECT_EQ(workspace.write({QStringLiteral("a..b.txt"), QStringLiteral("x")}).status, WriteStatus::written);
}

TEST(ExecutionWorkspace, RevertPutsBackExactBytesAndRemovesWhatTheRunCreated)
{
    Playground p;
    // The byte e9 followed by a line break is not valid UTF-8. A snapshot passed through decoded
    // text could not give these five bytes back, so the test needs the raw ones.
    const QByteArray latin1("caf\xe9\n", 5);
    TestFiles::write(p.repo + QStringLiteral("/src/changed.txt"), "original\n");
    TestFiles::write(p.repo + QStringLiteral("/src/latin1.txt"), latin1);
    TestFiles::write(p.repo + QStringLiteral("/keep.txt"), "untouched\n");

    ExecutionWorkspace workspace(p.repo);
    // The first two blocks write the same file. Its snapshot has to stay "original", not become
    // "first" when the second write comes.
    const FileBlock blocks[] = {
        {QStringLiteral("src/changed.txt"), QStringLiteral("first\n")},
        {QStringLiteral("src/changed.txt"), QStringLiteral("second\n")},
        {QStringLiteral("src/latin1.txt"), QStringLiteral("now utf-8 \u00e9\n")},
        {QStringLiteral("new/deep/er/file.txt"), QStringLiteral("created\n")},
        {QStringLiteral("src/created.txt"), QStringLiteral("created\n")},
    };
    for (const FileBlock &block : blocks)
        ASSERT_EQ(workspace.write(block).status, WriteStatus::written) << qPrintable(block.path);
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/changed.txt")), QByteArray("second\n"));
    // Five writes went to four files, and a file written twice is listed once.
    EXPECT_EQ(workspace.writtenFiles().size(), 4);

    // A file the user puts into a folder the run created keeps that folder alive.
    TestFiles::write(p.repo + QStringLiteral("/new/user.txt"), "mine\n");

    const ExecutionWorkspace::RevertReport report = workspace.revert();
    EXPECT_TRUE(report.complete()) << qPrintable(report.summary());
    // Counts both kinds of undoing: two files got their old bytes back and two created files were
    // removed.
    EXPECT_EQ(report.restored, 4);
    struct After {
        const char *path;
        QByteArray bytes;
    };
    const After after[] = {
        {"/src/changed.txt", "original\n"},
        {"/src/latin1.txt", latin1},
        {"/keep.txt", "untouched\n"},
        {"/new/deep/er/file.txt", "<missing>"},
        {"/src/created.txt", "<missing>"},
        {"/new/user.txt", "mine\n"},
    };
    for (const After &a : after)
        EXPECT_EQ(TestFiles::read(p.repo + QLatin1String(a.path)), a.bytes) << a.path;
    // Folders the run made go once they are empty, so "er" and then "deep" disappear. "new" still
    // holds the user's file, and "src" was there before the run.
    EXPECT_FALSE(QFileInfo::exists(p.repo + QStringLiteral("/new/deep")));
    EXPECT_TRUE(QFileInfo::exists(p.repo + QStringLiteral("/new")));
    EXPECT_TRUE(QFileInfo::exists(p.repo + QStringLiteral("/src")));

    // The snapshots are gone: a second revert leaves the file as it now is.
    TestFiles::write(p.repo + QStringLiteral("/src/changed.txt"), "edited later\n");
    EXPECT_EQ(workspace.revert().restored, 0);
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/changed.txt")), QByteArray("edited later\n"));
}

// A worktree's or a submodule's ".git" is a file naming the git directory, which may lie
// anywhere, also inside the working tree; a worktree's names the common one in turn.
TEST(ExecutionWorkspace, RefusesTheGitDirectoriesThatADotGitFileNames)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("repo"));
    // The path is relative to the folder holding this file, so the git directory is
    // repo/modules/wt.
    TestFiles::write(repo + QStringLiteral("/.git"), "gitdir: modules/wt\n");
    TestFiles::write(repo + QStringLiteral("/modules/wt/HEAD"), "ref: refs/heads/main\n");
    // Relative to modules/wt: two steps up is the repository root, so the common directory is
    // repo/common.
    TestFiles::write(repo + QStringLiteral("/modules/wt/commondir"), "../../common\n");
    TestFiles::write(repo + QStringLiteral("/common/config"), "[core]\n");
    QDir().mkpath(repo + QStringLiteral("/common/objects"));
    QDir().mkpath(repo + QStringLiteral("/common/refs"));
    // Gives the git directory a second spelling: "store/wt/config" is really modules/wt/config and
    // has to be refused like it.
    QFile::link(QStringLiteral("modules"), repo + QStringLiteral("/store"));

    ExecutionWorkspace workspace(repo);
    // Some of these files and their hooks folders do not exist yet. Refusal must depend on where
    // the path would land, not on finding a file there.
    for (const char *path : {"modules/wt/HEAD", "modules/wt/hooks/pre-commit", "store/wt/config", "common/config",
                             "common/hooks/post-checkout"}) {
        const auto outcome = workspace.write({QString::fromLatin1(path), QStringLiteral("pwned\n")});
        EXPECT_EQ(outcome.status, WriteStatus::refused) << path;
    }
    EXPECT_EQ(TestFiles::read(repo + QStringLiteral("/common/config")), QByteArray("[core]\n"));
    EXPECT_EQ(TestFiles::read(repo + QStringLiteral("/modules/wt/HEAD")), QByteArray("ref: refs/heads/main\n"));
    // Beside them, ordinary files.
    EXPECT_EQ(workspace.write({QStringLiteral("store/readme.md"), QStringLiteral("ok\n")}).status, WriteStatus::written);
    EXPECT_EQ(TestFiles::read(repo + QStringLiteral("/modules/readme.md")), QByteArray("ok\n"));
}

// "docs/guide.md" and "link/guide.md" through "link -> docs" are one file: its snapshot is the
// bytes before the first write, whichever spelling wrote it.
TEST(ExecutionWorkspace, OneFileUnderTwoSpellingsHasOneSnapshot)
{
    Playground p;
    TestFiles::write(p.repo + QStringLiteral("/docs/guide.md"), "original\n");
    QFile::link(QStringLiteral("docs"), p.repo + QStringLiteral("/link"));

    ExecutionWorkspace workspace(p.repo);
    const auto first = workspace.write({QStringLiteral("docs/guide.md"), QStringLiteral("first\n")});
    // Were snapshots kept by spelling, this write would store "first" as the old content of
    // link/guide.md, and the revert could end with that instead of "original".
    const auto second = workspace.write({QStringLiteral("link/guide.md"), QStringLiteral("second\n")});
    const auto created = workspace.write({QStringLiteral("link/new/page.md"), QStringLiteral("new\n")});
    ASSERT_EQ(second.status, WriteStatus::written);
    // The outcome reports the resolved path, which is what makes the two spellings comparable.
    EXPECT_EQ(second.absolutePath, first.absolutePath);
    EXPECT_FALSE(first.created);
    EXPECT_TRUE(created.created);
    // Two entries for three writes, in the order the files were first written.
    EXPECT_EQ(workspace.writtenFiles(), (QStringList{first.absolutePath, created.absolutePath}));
    // The folder was made where the link really leads, not as a new link target elsewhere.
    EXPECT_TRUE(QFileInfo(p.repo + QStringLiteral("/docs/new/page.md")).isFile());

    const ExecutionWorkspace::RevertReport report = workspace.revert();
    EXPECT_TRUE(report.complete()) << qPrintable(report.summary());
    EXPECT_EQ(report.restored, 2);
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/docs/guide.md")), QByteArray("original\n"));
    EXPECT_FALSE(QFileInfo::exists(p.repo + QStringLiteral("/docs/new")));
}

// Between the run and Discard the user edits a file, deletes another, and switches to a branch
// where a folder the run wrote into is a link leading out. Discard takes back only what is
// still the run's, never through a link, and says what it kept.
TEST(ExecutionWorkspace, DiscardKeepsWhatChangedSinceTheRunAndNeverFollowsANewLink)
{
    Playground p;
    TestFiles::write(p.repo + QStringLiteral("/src/edited.txt"), "before\n");
    TestFiles::write(p.repo + QStringLiteral("/src/deleted.txt"), "before\n");
    TestFiles::write(p.repo + QStringLiteral("/src/plain.txt"), "before\n");
    TestFiles::write(p.repo + QStringLiteral("/lib/moved.txt"), "before\n");

    ExecutionWorkspace workspace(p.repo);
    // Four files have earlier bytes and lib/made.txt has none. Undoing would therefore rewrite the
    // four and delete the fifth, so the link below is tested against both actions.
    for (const char *path : {"src/edited.txt", "src/deleted.txt", "src/plain.txt", "lib/moved.txt", "lib/made.txt"})
        ASSERT_EQ(workspace.write({QString::fromLatin1(path), QStringLiteral("run\n")}).status, WriteStatus::written) << path;

    TestFiles::write(p.repo + QStringLiteral("/src/edited.txt"), "mine\n");
    QFile::remove(p.repo + QStringLiteral("/src/deleted.txt"));
    // Moves the real folder aside so that a link can take its name.
    ASSERT_TRUE(QDir(p.repo).rename(QStringLiteral("lib"), QStringLiteral("lib-old")));
    // The outside files hold exactly what the run wrote. Comparing contents through the link would
    // take them for the run's own, overwriting moved.txt and deleting made.txt, so only noticing
    // the link protects them.
    TestFiles::write(p.outside + QStringLiteral("/moved.txt"), "run\n");
    TestFiles::write(p.outside + QStringLiteral("/made.txt"), "run\n");
    ASSERT_TRUE(QFile::link(p.outside, p.repo + QStringLiteral("/lib")));

    const ExecutionWorkspace::RevertReport report = workspace.revert();
    // Only src/plain.txt still stands as the run left it. The other four of the five files are
    // kept, and keeping a file does not count as a failure.
    EXPECT_EQ(report.restored, 1);
    EXPECT_TRUE(report.failed.isEmpty()) << qPrintable(report.failed.join('\n'));
    ASSERT_EQ(report.kept.size(), 4) << qPrintable(report.summary());
    // The kept entries follow the order of the writes, so the positions are fixed. Only the
    // beginning is compared, which leaves room for further text after the reason.
    EXPECT_TRUE(report.kept.at(0).startsWith(QStringLiteral("src/edited.txt (changed since the run)")));
    EXPECT_TRUE(report.kept.at(1).startsWith(QStringLiteral("src/deleted.txt (deleted since the run)")));
    EXPECT_TRUE(report.kept.at(2).startsWith(QStringLiteral("lib/moved.txt (a folder on the way is now a symbolic link")));
    EXPECT_TRUE(report.summary().startsWith(QStringLiteral("Restored 1 file; kept 4 files as they are: src/edited.txt")));

    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/edited.txt")), QByteArray("mine\n"));
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/deleted.txt")), QByteArray("<missing>"));
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/src/plain.txt")), QByteArray("before\n"));
    EXPECT_EQ(TestFiles::read(p.outside + QStringLiteral("/moved.txt")), QByteArray("run\n"));
    EXPECT_EQ(TestFiles::read(p.outside + QStringLiteral("/made.txt")), QByteArray("run\n"));
    // The revert does not go looking for a renamed folder: the run's bytes stay in lib-old.
    EXPECT_EQ(TestFiles::read(p.repo + QStringLiteral("/lib-old/moved.txt")), QByteArray("run\n"));
}
