// A whole status is read in two halves that run side by side (what the index tracks, and git's
// walk for untracked files). Together they must say exactly what one `git status` says, in every
// corner where the two walks could part: folders of untracked or ignored files, nested
// repositories, submodules, conflicts, intent-to-add entries, files touched but unchanged, names
// git quotes.
#include "Git/GitRunner.h"
#include "Git/Repository.h"
#include "Git/StatusParser.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

void setUpEveryCorner(GitRepoFixture &repo)
{
    // A conflict first: the merge needs a clean tree.
    repo.write(QStringLiteral("conflict.txt"), "base\n");
    repo.write(QStringLiteral("kept/tracked.txt"), "tracked\n");
    for (const char *name : {"edited.txt", "staged.txt", "both.txt", "gone.txt", "unstaged-gone.txt",
                             "renamed-from.txt", "link-soon.txt", "touched.txt", "uncached.txt", "sub-folder/inside.txt"})
        repo.write(QString::fromUtf8(name), QByteArray(name) + " was committed with this line\n");
    repo.write(QStringLiteral(".gitignore"), "*.log\nbuild/\n!keep.log\n");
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
    // Same bytes, a new time: git hashes it and finds no change.
    repo.write(QStringLiteral("touched.txt"), "touched.txt was committed with this line\n");
    repo.write(QStringLiteral("added.txt"), "added\n");
    repo.git({QStringLiteral("add"), QStringLiteral("added.txt")});
    repo.write(QStringLiteral("intent.txt"), "intent to add\n");
    repo.git({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("intent.txt")});

    // What the untracked walk meets.
    QDir().mkpath(repo.absolutePath(QStringLiteral("empty/and/emptier")));
    repo.write(QStringLiteral(".git/info/exclude"), "private.txt\n");
    const char *const untracked[] = {
        "new at top.txt", "kept/new beside tracked.txt", "fresh/a.txt", "fresh/deeper/b.txt",
        "only-ignored/x.log", "mixed/x.log", "mixed/y.txt", "build/out.o",
        "keep.log", // un-ignored by a negation
        "private.txt", "sub-folder/new.txt", "odd \"quoted\"\tname\nwith a line.txt", "caf\xc3\xa9/menu.txt",
        "-looks-like-an-option.txt",
    };
    for (const char *path : untracked)
        repo.write(QString::fromUtf8(path), "new\n");

    // A repository of its own inside the tree, and a submodule whose checked-out commit moved.
    GitRepoFixture inner;
    inner.write(QStringLiteral("inner.txt"), "inner\n");
    inner.commitAll(QStringLiteral("inner"));
    const QByteArray first = inner.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).out.trimmed();
    inner.write(QStringLiteral("inner.txt"), "moved on\n");
    inner.commitAll(QStringLiteral("moved"));
    for (const QString &folder : {QStringLiteral("nested"), QStringLiteral("module")}) {
        repo.git({QStringLiteral("clone"), QStringLiteral("-q"), inner.path(), repo.absolutePath(folder)});
    }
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

} // namespace

TEST(WholeStatus, TheTwoHalvesSayExactlyWhatOneGitStatusSays)
{
    GitRepoFixture repo;
    setUpEveryCorner(repo);
    if (::testing::Test::HasFatalFailure())
        return;
    const StatusMap git = StatusParser::parse(repo.git(StatusParser::arguments()).out);
    // The fixture must reach the corners it is about, or equality proves nothing.
    for (const char *path : {"fresh/", "mixed/", "nested/", "module", "conflict.txt", "intent.txt",
                             "renamed-to.txt", "link-soon.txt", "kept/new beside tracked.txt", "keep.log",
                             "uncached.txt"})
        ASSERT_TRUE(git.contains(QString::fromUtf8(path))) << path;
    for (const char *path : {"only-ignored/", "empty/", "build/", "private.txt", "touched.txt"})
        ASSERT_FALSE(git.contains(QString::fromUtf8(path))) << path;

    // Opened at the top and at a sub-folder: the paths are the top's either way.
    for (const QString &opened : {repo.path(), repo.absolutePath(QStringLiteral("sub-folder"))}) {
        SCOPED_TRACE(opened.toStdString());
        Repository repository(std::make_shared<GitRunner>(), opened);
        ASSERT_TRUE(repository.open());
        repository.setBackground(true);
        const StatusMap whole = valueOf(repository.getStatus());
        EXPECT_EQ(listed(whole), listed(git));
        EXPECT_TRUE(whole.hidden.isEmpty());
    }
}
