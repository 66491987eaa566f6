// A load takes the untracked files from its own walk and asks git only what the index tracks.
// Together they must say exactly what one `git status` says, in every corner where the two walks
// could part: folders of untracked or ignored files, hidden names the tree leaves out, nested
// repositories and folders that only look like one, submodules, conflicts, intent-to-add entries,
// files touched but unchanged, a folder where the index holds a file, names git quotes.
#include "Git/GitRunner.h"
#include "Git/IndexEntries.h"
#include "Git/Repository.h"
#include "Git/StatusParser.h"
#include "Pipeline/FileTreeBuilder.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void setUpEveryCorner(GitRepoFixture &repo)
{
    // A conflict first: the merge needs a clean tree.
    repo.write(QStringLiteral("conflict.txt"), "base\n");
    repo.write(QStringLiteral("kept/tracked.txt"), "tracked\n");
    repo.write(QStringLiteral(".github/tracked.yml"), "tracked\n");
    for (const char *name : {"edited.txt", "staged.txt", "both.txt", "gone.txt", "unstaged-gone.txt",
                             "renamed-from.txt", "link-soon.txt", "touched.txt", "uncached.txt", "was-file",
                             "sub-folder/inside.txt"})
        repo.write(QString::fromUtf8(name), QByteArray(name) + " was committed with this line\n");
    repo.write(QStringLiteral(".gitignore"), "*.log\nbuild/\n!keep.log\n.venv/\n");
    repo.commitAll(QStringLiteral("start"));
    ASSERT_TRUE(repo.mergeWithConflictOn(QStringLiteral("conflict.txt")));

    repo.write(QStringLiteral("edited.txt"), "edited\n");
    repo.write(QStringLiteral("staged.txt"), "staged\n");
    repo.git({QStringLiteral("add"), QStringLiteral("staged.txt")});
    repo.write(QStringLiteral("both.txt"), "staged\n");
    repo.git({QStringLiteral("add"), QStringLiteral("both.txt")});
    repo.write(QStringLiteral("both.txt"), "and edited again\n");
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    repo.remove(QStringLiteral("unstaged-gone.txt"));
    // A staged deletion and an untracked file at once: git lists the path twice.
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("--cached"), QStringLiteral("uncached.txt")});
    repo.git({QStringLiteral("mv"), QStringLiteral("renamed-from.txt"), QStringLiteral("renamed-to.txt")});
    repo.remove(QStringLiteral("link-soon.txt"));
    ASSERT_EQ(::symlink("edited.txt", QFile::encodeName(repo.absolutePath(QStringLiteral("link-soon.txt"))).constData()),
              0);
    // The index holds a file where a folder of new files now stands: git names the file deleted
    // and nothing of the folder.
    repo.remove(QStringLiteral("was-file"));
    repo.write(QStringLiteral("was-file/now-inside.txt"), "new\n");
    // Same bytes, a new time: git hashes it and finds no change.
    repo.write(QStringLiteral("touched.txt"), "touched.txt was committed with this line\n");
    repo.write(QStringLiteral("added.txt"), "added\n");
    repo.git({QStringLiteral("add"), QStringLiteral("added.txt")});
    repo.write(QStringLiteral("intent.txt"), "intent to add\n");
    repo.git({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("intent.txt")});

    // What the untracked walk meets.
    QDir().mkpath(repo.absolutePath(QStringLiteral("empty/and/emptier")));
    QDir().mkpath(repo.absolutePath(QStringLiteral("looks-like-a-repo/.git")));
    QDir().mkpath(repo.absolutePath(QStringLiteral("only-a-bare-dot-git/.git")));
    repo.write(QStringLiteral(".git/info/exclude"), "private.txt\n");
    const char *const untracked[] = {
        "new at top.txt", "kept/new beside tracked.txt", "fresh/a.txt", "fresh/deeper/b.txt",
        "only-ignored/x.log", "only-ignored/deeper/y.log", "mixed/x.log", "mixed/y.txt", "build/out.o",
        "keep.log", // un-ignored by a negation
        "private.txt", "sub-folder/new.txt", "odd \"quoted\"\tname\nwith a line.txt", "caf\xc3\xa9/menu.txt",
        "-looks-like-an-option.txt", ":colon-magic.txt", "ignores-itself/.gitignore", "ignores-itself/x.txt",
        "looks-like-a-repo/file.txt",
        // Hidden names, which the tree leaves out unless asked and git's status does not.
        ".hidden-new.txt", ".github/new.yml", ".venv/lib/x.py", ".cache/state", ".config-dir/.inner/deep.txt",
    };
    for (const char *path : untracked)
        repo.write(QString::fromUtf8(path), "new\n");
    repo.write(QStringLiteral("ignores-itself/.gitignore"), "*\n");
    // Neither a file nor a folder: git's walk passes over it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(QStringLiteral("kept/a-fifo"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(QStringLiteral("fifo-only"))).constData(), 0600), 0);
    QDir().mkpath(repo.absolutePath(QStringLiteral("folder-of-a-fifo")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.absolutePath(QStringLiteral("folder-of-a-fifo/f"))).constData(), 0600),
              0);

    // A repository of its own inside the tree (at the top and deeper in an untracked folder), and
    // a submodule whose checked-out commit moved.
    GitRepoFixture inner;
    inner.write(QStringLiteral("inner.txt"), "inner\n");
    inner.commitAll(QStringLiteral("inner"));
    const QByteArray first = inner.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).out.trimmed();
    inner.write(QStringLiteral("inner.txt"), "moved on\n");
    inner.commitAll(QStringLiteral("moved"));
    for (const QString &folder : {QStringLiteral("nested"), QStringLiteral("module"), QStringLiteral("holder/deep/repo")})
        repo.git({QStringLiteral("clone"), QStringLiteral("-q"), inner.path(), repo.absolutePath(folder)});
    repo.git({QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
              QStringLiteral("160000,%1,module").arg(QString::fromLatin1(first))});
}

// One sorted line a path, so a difference reads as the paths it is about.
std::string listed(const StatusMap &status)
{
    QStringList lines;
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        lines.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(it.key())
                         .arg(int(it.value()))
                         .arg(QChar::fromLatin1(status.staged.value(it.key(), '-')))
                         .arg(status.renamedFrom.value(it.key())));
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The status as a load reads it; `found` says whether the walk answered (not git's own walk).
GitOutcome<StatusMap> statusFromTheWalk(const Repository &repository, bool showHidden, bool &found)
{
    return repository.getStatusFinding([&]() -> GitOutcome<std::optional<Repository::FoundUntracked>> {
        const FileStamp index = repository.indexStamp();
        const std::optional<IndexEntries::Compared> read = IndexEntries::read(index.path, nullptr, {}, 0);
        if (!read)
            return std::optional<Repository::FoundUntracked>();
        const std::shared_ptr<FileTreeBuilder::Listing> walked = FileTreeBuilder::listTree(repository.path(), showHidden);
        const GitOutcome<std::optional<QStringList>> untracked = FileTreeBuilder::untrackedIn(
            *walked, *read->entries, [&repository](const QStringList &paths) { return repository.untrackedIgnoredAmong(paths); });
        if (!untracked)
            return untracked.failure();
        found = untracked.value().has_value();
        if (!found)
            return std::optional<Repository::FoundUntracked>();
        return std::optional(Repository::FoundUntracked{read->read.stamp, *untracked.value()});
    });
}

} // namespace

TEST(UntrackedWalk, TheWalkAndTheTrackedStatusSayExactlyWhatOneGitStatusSays)
{
    GitRepoFixture repo;
    setUpEveryCorner(repo);
    if (::testing::Test::HasFatalFailure())
        return;
    const StatusMap git = StatusParser::parse(repo.git(StatusParser::arguments()).out);
    // The fixture must reach the corners it is about, or equality proves nothing.
    for (const char *path : {"fresh/", "mixed/", "nested/", "holder/", "module", "conflict.txt", "intent.txt",
                             "renamed-to.txt", "link-soon.txt", "kept/new beside tracked.txt", "keep.log",
                             "uncached.txt", "was-file", ".hidden-new.txt", ".github/new.yml", ".cache/",
                             ".config-dir/", "looks-like-a-repo/", ":colon-magic.txt"})
        ASSERT_TRUE(git.contains(QString::fromUtf8(path))) << path;
    for (const char *path : {"only-ignored/", "empty/", "build/", "private.txt", "touched.txt", ".venv/",
                             "ignores-itself/", "kept/a-fifo", "fifo-only", "folder-of-a-fifo/",
                             "only-a-bare-dot-git/", "was-file/"})
        ASSERT_FALSE(git.contains(QString::fromUtf8(path))) << path;

    // Opened at the top and at a sub-folder (the paths are the top's either way), with hidden
    // names in the tree or not.
    for (const QString &opened : {repo.path(), repo.absolutePath(QStringLiteral("sub-folder"))}) {
        for (const bool showHidden : {false, true}) {
            SCOPED_TRACE(opened.toStdString() + (showHidden ? " with hidden names" : " without hidden names"));
            Repository repository(std::make_shared<GitRunner>(), opened);
            ASSERT_TRUE(repository.open());
            repository.setBackground(true);
            bool found = false;
            const StatusMap whole = valueOf(statusFromTheWalk(repository, showHidden, found));
            EXPECT_TRUE(found) << "git's own walk answered, not the tree's";
            EXPECT_EQ(listed(whole), listed(git));
            EXPECT_TRUE(whole.hidden.isEmpty());
        }
    }
}

TEST(UntrackedWalk, WhatItCannotTellAsGitWouldIsLeftToGitsOwnWalk)
{
    struct Case {
        const char *what;
        std::function<void(GitRepoFixture &)> make;
    };
    const Case cases[] = {
        {"a .git file in an untracked folder",
         [](GitRepoFixture &repo) { repo.write(QStringLiteral("worktree/.git"), "gitdir: /nowhere\n"); }},
        {"a .git link in an untracked folder",
         [](GitRepoFixture &repo) {
             repo.write(QStringLiteral("linked/file.txt"), "new\n");
             ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(repo.absolutePath(QStringLiteral("linked/.git"))).constData()), 0);
         }},
        {"a linked worktree's git folder in an untracked folder",
         [](GitRepoFixture &repo) {
             repo.write(QStringLiteral("worktree/.git/commondir"), "../../.git\n");
             repo.write(QStringLiteral("worktree/.git/HEAD"), "ref: refs/heads/main\n");
             repo.write(QStringLiteral("worktree/file.txt"), "new\n");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GitRepoFixture repo;
        repo.write(QStringLiteral("tracked.txt"), "tracked\n");
        repo.commitAll(QStringLiteral("start"));
        c.make(repo);
        const StatusMap git = StatusParser::parse(repo.git(StatusParser::arguments()).out);
        Repository repository(std::make_shared<GitRunner>(), repo.path());
        ASSERT_TRUE(repository.open());
        repository.setBackground(true);
        bool found = true;
        const StatusMap status = valueOf(statusFromTheWalk(repository, false, found));
        EXPECT_FALSE(found);
        EXPECT_EQ(listed(status), listed(git));
    }
}

// The names go to git on its standard input: more of them than a pipe holds are handed over while
// git's answer is read, in one run, with nothing stuck on a full pipe.
TEST(UntrackedWalk, ManyMoreNamesThanAPipeHoldsAreAskedAboutInOneRun)
{
    GitRepoFixture repo;
    repo.write(QStringLiteral(".gitignore"), "*.log\n");
    repo.commitAll(QStringLiteral("start"));
    QStringList names;
    for (int i = 0; i < 4000; ++i)
        names.append(QStringLiteral("a folder with a long name/deeper still/file number %1.%2")
                         .arg(i)
                         .arg(i % 2 ? QStringLiteral("log") : QStringLiteral("txt")));
    Repository repository(std::make_shared<GitRunner>(), repo.path());
    ASSERT_TRUE(repository.open());
    const QSet<QString> ignored = valueOf(repository.untrackedIgnoredAmong(names));
    EXPECT_EQ(ignored.size(), 2000);
    EXPECT_TRUE(ignored.contains(names.at(1)));
    EXPECT_FALSE(ignored.contains(names.at(0)));
}
