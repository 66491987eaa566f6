// A write to the index by another program is read as the entries it moved, by comparing the
// index with the entries kept of it before: each command must move exactly the paths whose
// entries it changed, and nothing for a rewrite that only refreshed what stat said of a file.
#include "Git/IndexEntries.h"

#include "support/GitRepoFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

QString indexOfFixture(const GitRepoFixture &fixture) { return fixture.path() + QStringLiteral("/.git/index"); }

// Dereferences `moved` without a check, so callers first assert that it is set. The paths are
// sorted so that comparisons don't depend on the order in which the read reports them.
QStringList movedPaths(const IndexEntries::Compared &compared)
{
    QStringList paths;
    for (const IndexEntries::Now &now : *compared.moved)
        paths << now.path;
    paths.sort();
    return paths;
}

} // namespace

// Each case gets a repository of its own: a first read gives the baseline, the command rewrites
// the index, and a second read is compared with that baseline.
TEST(IndexEntriesTest, EachWriteMovesExactlyTheEntriesItChanged)
{
    struct Case {
        const char *name;
        std::function<void(GitRepoFixture &)> command;
        // Listed in sorted order, since it is compared with what movedPaths() returns: "src/a.c"
        // before "src/moved.c".
        QStringList moved;
    };
    // The inner lambda copies `args`, because it is stored in the case and runs long after this
    // call has returned.
    const auto git = [](QStringList args) { return [args](GitRepoFixture &f) { f.git(args); }; };
    const Case cases[] = {
        {"an edit staged",
         [](GitRepoFixture &f) {
             f.write(QStringLiteral("src/b.c"), "b, edited\n");
             f.git({QStringLiteral("add"), QStringLiteral("src/b.c")});
         },
         {QStringLiteral("src/b.c")}},
        {"a new file staged, sorting between two others",
         [](GitRepoFixture &f) {
             // '.' sorts before 'b', so this lands between "src/a.c" and "src/b.c". The entries
             // after it shift by one place but must not count as moved.
             f.write(QStringLiteral("src/ab.c"), "new\n");
             f.git({QStringLiteral("add"), QStringLiteral("src/ab.c")});
         },
         {QStringLiteral("src/ab.c")}},
        {"the first and the last entry leave the index",
         git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("--cached"), QStringLiteral("a.txt"),
              QStringLiteral("z/last.txt")}),
         {QStringLiteral("a.txt"), QStringLiteral("z/last.txt")}},
        {"a mode", git({QStringLiteral("update-index"), QStringLiteral("--chmod=+x"), QStringLiteral("src/a.c")}),
         {QStringLiteral("src/a.c")}},
        {"a bit that hides an entry",
         git({QStringLiteral("update-index"), QStringLiteral("--skip-worktree"), QStringLiteral("src/b.c")}),
         {QStringLiteral("src/b.c")}},
        {"a rename", git({QStringLiteral("mv"), QStringLiteral("src/a.c"), QStringLiteral("src/moved.c")}),
         {QStringLiteral("src/a.c"), QStringLiteral("src/moved.c")}},
        {"only what stat said of a file",
         [](GitRepoFixture &f) {
             // The same bytes as at the start: id and mode stay equal, and only the recorded stat
             // can differ once the index is refreshed.
             f.write(QStringLiteral("src/a.c"), "a\n");
             f.git({QStringLiteral("update-index"), QStringLiteral("--really-refresh")});
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture fixture;
        fixture.write(QStringLiteral("a.txt"), "first\n");
        fixture.write(QStringLiteral("src/a.c"), "a\n");
        fixture.write(QStringLiteral("src/b.c"), "b\n");
        fixture.write(QStringLiteral("z/last.txt"), "last\n");
        fixture.commitAll(QStringLiteral("start"));
        // Without earlier entries the read still returns all entries, but leaves `moved` unset.
        const std::optional<IndexEntries::Compared> before =
            IndexEntries::read(indexOfFixture(fixture), nullptr, {}, 100);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->entries->size(), 4);
        EXPECT_FALSE(before->moved) << "nothing to compare with";
        c.command(fixture);
        // The earlier entries are lent as a raw pointer, so `before` has to outlive this call.
        const std::optional<IndexEntries::Compared> after =
            IndexEntries::read(indexOfFixture(fixture), before->entries.get(), {}, 100);
        ASSERT_TRUE(after);
        // Set but empty means "compared, nothing moved", which the stat-only case expects; unset
        // means there is no comparison to use.
        ASSERT_TRUE(after->moved);
        EXPECT_EQ(movedPaths(*after), c.moved);
    }
}

TEST(IndexEntriesTest, APathAskedForIsReportedAsTheIndexHoldsItAndTooManyMovedAreNone)
{
    GitRepoFixture fixture;
    fixture.write(QStringLiteral("kept.txt"), "kept\n");
    fixture.write(QStringLiteral("hidden.txt"), "hidden\n");
    fixture.commitAll(QStringLiteral("start"));
    // Done before the first read, so that the bit is part of the baseline and is not reported as a
    // move later.
    fixture.git({QStringLiteral("update-index"), QStringLiteral("--assume-unchanged"), QStringLiteral("hidden.txt")});
    const std::optional<IndexEntries::Compared> before = IndexEntries::read(indexOfFixture(fixture), nullptr, {}, 100);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->hidden.value(QStringLiteral("hidden.txt")), HiddenFromStatus::assumeUnchanged);

    // Nothing moved: what is asked for comes with the entry the index holds, or none.
    const std::optional<IndexEntries::Compared> asked = IndexEntries::read(
        indexOfFixture(fixture), before->entries.get(), {QStringLiteral("kept.txt"), QStringLiteral("gone.txt")}, 100);
    ASSERT_TRUE(asked && asked->moved);
    // The index is unchanged since `before`, so both paths are here only because they were asked
    // for; "hidden.txt" is left out.
    ASSERT_EQ(movedPaths(*asked), (QStringList{QStringLiteral("gone.txt"), QStringLiteral("kept.txt")}));
    for (const IndexEntries::Now &now : *asked->moved) {
        if (now.path == QStringLiteral("gone.txt")) {
            // A path the index doesn't hold is still reported, with no entries, so the caller gets
            // an answer for it.
            EXPECT_TRUE(now.entries.empty());
        } else {
            // Outside a conflict a path has a single entry, at stage 0; a conflicted one can have
            // up to three.
            ASSERT_EQ(now.entries.size(), 1u);
            EXPECT_EQ(now.entries.front().mode, 0100644u);
            // ":kept.txt" names the blob staged in the index, so the id is checked against git's
            // own answer.
            EXPECT_EQ(now.ids.front(), fixture.git({QStringLiteral("rev-parse"), QStringLiteral(":kept.txt")}).out.trimmed());
        }
    }

    fixture.write(QStringLiteral("one.txt"), "1\n");
    fixture.write(QStringLiteral("two.txt"), "2\n");
    fixture.git({QStringLiteral("add"), QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    // Two paths were added since `before`, one more than the limit of 1 passed here.
    const std::optional<IndexEntries::Compared> many =
        IndexEntries::read(indexOfFixture(fixture), before->entries.get(), {}, 1);
    ASSERT_TRUE(many);
    EXPECT_FALSE(many->moved);
    // Going over the limit drops only the list of moves: the entries are still complete, two from
    // the commit and two just added, ready to be the next baseline.
    EXPECT_EQ(many->entries->size(), 4);
}
