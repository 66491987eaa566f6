// File names that read as pathspec magic (":!keep.txt" means "everything but keep.txt",
// ":(glob)?.txt" and "*.txt" match other files) must name only themselves in every git verb
// the program runs on a path.
#include "Git/Repository.h"
#include "support/GitOutcomeChecks.h"

#include "support/GitRepoFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

/// "XY path" per entry of `git status --porcelain=v1 -z` (renames as "XY new <- old").
QStringList statusLines(GitRepoFixture &repo)
{
    QStringList lines;
    // With -z, git ends each path with a NUL and leaves it unquoted, so names such as
    // ":(glob)?.txt" arrive as they are. The final NUL yields an empty last field, which the loop
    // skips.
    const QList<QByteArray> fields = repo.git({"status", "--porcelain=v1", "-z"}).out.split('\0');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).isEmpty())
            continue;
        QString line = QString::fromUtf8(fields.at(i));
        // A rename takes two fields, the new path and then the old. Taking the second here with
        // ++i keeps it from being read as an entry of its own: "R  moved.txt" followed by
        // ":(glob)?.txt" becomes "R  moved.txt <- :(glob)?.txt".
        if (line.at(0) == u'R' && i + 1 < fields.size())
            line += " <- " + QString::fromUtf8(fields.at(++i));
        lines << line;
    }
    lines.sort();
    return lines;
}

/// Committed: ordinary files beside files named like magic. Then every file but
/// ":(glob)?.txt" is edited, and an untracked secret appears.
void buildTree(GitRepoFixture &repo)
{
    for (const char *name : {"keep.txt", "a.txt", "b.txt", ":!keep.txt", ":(glob)?.txt", "*.txt"})
        repo.write(name, "v1\n");
    repo.commitAll("initial");
    // ":(glob)?.txt" stays at v1, so it has no row in the baseline, and the rm and mv cases show
    // it with a blank second column.
    for (const char *name : {"keep.txt", "a.txt", "b.txt", ":!keep.txt", "*.txt"})
        repo.write(name, "v2\n");
    repo.write("secret.txt", "do not commit\n");
}

// Kept in the order sort() gives, since statusLines() sorts and the lists are compared element by
// element.
const QStringList kBaseline{" M *.txt", " M :!keep.txt", " M a.txt", " M b.txt", " M keep.txt", "?? secret.txt"};

// Swaps one row and sorts again: for add, " M *.txt" goes and "M  *.txt" lands last, because 'M'
// sorts after '?'.
QStringList baselineWith(const QString &removed, const QStringList &added = {})
{
    QStringList lines = kBaseline;
    if (!removed.isEmpty())
        lines.removeAll(removed);
    lines += added;
    lines.sort();
    return lines;
}

} // namespace

TEST(LiteralPaths, EachVerbChangesOnlyTheFileNamed)
{
    const struct {
        const char *verb;
        std::function<void(GitRepoFixture &, Repository &)> act;
        QStringList statusAfter;
    } cases[] = {
        {"revert (checkout HEAD --)",
         [](GitRepoFixture &repo, Repository &r) { EXPECT_TRUE(succeeded(r.actions().revert({repo.absolutePath(":!keep.txt")}))); },
         baselineWith(" M :!keep.txt")},
        {"rm", [](GitRepoFixture &repo, Repository &r) { EXPECT_TRUE(succeeded(r.actions().removeFile(repo.absolutePath(":(glob)?.txt")))); },
         baselineWith({}, {"D  :(glob)?.txt"})},
        {"mv",
         [](GitRepoFixture &repo, Repository &r) {
             EXPECT_TRUE(succeeded(r.actions().moveFile(repo.absolutePath(":(glob)?.txt"), repo.absolutePath("moved.txt"))));
         },
         baselineWith({}, {"R  moved.txt <- :(glob)?.txt"})},
        {"add",
         [](GitRepoFixture &repo, Repository &r) { EXPECT_TRUE(succeeded(r.actions().add({repo.absolutePath("*.txt")}))); },
         baselineWith(" M *.txt", {"M  *.txt"})},
        {"commit",
         [](GitRepoFixture &repo, Repository &r) {
             // Read as magic, this name would commit every changed tracked file except keep.txt.
             EXPECT_TRUE(succeeded(r.actions().commit({repo.absolutePath(":!keep.txt")}, "one file")));
             EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}).out, ":!keep.txt\n");
         },
         baselineWith(" M :!keep.txt")},
        {"ls-files and diff (reads)",
         [](GitRepoFixture &repo, Repository &r) {
             EXPECT_TRUE(valueOf(r.actions().isTracked(repo.absolutePath(":(glob)?.txt"))));
             const QString diff = valueOf(r.diff().getDiff(repo.absolutePath(":!keep.txt"))).text;
             // As an exclusion the path would give four diffs: "*.txt", ":!keep.txt", a.txt and
             // b.txt.
             EXPECT_EQ(diff.count("diff --git"), 1) << diff.toStdString();
             EXPECT_TRUE(diff.contains("b/:!keep.txt")) << diff.toStdString();
         },
         kBaseline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verb);
        GitRepoFixture repo;
        buildTree(repo);
        // Proves the starting state, so a difference after the verb comes from the verb.
        ASSERT_EQ(statusLines(repo), kBaseline);
        Repository repository(std::make_shared<GitRunner>(), repo.path());
        ASSERT_TRUE(succeeded(repository.open()));
        c.act(repo, repository);
        // Comparing the whole status also catches a verb that touched a neighbouring file or
        // staged secret.txt.
        EXPECT_EQ(statusLines(repo), c.statusAfter);
    }
}
