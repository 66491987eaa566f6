#include <Models/DiffParser.h>
#include "ViewModels/Diff/DiffViewPresenter.h"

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
    };
    const Row rows[] = {
        {"nothing loaded", DiffLoadResult{}, B::noChanges},
        // the parser gives the whole file as unchanged lines, yet nothing changed
        {"no unstaged changes", loaded("", "a\nb\n"), B::noChanges},
        {"git failed", failed, B::error},
        {"text not parsed yet", pending, B::loading},
        {"a diff", loaded("@@ -1 +1 @@\n-a\n+b\n", "b\n"), B::diff},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const DiffViewPresenter presenter({row.load});
        EXPECT_EQ(presenter.body(), row.body);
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
