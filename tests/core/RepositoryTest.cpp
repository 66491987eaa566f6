#include <Models/Repository.h>
#include <support/GitRepoFixture.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

std::string statusName(FileStatus status)
{
    switch (status) {
    case FileStatus::unmodified: return "unmodified";
    case FileStatus::modified: return "modified";
    case FileStatus::added: return "added";
    case FileStatus::deleted: return "deleted";
    case FileStatus::renamed: return "renamed";
    case FileStatus::untracked: return "untracked";
    }
    return "?";
}

/// Sorted and readable, so a failing comparison shows what differs.
std::map<std::string, std::string> readable(const QHash<QString, FileStatus> &map)
{
    std::map<std::string, std::string> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[it.key().toStdString()] = statusName(it.value());
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Repository openRepository(const GitRepoFixture &fixture)
{
    Repository repo(fixture.path() + "/");
    repo.open();
    return repo;
}

/// Runs `fn`, which must throw a gitError; returns its text.
template<typename Fn>
QString gitErrorText(Fn fn)
{
    try {
        fn();
    } catch (const RepositoryError &error) {
        EXPECT_EQ(error.kind(), RepositoryError::Kind::gitError);
        EXPECT_EQ(error.localizedDescription(), error.text());
        return error.text();
    }
    ADD_FAILURE() << "no RepositoryError thrown";
    return {};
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
    EXPECT_EQ(readable(repo.getStatus()), expected);
}

TEST(Repository, StatusCodesMapToTheStatusAUserExpects)
{
    const std::pair<const char *, FileStatus> cases[] = {
        {" M", FileStatus::modified},  {"M ", FileStatus::modified},  {"A ", FileStatus::added},
        {"AM", FileStatus::added},     {"D ", FileStatus::deleted},   {"R ", FileStatus::renamed},
        {"??", FileStatus::untracked}, {"UU", FileStatus::modified},  {"AA", FileStatus::modified},
        {"DD", FileStatus::modified},  {"AU", FileStatus::modified},  {"UD", FileStatus::modified},
        {"DU", FileStatus::modified},  {"UA", FileStatus::modified},  {" D", FileStatus::deleted},
        {"MD", FileStatus::deleted},   {"AD", FileStatus::deleted},   {"RD", FileStatus::deleted},
        {"MM", FileStatus::modified},  {"RM", FileStatus::modified},  {"T ", FileStatus::modified},
        {" T", FileStatus::modified},  {"AT", FileStatus::modified},  {"C ", FileStatus::renamed},
        {" A", FileStatus::unmodified}, {"!!", FileStatus::unmodified}, {"  ", FileStatus::unmodified},
    };
    for (const auto &[code, status] : cases)
        EXPECT_EQ(statusName(Repository::statusForCode(code)), statusName(status)) << "code '" << code << "'";
}

TEST(Repository, StatusParseKeysRenamesByNewPathAndSurvivesBadNames)
{
    const char raw[] = "R  new name.txt\0old name.txt\0 C copy.txt\0orig.txt\0?? bad\xff.txt\0 M ok.txt\0";
    const QByteArray porcelain(raw, sizeof raw - 1);
    const std::map<std::string, std::string> expected{
        {"new name.txt", "renamed"}, {"copy.txt", "unmodified"}, {"ok.txt", "modified"}};
    EXPECT_EQ(readable(Repository::parseStatus(porcelain)), expected);
    EXPECT_TRUE(Repository::parseStatus({}).isEmpty());
}

TEST(Repository, ConflictedFileShowsAsModified)
{
    GitRepoFixture f;
    f.write("a.txt", "base\n");
    f.commitAll("base");
    f.git({"checkout", "-q", "-b", "other"});
    f.write("a.txt", "theirs\n");
    f.commitAll("theirs");
    f.git({"checkout", "-q", "main"});
    f.write("a.txt", "ours\n");
    f.commitAll("ours");
    EXPECT_FALSE(f.tryGit({"merge", "-q", "other"}).ok());

    Repository repo = openRepository(f);
    EXPECT_EQ(readable(repo.getStatus()), (std::map<std::string, std::string>{{"a.txt", "modified"}}));
}

TEST(Repository, OpenRefusesAFolderThatIsNotAWorkingTreeAndNothingRunsBeforeOpen)
{
    QTemporaryDir plain;
    Repository repo(plain.path());
    EXPECT_FALSE(repo.getRemoteURL().has_value());
    try {
        repo.getStatus();
        ADD_FAILURE() << "getStatus ran on a closed repository";
    } catch (const RepositoryError &error) {
        EXPECT_EQ(error.kind(), RepositoryError::Kind::notOpen);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    try {
        repo.open();
        ADD_FAILURE() << "a plain folder opened";
    } catch (const RepositoryError &error) {
        EXPECT_EQ(error.kind(), RepositoryError::Kind::invalidPath);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_FALSE(repo.isOpen());
}

TEST(Repository, BranchesCurrentListCreateSwitchAndDetached)
{
    GitRepoFixture f;
    f.write("a.txt", "a\n");
    f.commitAll("first");
    Repository repo = openRepository(f);

    EXPECT_EQ(repo.getCurrentBranch(), "main");
    repo.createBranch("feature");
    EXPECT_EQ(repo.getCurrentBranch(), "feature");
    EXPECT_EQ(repo.getAllBranches(), (QStringList{"feature", "main"}));

    EXPECT_TRUE(gitErrorText([&] { repo.createBranch("feature"); }).startsWith("Failed to create branch: fatal: "));
    EXPECT_TRUE(gitErrorText([&] { repo.switchToBranch("no-such-branch"); }).startsWith("Failed to switch branch: "));
    repo.switchToBranch("main");
    EXPECT_EQ(repo.getCurrentBranch(), "main");

    f.git({"checkout", "-q", "--detach"});
    EXPECT_EQ(repo.getCurrentBranch(), "HEAD");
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

    const std::pair<const char *, QString> cases[] = {
        {"two.txt", "--- /dev/null\n+++ b/two.txt\n@@ -0,0 +1,3 @@\n+one\n+two\n+\n"},
        {"empty.txt", "--- /dev/null\n+++ b/empty.txt\n@@ -0,0 +1,1 @@\n+\n"},
        {"sub/-dash.txt", "--- /dev/null\n+++ b/sub/-dash.txt\n@@ -0,0 +1,1 @@\n+x\n"},
        {"crlf.txt", "--- /dev/null\n+++ b/crlf.txt\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"missing.txt", ""},
    };
    for (const auto &[rel, diff] : cases)
        EXPECT_EQ(repo.getDiff(f.absolutePath(rel)), diff) << rel;
}

TEST(Repository, TrackedFilesGetGitsDiffAgainstTheIndex)
{
    GitRepoFixture f;
    f.write("a.txt", "one\n");
    f.write("-dash.txt", "one\n");
    f.commitAll("base");
    f.write("a.txt", "uno\n");
    f.write("-dash.txt", "uno\n");
    f.write("staged.txt", "new\n");
    f.git({"add", "--", "staged.txt"});
    Repository repo = openRepository(f);

    for (const QString &rel : QStringList{"a.txt", "-dash.txt"}) {
        const QString diff = repo.getDiff(f.absolutePath(rel));
        EXPECT_TRUE(diff.startsWith("diff --git a/" + rel + " b/" + rel + "\n")) << diff.toStdString();
        EXPECT_TRUE(diff.endsWith("@@ -1 +1 @@\n-one\n+uno\n")) << diff.toStdString();
    }
    // Known to git and unchanged since it was staged: tracked, nothing to show.
    EXPECT_EQ(repo.getDiff(f.absolutePath("staged.txt")), "");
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

    const QString diff = repo.getDiff(f.absolutePath("big.txt"));
    EXPECT_GT(diff.size(), 2 * after.size());
    EXPECT_TRUE(diff.endsWith("+LINE 99999\n"));
}

TEST(Repository, RevertRestoresFilesAndRefusesPathsOutsideTheTree)
{
    GitRepoFixture f;
    f.write("sub/dir/a.txt", "original\n");
    f.write("-dash.txt", "original\n");
    f.write("a.txt", "original root\n");
    f.commitAll("base");
    f.write("sub/dir/a.txt", "changed\n");
    f.write("-dash.txt", "changed\n");
    f.write("a.txt", "changed root\n");
    Repository repo = openRepository(f);

    repo.revert({f.absolutePath("sub/dir/a.txt"), f.absolutePath("-dash.txt")});
    EXPECT_EQ(readFile(f.absolutePath("sub/dir/a.txt")), "original\n");
    EXPECT_EQ(readFile(f.absolutePath("-dash.txt")), "original\n");

    // A same-named file elsewhere, and a sibling whose name only starts like the tree's.
    QTemporaryDir elsewhere;
    for (const QString &outside : {elsewhere.filePath("a.txt"), f.path() + "2/a.txt", f.path() + "/../a.txt"}) {
        const QString text = gitErrorText([&] { repo.revert({outside}); });
        EXPECT_TRUE(text.contains("not inside the repository")) << text.toStdString();
    }
    EXPECT_EQ(readFile(f.absolutePath("a.txt")), "changed root\n");

    // An untracked file is not git's to restore; the later file stays untouched.
    f.write("untracked.txt", "u\n");
    // The message carries git's reason, so the user sees why.
    const QString text = gitErrorText([&] { repo.revert({f.absolutePath("untracked.txt"), f.absolutePath("a.txt")}); });
    EXPECT_TRUE(text.startsWith("Failed to revert untracked.txt: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("did not match")) << text.toStdString();
    EXPECT_EQ(readFile(f.absolutePath("a.txt")), "changed root\n");
}

TEST(Repository, MoveFileRenamesTrackedThroughGitAndUntrackedOnDisk)
{
    GitRepoFixture f;
    f.write("-tracked.txt", "tracked\n");
    f.commitAll("base");
    f.write("untracked.txt", "untracked\n");
    f.write("taken.txt", "keep me\n");
    Repository repo = openRepository(f);

    repo.moveFile(f.absolutePath("-tracked.txt"), f.absolutePath("renamed.txt"));
    repo.moveFile(f.absolutePath("untracked.txt"), f.absolutePath("moved.txt"));
    const std::map<std::string, std::string> expected{
        {"renamed.txt", "renamed"}, {"moved.txt", "untracked"}, {"taken.txt", "untracked"}};
    EXPECT_EQ(readable(repo.getStatus()), expected);
    EXPECT_EQ(readFile(f.absolutePath("moved.txt")), "untracked\n");

    // Nothing is overwritten, nothing moves across the tree's edge.
    EXPECT_TRUE(gitErrorText([&] { repo.moveFile(f.absolutePath("moved.txt"), f.absolutePath("taken.txt")); })
                    .startsWith("Failed to rename file: "));
    EXPECT_EQ(readFile(f.absolutePath("taken.txt")), "keep me\n");
    EXPECT_TRUE(gitErrorText([&] { repo.moveFile(f.absolutePath("renamed.txt"), f.absolutePath("taken.txt")); })
                    .startsWith("Failed to rename file: fatal: "));
    QTemporaryDir elsewhere;
    EXPECT_TRUE(gitErrorText([&] { repo.moveFile(f.absolutePath("moved.txt"), elsewhere.filePath("out.txt")); })
                    .contains("not inside the repository"));
    EXPECT_TRUE(QFile::exists(f.absolutePath("moved.txt")));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("out.txt")));
}

TEST(Repository, RemoveFileDeletesTrackedFilesAndReportsGitsRefusal)
{
    GitRepoFixture f;
    f.write("-gone.txt", "g\n");
    f.write("edited.txt", "e\n");
    f.commitAll("base");
    f.write("edited.txt", "changed\n");
    Repository repo = openRepository(f);

    repo.removeFile(f.absolutePath("-gone.txt"));
    EXPECT_FALSE(QFile::exists(f.absolutePath("-gone.txt")));
    EXPECT_EQ(readable(repo.getStatus()),
              (std::map<std::string, std::string>{{"-gone.txt", "deleted"}, {"edited.txt", "modified"}}));

    const QString refused = gitErrorText([&] { repo.removeFile(f.absolutePath("edited.txt")); });
    EXPECT_TRUE(refused.startsWith("Failed to delete file: error: ")) << refused.toStdString();
    EXPECT_TRUE(QFile::exists(f.absolutePath("edited.txt")));

    QTemporaryDir elsewhere;
    EXPECT_TRUE(gitErrorText([&] { repo.removeFile(elsewhere.filePath("edited.txt")); })
                    .contains("not inside the repository"));
    EXPECT_TRUE(QFile::exists(f.absolutePath("edited.txt")));
}

TEST(Repository, RelativePathComparesWholeComponents)
{
    const Repository repo("/w/repo/");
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
