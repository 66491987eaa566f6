#include "Git/Repository.h"
#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <support/GitOutcomeChecks.h>
#include <support/GitRepoFixture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TestFiles.h"

namespace {

Repository openRepository(const GitRepoFixture &fixture)
{
    Repository repo(std::make_shared<GitRunner>(), fixture.path() + "/");
    EXPECT_TRUE(succeeded(repo.open()));
    return repo;
}

} // namespace

TEST(Repository, StatusOfARealWorkingTreeCoversEveryCodeAndAwkwardName)
{
    GitRepoFixture f;
    const QStringList committed{"modified.txt", "staged.txt", "both.txt", "deleted-staged.txt", "deleted-wt.txt",
                                "staged-then-deleted.txt", "old-name.txt", "rm-old.txt", "type.txt", "clean.txt",
                                "with space.txt", "quote\"d.txt", "ünïcödé.txt", "-dash.txt", "sub/dir/nested.txt"};
    for (const QString &name : committed)
        f.write(name, name.toUtf8() + "\n");
    f.commitAll("base");

    f.write("modified.txt", "changed\n");                                         // " M"
    f.write("staged.txt", "changed\n");                                           // "M "
    f.git({"add", "--", "staged.txt"});
    f.write("both.txt", "staged\n");                                              // "MM"
    f.git({"add", "--", "both.txt"});
    f.write("both.txt", "again\n");
    f.write("new-staged.txt", "new\n");                                           // "A "
    f.write("new-then-edited.txt", "new\n");                                      // "AM"
    f.git({"add", "--", "new-staged.txt", "new-then-edited.txt"});
    f.write("new-then-edited.txt", "edited\n");
    f.write("added-then-deleted.txt", "new\n");                                   // "AD"
    f.git({"add", "--", "added-then-deleted.txt"});
    f.remove("added-then-deleted.txt");
    f.git({"rm", "-q", "--", "deleted-staged.txt"});                              // "D "
    f.remove("deleted-wt.txt");                                                   // " D"
    f.write("staged-then-deleted.txt", "changed\n");                              // "MD"
    f.git({"add", "--", "staged-then-deleted.txt"});
    f.remove("staged-then-deleted.txt");
    f.git({"mv", "--", "old-name.txt", "new-name.txt"});                          // "R "
    f.git({"mv", "--", "rm-old.txt", "rm-new.txt"});                              // "RM"
    f.write("rm-new.txt", "edited after the rename\n");
    f.remove("type.txt");                                                         // " T"
    ASSERT_TRUE(QFile::link("clean.txt", f.absolutePath("type.txt")));
    f.write("with space.txt", "changed\n");
    f.write("quote\"d.txt", "changed\n");
    f.git({"add", "--", "quote\"d.txt"});
    f.remove("ünïcödé.txt");
    f.write("-dash.txt", "changed\n");
    f.write("sub/dir/nested.txt", "changed\n");
    f.write("new folder/inside.txt", "untracked\n");                              // "??" folder
    f.write("-untracked ü \"x\".txt", "untracked\n");                             // "??"

    Repository repo = openRepository(f);
    const std::map<std::string, std::string> expected{
        {"modified.txt", "modified"},
        {"staged.txt", "modified"},
        {"both.txt", "modified"},
        {"new-staged.txt", "added"},
        {"new-then-edited.txt", "added"},
        {"added-then-deleted.txt", "deleted"},
        {"deleted-staged.txt", "deleted"},
        {"deleted-wt.txt", "deleted"},
        {"staged-then-deleted.txt", "deleted"},
        {"new-name.txt", "renamed"},
        {"rm-new.txt", "modified"},
        {"type.txt", "modified"},
        {"with space.txt", "modified"},
        {"quote\"d.txt", "modified"},
        {"ünïcödé.txt", "deleted"},
        {"-dash.txt", "modified"},
        {"sub/dir/nested.txt", "modified"},
        {"new folder/", "untracked"},
        {"-untracked ü \"x\".txt", "untracked"},
    };
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), expected);
}

// What is listed is the program's choice, not the repository's: a setting that would hide new
// files, list them file by file or split a rename changes nothing in any of the reads (for
// submodules see UntrustedRepository).
TEST(Repository, TheRepositorysSettingsDoNotChangeWhatTheStatusLists)
{
    const QList<std::pair<QString, QString>> settings[] = {
        {},
        {{"status.showUntrackedFiles", "no"}},
        {{"status.showUntrackedFiles", "all"}},
        {{"status.renames", "false"}, {"diff.renames", "false"}},
    };
    const std::map<std::string, std::string> expected{
        {"new.txt", "untracked"}, {"new folder/", "untracked"}, {"renamed.txt", "renamed"}};
    for (const auto &set : settings) {
        GitRepoFixture f;
        f.write("old.txt", "a file long enough to be found again when renamed\n");
        f.commitAll("base");
        f.git({"mv", "old.txt", "renamed.txt"});
        f.write("new.txt", "new\n");
        f.write("new folder/inside.txt", "new\n");
        QStringList shown;
        for (const auto &[key, value] : set) {
            f.git({"config", key, value});
            shown << key + "=" + value;
        }
        SCOPED_TRACE(shown.join(", ").toStdString());
        Repository repo = openRepository(f);
        EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), expected);
        EXPECT_EQ(readableStatuses(valueOf(repo.getStatusOf({"new.txt"}))),
                  (std::map<std::string, std::string>{{"new.txt", "untracked"}}));
    }
}

TEST(Repository, StatusCodesMapToTheStatusAUserExpects)
{
    const std::pair<const char *, FileStatus> cases[] = {
        {" M", FileStatus::modified},  {"M ", FileStatus::modified},  {"A ", FileStatus::added},
        {"AM", FileStatus::added},     {"D ", FileStatus::deleted},   {"R ", FileStatus::renamed},
        {"??", FileStatus::untracked}, {"UU", FileStatus::conflicted}, {"AA", FileStatus::conflicted},
        {"DD", FileStatus::conflicted}, {"AU", FileStatus::conflicted}, {"UD", FileStatus::conflicted},
        {"DU", FileStatus::conflicted}, {"UA", FileStatus::conflicted}, {" D", FileStatus::deleted},
        {"MD", FileStatus::deleted},   {"AD", FileStatus::deleted},   {"RD", FileStatus::deleted},
        {"MM", FileStatus::modified},  {"RM", FileStatus::modified},  {"T ", FileStatus::modified},
        {" T", FileStatus::modified},  {"AT", FileStatus::modified},  {"C ", FileStatus::renamed},
        {" A", FileStatus::unmodified}, {"!!", FileStatus::unmodified}, {"  ", FileStatus::unmodified},
    };
    for (const auto &[code, status] : cases)
        EXPECT_EQ(statusName(Repository::statusForCode(code)), statusName(status)) << "code '" << code << "'";
}

TEST(Repository, StatusParseKeysRenamesByNewPathAndKeepsBadNamesByteForByte)
{
    const char raw[] = "R  new name.txt\0old name.txt\0 C copy.txt\0orig.txt\0?? bad\xff.txt\0 M ok.txt\0";
    const QByteArray porcelain(raw, sizeof raw - 1);
    const StatusMap status = Repository::parseStatus(porcelain);
    std::map<std::string, std::string> shown;
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        shown[FileName::display(it.key()).toStdString()] = statusName(it.value());
    const std::map<std::string, std::string> expected{{"new name.txt", "renamed"},
                                                      {"copy.txt", "unmodified"},
                                                      {"ok.txt", "modified"},
                                                      {"bad\\xff.txt", "untracked"}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(status.value(FileName::decode("bad\xff.txt")), FileStatus::untracked);
    // A rename's old path is kept for its diff; a copy's origin is no old path.
    EXPECT_EQ(status.renamedFrom, (RenameOrigins{{"new name.txt", "old name.txt"}}));
    EXPECT_TRUE(Repository::parseStatus({}).isEmpty());
}

TEST(Repository, ConflictedFileIsMarkedAndItsDiffIsTheWorkingFileAgainstHead)
{
    GitRepoFixture f;
    f.write("a.txt", "base\n");
    f.commitAll("base");
    EXPECT_TRUE(f.mergeWithConflictOn("a.txt"));

    Repository repo = openRepository(f);
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), (std::map<std::string, std::string>{{"a.txt", "conflicted"}}));

    // A plain unified diff (never the combined "diff --cc" form) whose added lines are the markers.
    const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath("a.txt")));
    EXPECT_FALSE(diff.text.contains("diff --cc")) << diff.text.toStdString();
    EXPECT_TRUE(diff.text.endsWith("@@ -1 +1,5 @@\n+<<<<<<< HEAD\n ours\n+=======\n+theirs\n+>>>>>>> other\n"))
        << diff.text.toStdString();
    ASSERT_EQ(diff.notices.size(), 1);
    EXPECT_TRUE(diff.notices.first().contains("merge conflicts"));
}

TEST(Repository, OpenRefusesAFolderThatIsNotAWorkingTreeAndNothingRunsBeforeOpen)
{
    QTemporaryDir plain;
    Repository repo(std::make_shared<GitRunner>(), plain.path());
    EXPECT_FALSE(repo.getRemoteURL().has_value());
    EXPECT_EQ(failureText(repo.getStatus()), "The repository is not open.");
    const GitOutcome<> opened = repo.open();
    EXPECT_EQ(failureText(opened), "The folder is not a Git repository.");
    // The log gets git's own reason.
    EXPECT_TRUE(opened.detail().contains("git rev-parse --show-toplevel failed")) << opened.detail().toStdString();
    EXPECT_FALSE(repo.isOpen());
}

TEST(Repository, OpeningASubfolderOpensTheTopLevelAndSaysSo)
{
    GitRepoFixture f;
    f.write("src/deep/a.txt", "a\n");
    f.commitAll("base");
    f.write("outside.txt", "changed outside the chosen folder\n");

    QStringList logged;
    Repository repo(std::make_shared<GitRunner>(), f.absolutePath("src/deep"),
                    GitLog([&logged](GitLog::Level, const QString &message, const std::source_location &) {
                        logged << message;
                    }));
    ASSERT_TRUE(succeeded(repo.open()));
    EXPECT_EQ(repo.path(), f.path());
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), (std::map<std::string, std::string>{{"outside.txt", "untracked"}}));
    EXPECT_FALSE(logged.filter("opening the top level of that tree").isEmpty()) << logged.join('\n').toStdString();

    // The top level itself, also when reached through a link, keeps the path as given.
    QTemporaryDir links;
    const QString link = links.filePath("link");
    ASSERT_TRUE(QFile::link(f.path(), link));
    Repository linked(std::make_shared<GitRunner>(), link);
    ASSERT_TRUE(succeeded(linked.open()));
    EXPECT_EQ(linked.path(), link);
}

TEST(Repository, AFolderOfAnotherUserSaysWhyAndHowToAllowIt)
{
    GitRepoFixture f;
    // Git's own switch for treating the folder as someone else's.
    qputenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1");
    Repository repo(std::make_shared<GitRunner>(), f.absolutePath("sub folder"));
    QDir().mkpath(f.absolutePath("sub folder"));
    const QString text = failureText(repo.open());
    EXPECT_TRUE(text.contains("belongs to another user")) << text.toStdString();
    // Git checks the working tree's top level, so that is the folder to allow.
    EXPECT_TRUE(text.endsWith("\ngit config --global --add safe.directory " + f.path())) << text.toStdString();
    qunsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
    EXPECT_FALSE(repo.isOpen());
}

TEST(Repository, BranchesCurrentListCreateSwitchAndDetached)
{
    GitRepoFixture f;
    f.write("a.txt", "a\n");
    f.commitAll("first");
    Repository repo = openRepository(f);

    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "main");
    ASSERT_TRUE(succeeded(repo.actions().createBranch("feature")));
    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "feature");
    EXPECT_EQ(valueOf(repo.getAllBranches()), (BranchList{{"feature", "main"}, {}}));

    EXPECT_TRUE(failureText(repo.actions().createBranch("feature")).startsWith("Failed to create branch: fatal: "));
    EXPECT_TRUE(failureText(repo.actions().switchToBranch("no-such-branch")).startsWith("Failed to switch branch: "));
    ASSERT_TRUE(succeeded(repo.actions().switchToBranch("main")));
    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "main");

    f.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "HEAD");
    // Detached, the list still holds only branches, never a "(HEAD detached at ...)" line.
    EXPECT_EQ(valueOf(repo.getAllBranches()), (BranchList{{"feature", "main"}, {}}));
}

TEST(Repository, BranchListLeavesOutOtherWorktreesAndRemoteHeadAndTracksRemoteBranches)
{
    GitRepoFixture upstream;
    upstream.write("a.txt", "a\n");
    upstream.commitAll("first");
    upstream.git({"branch", "topic"});
    upstream.git({"branch", "feat/deep"});
    upstream.git({"branch", "shared"});

    GitRepoFixture f;
    f.git({"remote", "add", "origin", upstream.path()});
    f.git({"fetch", "-q", "origin"});
    f.git({"remote", "set-head", "origin", "main"}); // refs/remotes/origin/HEAD -> origin/main
    f.git({"checkout", "-q", "-b", "main", "--track", "origin/main"});
    f.git({"branch", "shared"});                     // a local branch named like a remote one
    QTemporaryDir worktrees;
    f.git({"worktree", "add", "-q", "-b", "linked", worktrees.filePath("wt")});
    Repository repo = openRepository(f);

    const BranchList branches = valueOf(repo.getAllBranches());
    EXPECT_EQ(branches.local, (QStringList{"main", "shared"}));
    EXPECT_EQ(branches.remote, (QStringList{"origin/feat/deep", "origin/topic"}));

    EXPECT_EQ(valueOf(repo.actions().trackRemoteBranch("origin/feat/deep")).branch, "feat/deep");
    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "feat/deep");
    EXPECT_EQ(f.git({"rev-parse", "--abbrev-ref", "feat/deep@{upstream}"}).out, "origin/feat/deep\n");
    EXPECT_EQ(valueOf(repo.getAllBranches()), (BranchList{{"feat/deep", "main", "shared"}, {"origin/topic"}}));

    // A name taken meanwhile: git's reason comes back, and HEAD stays where it was.
    f.git({"branch", "topic"});
    EXPECT_TRUE(failureText(repo.actions().trackRemoteBranch("origin/topic")).contains("already exists"));
    EXPECT_EQ(valueOf(repo.getCurrentBranch()), "feat/deep");
}

TEST(Repository, BranchParseOfForEachRefOutput)
{
    const char raw[] = "refs/heads/main\0*\0\0/w/repo\0refs/remotes/origin/main\0\n"
                       "refs/heads/linked\0 \0\0/w/other worktree\0\0\n"
                       "refs/heads/plain\0 \0\0\0\0\n"
                       "refs/heads/caf\xe9\0 \0\0\0\0\n"
                       "refs/remotes/origin/HEAD\0 \0refs/remotes/origin/main\0\0\0\n"
                       "refs/remotes/origin/main\0 \0\0\0\0\n"
                       "refs/remotes/origin/plain\0 \0\0\0\0\n"
                       "refs/remotes/origin/new\0 \0\0\0\0\n";
    const BranchList parsed = Repository::parseBranches(QByteArray(raw, sizeof raw - 1));
    EXPECT_EQ(parsed.local, (QStringList{"main", "plain", FileName::decode("caf\xe9")}));
    EXPECT_EQ(parsed.remote, QStringList{"origin/new"});
    EXPECT_EQ(Repository::parseBranches({}), BranchList{});
    EXPECT_EQ(Repository::parseBranches(QByteArray("refs/heads/cut\0*", 16)), BranchList{}); // a cut record
}

TEST(Repository, UntrackedFilesGetASyntheticAllAddedDiff)
{
    GitRepoFixture f;
    f.write("tracked.txt", "t\n");
    f.commitAll("base");
    f.write("two.txt", "one\ntwo\n");
    f.write("empty.txt", "");
    f.write("sub/-dash.txt", "x");
    f.write("crlf.txt", "a\r\nb");
    Repository repo = openRepository(f);

    // A final line break ends the last line rather than adding an empty one; a last line without
    // one says so, as git does.
    const struct {
        const char *rel;
        QString diff;
        QString notice;
    } cases[] = {
        {"two.txt", "--- /dev/null\n+++ b/two.txt\n@@ -0,0 +1,2 @@\n+one\n+two\n", {}},
        {"empty.txt", "", "empty.txt is a new file with nothing in it."},
        {"sub/-dash.txt", "--- /dev/null\n+++ b/sub/-dash.txt\n@@ -0,0 +1,1 @@\n+x\n\\ No newline at end of file\n", {}},
        {"crlf.txt", "--- /dev/null\n+++ b/crlf.txt\n@@ -0,0 +1,2 @@\n+a\n+b\n\\ No newline at end of file\n", {}},
        {"missing.txt", "", {}},
    };
    for (const auto &c : cases) {
        const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath(c.rel)));
        EXPECT_EQ(diff.text, c.diff) << c.rel;
        EXPECT_EQ(diff.notices.join('\n'), c.notice) << c.rel;
    }
}

TEST(Repository, AnUntrackedLinkShowsWhereItPointsNeverWhatItLeadsTo)
{
    GitRepoFixture f;
    f.write("tracked.txt", "t\n");
    f.commitAll("base");
    QTemporaryDir outside;
    const QString secret = outside.filePath("id_rsa");
    TestFiles::write(secret, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    ASSERT_TRUE(QFile::link(secret, f.absolutePath("notes.txt")));
    ASSERT_TRUE(QFile::link("tracked.txt", f.absolutePath("inside.txt")));
    ASSERT_TRUE(QFile::link("/dev/zero", f.absolutePath("zero")));
    // A real folder inside whose name is a link leading out: its files are not read either.
    ASSERT_TRUE(QFile::link(outside.path(), f.absolutePath("keys")));
    Repository repo = openRepository(f);

    const std::pair<const char *, QString> links[] = {
        {"notes.txt", secret}, {"inside.txt", "tracked.txt"}, {"zero", "/dev/zero"}};
    for (const auto &[rel, target] : links) {
        const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath(rel)));
        EXPECT_EQ(diff.text, QStringLiteral("--- /dev/null\n+++ b/%1\n@@ -0,0 +1 @@\n+%2\n\\ No newline at end of file\n")
                                 .arg(QLatin1String(rel), target))
            << rel;
        EXPECT_FALSE(diff.text.contains("PRIVATE KEY")) << rel;
        ASSERT_EQ(diff.notices.size(), 1) << rel;
        EXPECT_TRUE(diff.notices.first().contains("symbolic link")) << rel;
    }
    const FileDiff through = valueOf(repo.diff().getDiff(f.absolutePath("keys/id_rsa")));
    EXPECT_FALSE(through.text.contains("PRIVATE KEY"));
}

TEST(Repository, UntrackedSpecialFilesAreNeverReadAndSaySo)
{
    GitRepoFixture f;
    f.write("tracked.txt", "t\n");
    f.commitAll("base");
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.absolutePath("pipe")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", f.absolutePath("zero")));
    f.write("big.txt", QByteArray(FileAccess::kDefaultReadCap + 1, 'x'));
    Repository repo = openRepository(f);

    // A pipe is never read; a file past the read cap is read only up to it, and its one line
    // shows its start.
    const struct {
        const char *rel;
        const char *reason;
        const char *textStart;
    } cases[] = {
        {"pipe", "named pipe", nullptr},
        {"big.txt", "too large to show whole (8 MB). Only the start of its first line is shown",
         "--- /dev/null\n+++ b/big.txt\n@@ -0,0 +1,1 @@\n+xxxx"},
    };
    for (const auto &c : cases) {
        const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath(c.rel)));
        ASSERT_EQ(diff.notices.size(), 1) << c.rel;
        if (c.textStart) {
            EXPECT_TRUE(diff.text.startsWith(c.textStart)) << c.rel;
            EXPECT_LE(diff.text.size(), FileAccess::kDefaultReadCap + 64) << c.rel;
        } else {
            EXPECT_EQ(diff.text, "") << c.rel;
            EXPECT_TRUE(diff.notices.first().contains("not shown")) << diff.notices.first().toStdString();
        }
        EXPECT_TRUE(diff.notices.first().contains(c.reason)) << diff.notices.first().toStdString();
    }
}

TEST(Repository, DiffShowsEveryUncommittedChangeAgainstTheLastCommit)
{
    GitRepoFixture f;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    f.write("edit.txt", "one\n");
    f.write("both.txt", "one\n");
    f.write("old-name.txt", "a\nb\nc\nd\ne\n");
    f.write("gone.txt", "bye\n");
    f.write("gone-staged.txt", "bye\n");
    f.write("image.png", png);
    f.write("latin.txt", "caf\xe9\n");
    f.commitAll("base");

    f.write("edit.txt", "uno\n");                                  // staged edit
    f.git({"add", "--", "edit.txt"});
    f.write("both.txt", "staged\n");                               // staged, then changed again
    f.git({"add", "--", "both.txt"});
    f.write("both.txt", "worktree\n");
    f.write("new.txt", "fresh\n");                                 // staged new file
    f.git({"add", "--", "new.txt"});
    f.git({"mv", "--", "old-name.txt", "new-name.txt"});           // staged rename, then edited
    f.write("new-name.txt", "a\nb\nc\nd\ne\nf\n");
    f.remove("gone.txt");                                          // deleted on disk only
    f.git({"rm", "-q", "--", "gone-staged.txt"});                  // deletion staged
    f.write("image.png", png + "more");                            // modified binary
    f.write("new.bin", QByteArray("\0\1\2", 3));                   // new binary, untracked
    f.write("latin.txt", "caf\xe9 cr\xe8me\n");                    // modified, not UTF-8
    Repository repo = openRepository(f);

    const struct {
        const char *rel;
        QStringList contains;
        bool binary;
        QStringList notices;
    } cases[] = {
        {"edit.txt", {"-one\n+uno\n"}, false, {}},
        {"both.txt", {"-one\n+worktree\n"}, false, {}},
        {"new.txt", {"new file mode", "+fresh\n"}, false, {}},
        {"new-name.txt", {"rename from old-name.txt\nrename to new-name.txt\n", " e\n+f\n"}, false,
         {"Renamed from old-name.txt."}},
        {"gone.txt", {"deleted file mode", "-bye\n"}, false, {}},
        {"gone-staged.txt", {"deleted file mode", "-bye\n"}, false, {}},
        {"image.png", {"Binary files a/image.png and b/image.png differ\n"}, true, {}},
        {"new.bin", {"Binary files /dev/null and b/new.bin differ\n"}, true, {}},
        {"latin.txt", {QString::fromUtf8("-caf\xc3\xa9\n+caf\xc3\xa9 cr\xc3\xa8me\n")}, false,
         {"Some of this text is not valid UTF-8; it is shown as Latin-1."}},
    };
    for (const auto &c : cases) {
        const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath(c.rel)));
        for (const QString &part : c.contains)
            EXPECT_TRUE(diff.text.contains(part)) << c.rel << ": " << diff.text.toStdString();
        EXPECT_EQ(diff.isBinary, c.binary) << c.rel;
        EXPECT_EQ(diff.notices, c.notices) << c.rel;
    }
    // Known to git and unchanged since the last commit: nothing to show.
    f.write("clean.txt", "c\n");
    f.commitAll("clean");
    EXPECT_EQ(valueOf(repo.diff().getDiff(f.absolutePath("clean.txt"))), FileDiff{});
}

TEST(Repository, DiffIsByteForByteGitsOwnDiffAgainstTheLastCommit)
{
    // The diff is computed without `git diff HEAD` (slow on some paths of a large tree); what
    // the user sees must still be exactly what that command prints.
    GitRepoFixture f;
    const QByteArray lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    const QStringList names{"staged.txt", "unstaged.txt", "both.txt", "gone.txt", "gone-staged.txt", "old.txt",
                            "old-edited.txt", "image.bin", "script.sh", "with space.txt",
                            QString::fromUtf8("caf\xc3\xa9 \xe2\x9c\x93.txt"), "link"};
    // Each file its own text, so that git pairs a rename with its one old path.
    for (const QString &name : names)
        f.write(name, name.toUtf8() + "\n" + lines);
    f.write("image.bin", QByteArray("\0\1\2\3", 4));
    f.remove("link");
    ASSERT_TRUE(QFile::link("staged.txt", f.absolutePath("link")));
    f.commitAll("base");

    auto edit = [&f](const QString &name, const QByteArray &bytes, bool stage) {
        f.write(name, bytes);
        if (stage)
            f.git({"add", "--", name});
    };
    edit("staged.txt", "1\nTWO\n3\n", true);
    edit("unstaged.txt", "1\n2\n3\nFOUR\n", false);
    edit("both.txt", "ONE\n2\n", true);
    edit("both.txt", "ONE\n2\nlast\n", false);
    edit("new.txt", "fresh\n", true);
    edit("new-edited.txt", "fresh\n", true);
    edit("new-edited.txt", "fresh\nand more\n", false);
    f.remove("gone.txt");
    f.git({"rm", "-q", "--", "gone-staged.txt"});
    f.git({"mv", "--", "old.txt", "moved.txt"});
    f.git({"mv", "--", "old-edited.txt", "moved-edited.txt"});
    edit("moved-edited.txt", "old-edited.txt\n" + lines + "11\n", false);
    edit("image.bin", QByteArray("\0\1\2\4", 4), false);
    ASSERT_TRUE(QFile::setPermissions(f.absolutePath("script.sh"), QFile::permissions(f.absolutePath("script.sh"))
                                                                      | QFile::ExeOwner));
    edit("with space.txt", "1\n", true);
    edit(names.at(10), "1\n\xe2\x9c\x93\n", false);
    f.remove("link");
    ASSERT_TRUE(QFile::link("unstaged.txt", f.absolutePath("link")));
    Repository repo = openRepository(f);
    // With the renames a status found, and without any status (the index is searched).
    const StatusMap status = valueOf(repo.getStatus());
    ASSERT_EQ(status.renamedFrom, (RenameOrigins{{"moved.txt", "old.txt"}, {"moved-edited.txt", "old-edited.txt"}}));

    const struct {
        QString path;
        QStringList asked; // the paths git is asked about: a rename's old path too
    } cases[] = {
        {"staged.txt", {}},      {"unstaged.txt", {}},     {"both.txt", {}},       {"new.txt", {}},
        {"new-edited.txt", {}},  {"gone.txt", {}},         {"gone-staged.txt", {}},
        {"moved.txt", {"old.txt", "moved.txt"}},            {"moved-edited.txt", {"old-edited.txt", "moved-edited.txt"}},
        {"image.bin", {}},       {"script.sh", {}},        {"with space.txt", {}}, {names.at(10), {}},
        {"link", {}},
    };
    for (const auto &c : cases) {
        const QStringList asked = c.asked.isEmpty() ? QStringList{c.path} : c.asked;
        const QByteArray expected = f.git(QStringList{"diff", "--no-ext-diff", "--no-textconv", "--no-color",
                                                      "--submodule=short", "-M", "HEAD", "--"}
                                          + asked)
                                        .out;
        ASSERT_FALSE(expected.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(valueOf(repo.diff().getDiff(f.absolutePath(c.path))).text, QString::fromUtf8(expected))
            << c.path.toStdString();
        EXPECT_EQ(valueOf(repo.diff().getDiff(f.absolutePath(c.path), status.renamedFrom)).text,
                  QString::fromUtf8(expected))
            << c.path.toStdString() << " (from the status)";
    }
}

TEST(Repository, DiffOfANewPathTakesARenameFromTheStatusOnlyWhereTheIndexStillAgrees)
{
    // The status a click starts from may be older than the index: a wrong old path must not
    // change the diff, and a missing one shows git's own diff of the path alone.
    GitRepoFixture f;
    // No line in common, so git pairs a.txt with its new path only.
    for (const char *name : {"a.txt", "b.txt", "keep.txt"}) {
        QByteArray body;
        for (int line = 1; line <= 8; ++line)
            body += name + QByteArray::number(line) + '\n';
        f.write(name, body);
    }
    f.commitAll("base");
    f.git({"mv", "--", "a.txt", "moved.txt"});       // a rename
    f.git({"rm", "-q", "--", "b.txt"});              // a deletion and an unrelated new file
    f.write("fresh.txt", "nothing like b\n");
    f.git({"add", "--", "fresh.txt"});
    Repository repo = openRepository(f);

    const QString renamed = QStringLiteral("Renamed from a.txt, with its content unchanged.");
    const struct {
        const char *label;
        QString path;
        std::optional<RenameOrigins> renames;
        QStringList asked; // what git's own diff is asked about
        QStringList notices;
    } cases[] = {
        {"right", "moved.txt", RenameOrigins{{"moved.txt", "a.txt"}}, {"a.txt", "moved.txt"}, {renamed}},
        {"no status", "moved.txt", std::nullopt, {"a.txt", "moved.txt"}, {renamed}},
        {"old path still indexed", "moved.txt", RenameOrigins{{"moved.txt", "keep.txt"}}, {"a.txt", "moved.txt"},
         {renamed}},
        {"old path unrelated", "moved.txt", RenameOrigins{{"moved.txt", "b.txt"}}, {"a.txt", "moved.txt"}, {renamed}},
        {"old path never existed", "moved.txt", RenameOrigins{{"moved.txt", "nowhere.txt"}}, {"a.txt", "moved.txt"},
         {renamed}},
        {"stale: no rename any more", "fresh.txt", RenameOrigins{{"fresh.txt", "b.txt"}}, {"fresh.txt"}, {}},
        {"status names none", "moved.txt", RenameOrigins{}, {"moved.txt"}, {}},
        {"new file", "fresh.txt", RenameOrigins{}, {"fresh.txt"}, {}},
    };
    for (const auto &c : cases) {
        const QByteArray expected = f.git(QStringList{"diff", "--no-ext-diff", "--no-textconv", "--no-color",
                                                      "--submodule=short", "-M", "HEAD", "--"}
                                          + c.asked)
                                        .out;
        const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath(c.path), c.renames));
        EXPECT_EQ(diff.text, QString::fromUtf8(expected)) << c.label;
        EXPECT_EQ(diff.notices, c.notices) << c.label;
    }
    // What a caller without a status reads once for several files.
    EXPECT_EQ(repo.diff().stagedRenames(), (RenameOrigins{{"moved.txt", "a.txt"}}));
}

TEST(Repository, AStatusThatCalledAPathAddedNeverChangesItsLaterDiff)
{
    // A click compares a path the status called added ahead of reading the index; whatever
    // happened to the path since, the diff is the one a repository without that status shows.
    const struct {
        const char *label;
        std::function<void(GitRepoFixture &)> since;
    } cases[] = {
        {"still added", [](GitRepoFixture &) {}},
        {"edited since", [](GitRepoFixture &f) { f.write("new.txt", "fresh\nand more\n"); }},
        {"unstaged since", [](GitRepoFixture &f) { f.git({"rm", "-q", "--cached", "--", "new.txt"}); }},
        {"committed and edited since",
         [](GitRepoFixture &f) {
             f.commitAll("took it");
             f.write("new.txt", "fresh\nedited\n");
         }},
        {"removed since", [](GitRepoFixture &f) { f.git({"rm", "-q", "-f", "--", "new.txt"}); }},
    };
    for (const auto &c : cases) {
        GitRepoFixture f;
        f.write("base.txt", "base\n");
        f.commitAll("base");
        f.write("new.txt", "fresh\n");
        f.git({"add", "--", "new.txt"});
        Repository repo = openRepository(f);
        const StatusMap status = valueOf(repo.getStatus());
        ASSERT_EQ(status.value("new.txt"), FileStatus::added) << c.label;
        c.since(f);
        const GitOutcome<FileDiff> noted = repo.diff().getDiff(f.absolutePath("new.txt"), status.renamedFrom);
        const GitOutcome<FileDiff> fresh = openRepository(f).diff().getDiff(f.absolutePath("new.txt"), RenameOrigins{});
        ASSERT_EQ(noted.ok(), fresh.ok()) << c.label;
        if (fresh.ok()) {
            EXPECT_EQ(noted.value().text, fresh.value().text) << c.label;
        }
    }
}

TEST(Repository, KnownRenamesFollowTheNewestStatusAcrossCopies)
{
    GitRepoFixture f;
    f.write("a.txt", "a\n1\n2\n3\n");
    f.commitAll("base");
    Repository repo = openRepository(f);
    const Repository copy = repo; // as a refresh copies the window's repository
    EXPECT_EQ(repo.knownRenames(), std::nullopt);

    f.git({"mv", "--", "a.txt", "b.txt"});
    ASSERT_TRUE(succeeded(copy.getStatus()));
    EXPECT_EQ(repo.knownRenames(), (RenameOrigins{{"b.txt", "a.txt"}}));
}

TEST(Repository, DiffBeforeTheFirstCommitComparesWithNothing)
{
    GitRepoFixture f;
    f.write("staged.txt", "new\n");
    f.git({"add", "--", "staged.txt"});
    Repository repo = openRepository(f);
    const FileDiff diff = valueOf(repo.diff().getDiff(f.absolutePath("staged.txt")));
    EXPECT_TRUE(diff.text.contains("new file mode")) << diff.text.toStdString();
    EXPECT_TRUE(diff.text.endsWith("@@ -0,0 +1 @@\n+new\n")) << diff.text.toStdString();
}

TEST(Repository, DiffRunsNoDiffProgramOrTextConversionTheRepositoryConfigures)
{
    GitRepoFixture f;
    f.write("a.txt", "one\n");
    f.write(".gitattributes", "*.txt diff=tool\n");
    f.commitAll("base");
    f.write("a.txt", "uno\n");
    const QString marker = f.absolutePath("ran");
    f.git({"config", "diff.external", "touch '" + marker + "'; true"});
    f.git({"config", "diff.tool.textconv", "touch '" + marker + "'; cat"});
    Repository repo = openRepository(f);
    const QString diff = valueOf(repo.diff().getDiff(f.absolutePath("a.txt"))).text;
    EXPECT_TRUE(diff.endsWith("-one\n+uno\n")) << diff.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(Repository, DiffTextDecodesLineByLineAndFindsGitsBinaryNote)
{
    const struct {
        const char *name;
        QByteArray output;
        QString text;
        bool binary;
        bool latin1;
    } cases[] = {
        {"UTF-8 stays as it is", "@@ -1 +1 @@\n-caf\xc3\xa9\n+cafe\n",
         QString::fromUtf8("@@ -1 +1 @@\n-caf\xc3\xa9\n+cafe\n"), false, false},
        {"only the line that is not UTF-8 is read as Latin-1", "-caf\xc3\xa9\n+caf\xe9\n",
         QString::fromUtf8("-caf\xc3\xa9\n+caf\xc3\xa9\n"), false, true},
        {"git's note", "diff --git a/i b/i\nBinary files a/i and b/i differ\n",
         "diff --git a/i b/i\nBinary files a/i and b/i differ\n", true, false},
        {"a content line that reads like the note", "@@ -0,0 +1 @@\n+Binary files a and b differ\n",
         "@@ -0,0 +1 @@\n+Binary files a and b differ\n", false, false},
        {"nothing", "", "", false, false},
    };
    for (const auto &c : cases) {
        const FileDiff diff = RepositoryDiff::fileDiffFrom(c.output);
        EXPECT_EQ(diff.text, c.text) << c.name;
        EXPECT_EQ(diff.isBinary, c.binary) << c.name;
        EXPECT_EQ(!diff.notices.isEmpty(), c.latin1) << c.name;
    }
}

TEST(Repository, NamesThatAreNotUtf8AreListedAndActedOnByTheirBytes)
{
    GitRepoFixture f;
    const QByteArray root = QFile::encodeName(f.path());
    auto writeRaw = [&](const QByteArray &rel, const QByteArray &bytes) {
        const int fd = ::open((root + '/' + rel).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    auto readRaw = [&](const QByteArray &rel) {
        return FileAccess::readRegularFile(FileName::decode(root + '/' + rel)).bytes;
    };
    writeRaw("caf\xe9.txt", "original\n");
    writeRaw("caf\xff.txt", "other\n"); // the same name once Qt turns the bad byte into U+FFFD
    f.commitAll("base");
    writeRaw("caf\xe9.txt", "changed\n");
    writeRaw("new\xe9.txt", "new\n");
    Repository repo = openRepository(f);

    const QString tracked = FileName::decode("caf\xe9.txt");
    const QString untracked = FileName::decode("new\xe9.txt");
    const QHash<QString, FileStatus> status = valueOf(repo.getStatus());
    EXPECT_EQ(status.value(tracked), FileStatus::modified);
    EXPECT_EQ(status.value(untracked), FileStatus::untracked);
    EXPECT_EQ(status.size(), 2);

    EXPECT_TRUE(valueOf(repo.diff().getDiff(f.path() + '/' + tracked)).text.endsWith("-original\n+changed\n"));
    EXPECT_TRUE(valueOf(repo.diff().getDiff(f.path() + '/' + untracked)).text.endsWith("+new\n"));

    ASSERT_TRUE(succeeded(repo.actions().revert({f.path() + '/' + tracked})));
    EXPECT_EQ(readRaw("caf\xe9.txt"), "original\n");
    EXPECT_EQ(readRaw("caf\xff.txt"), "other\n");
    ASSERT_TRUE(succeeded(repo.actions().removeFile(f.path() + '/' + tracked)));
    EXPECT_FALSE(FileAccess::readRegularFile(f.path() + '/' + tracked).ok());
    EXPECT_EQ(readRaw("caf\xff.txt"), "other\n");
    EXPECT_EQ(valueOf(repo.getStatus()).value(tracked), FileStatus::deleted);
}

TEST(Repository, AMovedSubmoduleIsOneModifiedEntryWithADiffItsEditsAloneAreNotLookedAt)
{
    GitRepoFixture inner;
    inner.write("x.txt", "x\n");
    inner.commitAll("inner");
    GitRepoFixture f;
    f.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.path(), "sub"});
    f.commitAll("with submodule");
    f.write("sub/x.txt", "changed\n");
    Repository repo = openRepository(f);
    EXPECT_TRUE(valueOf(repo.getStatus()).isEmpty());

    f.git({"-C", f.absolutePath("sub"), "-c", "user.name=u", "-c", "user.email=u@example.com", "commit", "-qam", "moved"});
    EXPECT_EQ(readableStatuses(valueOf(repo.getStatus())), (std::map<std::string, std::string>{{"sub", "modified"}}));
    const QString diff = valueOf(repo.diff().getDiff(f.absolutePath("sub"))).text;
    EXPECT_TRUE(diff.contains("-Subproject commit ")) << diff.toStdString();
    EXPECT_FALSE(diff.contains("-dirty\n")) << diff.toStdString();
}

TEST(Repository, TrackedFilesWithAwkwardNamesGetGitsDiff)
{
    GitRepoFixture f;
    f.write("a.txt", "one\n");
    f.write("-dash.txt", "one\n");
    f.commitAll("base");
    f.write("a.txt", "uno\n");
    f.write("-dash.txt", "uno\n");
    Repository repo = openRepository(f);

    for (const QString &rel : QStringList{"a.txt", "-dash.txt"}) {
        const QString diff = valueOf(repo.diff().getDiff(f.absolutePath(rel))).text;
        EXPECT_TRUE(diff.startsWith("diff --git a/" + rel + " b/" + rel + "\n")) << diff.toStdString();
        EXPECT_TRUE(diff.endsWith("@@ -1 +1 @@\n-one\n+uno\n")) << diff.toStdString();
    }
}

TEST(Repository, LargeDiffIsReadWhole)
{
    GitRepoFixture f;
    QByteArray before, after;
    for (int i = 0; i < 100000; ++i) {
        before += "line " + QByteArray::number(i) + "\n";
        after += "LINE " + QByteArray::number(i) + "\n";
    }
    f.write("big.txt", before);
    f.commitAll("base");
    f.write("big.txt", after);
    Repository repo = openRepository(f);

    const QString diff = valueOf(repo.diff().getDiff(f.absolutePath("big.txt"))).text;
    EXPECT_GT(diff.size(), 2 * after.size());
    EXPECT_TRUE(diff.endsWith("+LINE 99999\n"));
}

TEST(Repository, RelativePathComparesWholeComponents)
{
    const Repository repo(std::make_shared<GitRunner>(), "/w/repo/");
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"/w/repo/a.txt", "a.txt"},
        {"/w/repo/sub/dir/a.txt", "sub/dir/a.txt"},
        {"/w/repo", ""},
        {"/w/repo/", ""},
        {"/w/repo2/a.txt", std::nullopt},
        {"/w/repo/../repo2/a.txt", std::nullopt},
        {"/w/other/a.txt", std::nullopt},
        {"a.txt", std::nullopt},
    };
    for (const auto &[file, rel] : cases)
        EXPECT_EQ(repo.relativePathInside(file), rel) << file;
}

TEST(Repository, RemoteURLIsCleanedForDisplay)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://github.com/owner/name.git", "https://github.com/owner/name"},
        {"https://x-access-token:ghp_secret@github.com/owner/name.git", "https://github.com/owner/name"},
        {"https://user@gitlab.example.com/group/my.github.io.git", "https://gitlab.example.com/group/my.github.io"},
        {"https://github.com/owner/my.git.tools", "https://github.com/owner/my.git.tools"},
        {"https://github.com/owner/name?ref=a@b", "https://github.com/owner/name?ref=a@b"},
        {"http://user:pw@127.0.0.1:8080/owner/name.git", "http://127.0.0.1:8080/owner/name.git"},
        {"git@github.com:owner/name.git", "https://github.com/owner/name"},
        {"git@github.com:owner/my.github.io.git", "https://github.com/owner/my.github.io"},
        {"git@github.com:owner/name", "https://github.com/owner/name"},
        {"git@gitlab.com:owner/name.git", "git@gitlab.com:owner/name.git"},
        {"ssh://git@example.com/owner/name.git", "ssh://git@example.com/owner/name.git"},
        {"/srv/git/name.git", "/srv/git/name.git"},
    };
    for (const auto &[raw, shown] : cases)
        EXPECT_EQ(Repository::displayRemoteURL(raw), shown) << raw;
}

TEST(Repository, RemoteURLOfARealRepository)
{
    GitRepoFixture f;
    Repository repo = openRepository(f);
    EXPECT_EQ(repo.getRemoteURL(), std::nullopt);

    f.git({"remote", "add", "origin", "https://bot:tok3n@github.com/owner/name.git"});
    EXPECT_EQ(repo.getRemoteURL(), QString("https://github.com/owner/name"));
}
