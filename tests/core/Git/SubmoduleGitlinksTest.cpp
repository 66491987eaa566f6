// The gitlinks of an index are read by the one index reader, in every version git writes: 2, 3 (an
// entry with extended flags) and 4 (each name built from the one before it).
#include "Git/SubmoduleGitDirs.h"
#include <support/GitRepoFixture.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString indexOf(GitRepoFixture &repo)
{
    return repo.path() + QStringLiteral("/.git/index");
}

/// `bytes` as a file in `dir`, for the reader, which reads files.
QString indexFileHolding(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("index-%1").arg(bytes.size()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(SubmoduleGitlinks, EveryIndexVersionNamesItsGitlinksAmongOtherEntries)
{
    struct Case {
        const char *name;
        const char *version;
        bool intentToAdd; ///< an entry with extended flags, which versions 3 and 4 allow
    };
    const QList<Case> cases = {{"version 2", "2", false}, {"version 3", "3", true}, {"version 4", "4", true}};
    for (const Case &c : cases) {
        GitRepoFixture repo;
        // Names that share long prefixes, so version 4 strips and rebuilds them.
        for (const char *file : {"lib/alpha/one.txt", "lib/alpha/two.txt", "lib/beta/three.txt", "zeta.txt"})
            repo.write(QString::fromLatin1(file), "x\n");
        repo.commitAll("files");
        const QString commit = QString::fromLatin1(repo.git({"rev-parse", "HEAD"}).out.trimmed());
        for (const char *link : {"lib/alpha/sub", "lib/gamma/nested/sub", "vendor"})
            ASSERT_TRUE(repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + "," + link}).ok()) << c.name;
        if (c.intentToAdd) {
            repo.write("lib/alpha/later.txt", "y\n");
            ASSERT_TRUE(repo.git({"add", "-N", "lib/alpha/later.txt"}).ok()) << c.name;
        }
        ASSERT_TRUE(repo.git({"update-index", "--index-version", c.version}).ok()) << c.name;

        const std::optional<QStringList> links = SubmoduleGitDirs::gitlinks(indexOf(repo));
        ASSERT_TRUE(links.has_value()) << c.name;
        EXPECT_EQ(*links, (QStringList{"lib/alpha/sub", "lib/gamma/nested/sub", "vendor"})) << c.name;
    }
}

TEST(SubmoduleGitlinks, BytesThatAreNoIndexAreRefused)
{
    GitRepoFixture repo;
    repo.write("a.txt", "x\n");
    repo.commitAll("a");
    QFile index(indexOf(repo));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray whole = index.readAll();
    ASSERT_TRUE(SubmoduleGitDirs::gitlinks(indexOf(repo)).has_value());
    QTemporaryDir dir;
    for (const QByteArray &bytes : {QByteArray(), QByteArray("DIRC"), whole.left(whole.size() / 2),
                                    QByteArray("XXXX") + whole.mid(4)})
        EXPECT_FALSE(SubmoduleGitDirs::gitlinks(indexFileHolding(dir, bytes)).has_value()) << bytes.size();
    EXPECT_FALSE(SubmoduleGitDirs::gitlinks(dir.filePath("none")).has_value());
}

// A split index keeps its entries in a shared index, a sparse one folds folders into one entry:
// their own bytes cannot promise every gitlink, so they are not read as if they did.
TEST(SubmoduleGitlinks, AnIndexThatKeepsEntriesElsewhereIsNotReadAsWhole)
{
    const struct {
        const char *name;
        QList<QStringList> fold;   // makes the index keep entries elsewhere
        QList<QStringList> unfold; // makes it whole again
    } cases[] = {
        {"split", {{"update-index", "--split-index"}}, {{"update-index", "--no-split-index"}}},
        {"sparse",
         {{"sparse-checkout", "init", "--cone", "--sparse-index"}, {"sparse-checkout", "set", "in"}},
         {{"sparse-checkout", "disable"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("in/a.txt", "x\n");
        repo.write("out/b.txt", "x\n");
        repo.commitAll("a");
        const QString commit = QString::fromLatin1(repo.git({"rev-parse", "HEAD"}).out.trimmed());
        ASSERT_TRUE(repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",out/sub"}).ok());
        ASSERT_TRUE(repo.git({"commit", "-q", "-m", "with a gitlink"}).ok());
        for (const QStringList &args : c.fold)
            ASSERT_TRUE(repo.git(args).ok());
        EXPECT_FALSE(SubmoduleGitDirs::gitlinks(indexOf(repo)).has_value());
        for (const QStringList &args : c.unfold)
            ASSERT_TRUE(repo.git(args).ok());
        EXPECT_EQ(SubmoduleGitDirs::gitlinks(indexOf(repo)), QStringList{"out/sub"});
    }
}
