#include <Models/DiffParser.h>
#include "ViewModels/Diff/DiffViewPresenter.h"
#include "Git/DiffLoader.h"
#include "Git/Repository.h"

#include <support/GitOutcomeChecks.h>
#include <support/GitRepoFixture.h>

#include <gtest/gtest.h>

namespace {

DiffLoadResult loaded(const QString &diff, const QString &current)
{
    DiffLoadResult result;
    result.gitDiffContent = diff;
    result.newContent = current;
    result.processedDiff = DiffParser::processGitDiff(diff, current);
    return result;
}

} // namespace

TEST(DiffViewPresenter, BodyPerLoadState)
{
    using B = DiffViewPresenter::Body;
    DiffLoadResult failed;
    failed.errorMessage = QStringLiteral("git diff failed in /r: fatal: bad object");
    DiffLoadResult pending;
    pending.gitDiffContent = QStringLiteral("@@ -1 +1 @@\n-a\n+b\n");
    struct Row {
        const char *name;
        DiffLoadResult load;
        B body;
        bool finished = true;
    };
    const Row rows[] = {
        {"a load that found no diff text", DiffLoadResult{}, B::noChanges},
        // not "no changes": nothing is known yet
        {"the first load still running", DiffLoadResult{}, B::loading, false},
        // the parser gives the whole file as unchanged lines, yet nothing changed
        {"no unstaged changes", loaded("", "a\nb\n"), B::noChanges},
        {"git failed", failed, B::error},
        {"text not parsed yet", pending, B::loading},
        {"a diff", loaded("@@ -1 +1 @@\n-a\n+b\n", "b\n"), B::diff},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DiffViewPresenter::Input input{row.load};
        input.loaded = row.finished;
        EXPECT_EQ(DiffViewPresenter(input).body(), row.body);
    }
    EXPECT_EQ(DiffViewPresenter({failed}).errorText(), "Could not show the diff:\ngit diff failed in /r: fatal: bad object");
    EXPECT_EQ(DiffViewPresenter({pending}).errorText(), "");
}

TEST(DiffViewPresenter, CountsDisplayAndAIBar)
{
    using D = DiffViewPresenter::Display;
    const DiffLoadResult untracked = loaded("--- /dev/null\n+++ b/n\n@@ -0,0 +1,3 @@\n+a\n+b\n+\n", "a\nb\n");
    DiffViewPresenter::Input input{untracked};
    EXPECT_EQ(DiffViewPresenter(input).addedCount(), 3);
    EXPECT_EQ(DiffViewPresenter(input).removedCount(), 0);
    EXPECT_EQ(DiffViewPresenter(input).display(), D::minimalSideBySide);
    input.useEnhancedSideBySide = true;
    EXPECT_EQ(DiffViewPresenter(input).display(), D::enhancedSideBySide);
    input.showSideBySide = false;
    EXPECT_EQ(DiffViewPresenter(input).display(), D::unified);

    EXPECT_FALSE(DiffViewPresenter(input).showsAIBar());
    input.isAuthenticated = true;
    EXPECT_FALSE(DiffViewPresenter(input).showsAIBar()); // a key alone is not enough
    input.enableAIFeatures = true;
    EXPECT_TRUE(DiffViewPresenter(input).showsAIBar());
}

// git writes every hunk whole, so a hunk shorter than its header is a cut at the read cap: the
// counts are then of the lines shown, and only then.
TEST(DiffViewPresenter, CountsAreMarkedAsOfTheLinesShownOnlyWhenAHunkIsCut)
{
    const struct {
        const char *name;
        QString diff;
        bool partial;
        int added;
        int removed;
    } cases[] = {
        {"whole hunk", "@@ -1,2 +1,3 @@\n a\n-b\n+c\n+d\n", false, 2, 1},
        {"header without counts", "@@ -1 +1 @@\n-a\n+b\n", false, 1, 1},
        {"cut inside the only hunk", "@@ -1 +1,2000000 @@\n-a\n+1\n+2\n+3\n", true, 3, 1},
        {"cut on the old side", "@@ -1,5 +1,1 @@\n-a\n-b\n", true, 0, 2},
        {"two whole hunks", "@@ -1 +1 @@\n-a\n+b\n@@ -9,2 +9,2 @@\n x\n-y\n+z\n", false, 2, 2},
        {"the second hunk cut", "@@ -1 +1 @@\n-a\n+b\n@@ -9,3 +9,3 @@\n x\n-y\n", true, 1, 2},
        {"missing newline note", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n", false, 1, 1},
        {"combined diff of a conflict", "@@@ -1,1 -1,1 +1,5 @@@\n++<<<<<<< ours\n", false, 1, 0},
    };
    for (const auto &c : cases) {
        const DiffViewPresenter presenter({loaded(c.diff, "")});
        EXPECT_EQ(presenter.countsArePartial(), c.partial) << c.name;
        EXPECT_EQ(presenter.countsScope().isEmpty(), !c.partial) << c.name;
        EXPECT_EQ(presenter.addedCount(), c.added) << c.name;
        EXPECT_EQ(presenter.removedCount(), c.removed) << c.name;
    }
}

// The case as it happens: a rewrite past the read cap. The banner gives git's whole count, the
// header's counts are of the part read and say so, and the two never contradict each other.
TEST(DiffViewPresenter, ARewritePastTheReadCapIsCountedAsThePartShown)
{
    GitRepoFixture f;
    f.write("big.txt", "small\n");
    f.commitAll("base");
    QByteArray large;
    for (int i = 0; i < 5000; ++i)
        large += "line " + QByteArray::number(i) + '\n';
    f.write("big.txt", large);
    f.write("small.txt", "a\n");
    Repository repo(std::make_shared<GitRunner>(), f.path());
    ASSERT_TRUE(succeeded(repo.open()));
    const auto shown = [&](const QString &rel) {
        return DiffLoader::load(f.absolutePath(rel), DiffLoader::GetDiff([&repo](const QString &path) {
                                    return repo.diff(RepositoryDiff::Cap{4000, 1'000'000}).getDiff(path);
                                }, f.path()));
    };
    const DiffViewPresenter cut({shown("big.txt")});
    EXPECT_TRUE(cut.countsArePartial());
    EXPECT_LT(cut.addedCount(), 5000);
    EXPECT_GT(cut.addedCount(), 100);
    EXPECT_TRUE(cut.notice().contains("5,000 lines added and 1 removed")) << cut.notice().toStdString();
    EXPECT_EQ(cut.countsScope(), "in the lines shown");

    // A new file cut at the cap has no hunk left short (its one hunk header is written for the
    // lines read), yet its counts are of the part shown too.
    f.write("new.txt", large);
    const DiffViewPresenter cutNew({shown("new.txt")});
    EXPECT_TRUE(cutNew.countsArePartial());
    EXPECT_LT(cutNew.addedCount(), 5000);

    const DiffViewPresenter whole({shown("small.txt")});
    EXPECT_FALSE(whole.countsArePartial());
    EXPECT_EQ(whole.addedCount(), 1);
}
