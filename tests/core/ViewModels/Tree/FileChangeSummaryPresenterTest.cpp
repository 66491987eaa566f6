/*
 * Tests the free functions behind the panel of changed files: its height during a drag, the kinds
 * it lists, the height and expanded state read from the preferences, and the title that offers the
 * untracked actions. They keep no state between calls, so a case is just input and expected
 * result.
 */
#include <Services/Preferences.h>
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace FileChangeSummaryPresenter;

TEST(FileChangeSummaryPresenter, DragFollowsThePointerWithinLimits)
{
    const struct {
        double start;
        QList<double> pointerMoves; // cumulative movement at each drag event
        QList<double> heights;
    } cases[] = {
        {200, {50, -30}, {250, 170}},
        {380, {50, 10}, {400, 390}},
        {200, {-500}, {100}},
        {200, {900}, {400}},
        {150, {-60, -40, 300}, {100, 110, 400}},
    };
    // The height is the start plus the movement since the drag began, held between 100 and 400.
    // From 380, a move of 50 gives 430, cut to 400; the next event at 10 gives 390, because it
    // counts from the start and not from the cut height.
    for (const auto &c : cases) {
        for (qsizetype i = 0; i < c.pointerMoves.size(); ++i)
            EXPECT_DOUBLE_EQ(heightDuringDrag(c.start, c.pointerMoves.at(i)), c.heights.at(i)) << c.start << " " << i;
    }
}

TEST(FileChangeSummaryPresenter, OnlyKindsWithFilesAreShownInOrder)
{
    FileChangeSummary summary;
    summary.untrackedFiles = {"/r/a", "/r/b"};
    auto rows = visibleKinds(summary);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].countText, "2 Untracked");
    EXPECT_EQ(rows[0].title, "Untracked Files");
    EXPECT_EQ(rows[0].color, NamedColor::blue);

    // The lists are filled in a different order from the one expected below, which shows that the
    // order is fixed by kind: conflicted, modified, renamed, new, untracked, deleted.
    summary.deletedFiles = {"/r/d"};
    summary.modifiedFiles = {"/r/m"};
    summary.newFiles = {"/r/n"};
    summary.renamedFiles = {"/r/after"};
    summary.conflictedFiles = {"/r/c1", "/r/c2", "/r/c3"};
    rows = visibleKinds(summary);
    // Stops here on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].countText, "3 Conflicted");
    EXPECT_EQ(rows[0].title, "Conflicted Files");
    EXPECT_EQ(rows[0].kind, Kind::conflicted);
    EXPECT_EQ(rows[1].countText, "1 Modified");
    EXPECT_EQ(rows[2].countText, "1 Renamed");
    EXPECT_EQ(rows[2].title, "Renamed Files");
    EXPECT_EQ(rows[3].countText, "1 New");
    EXPECT_EQ(rows[4].countText, "2 Untracked");
    EXPECT_EQ(rows[5].countText, "1 Deleted");
    EXPECT_TRUE(visibleKinds(FileChangeSummary{}).isEmpty());
}

TEST(FileChangeSummaryPresenter, StoredValuesAndDefaults)
{
    QTemporaryDir dir;
    // The folder is new and holds no such file, so the first two reads give the defaults: a height
    // of 200, expanded.
    Preferences prefs(dir.filePath("p.json"));
    EXPECT_DOUBLE_EQ(storedHeight(prefs), 200);
    EXPECT_TRUE(storedExpanded(prefs));
    prefs.setValue(heightKey(), 650.0); // set elsewhere: used as stored until a drag clamps it
    prefs.setValue(expandedKey(), false);
    EXPECT_DOUBLE_EQ(storedHeight(prefs), 650);
    EXPECT_FALSE(storedExpanded(prefs));
}

TEST(FileChangeSummaryPresenter, OnlyTheUntrackedTitleOffersTheFileActions)
{
    const struct {
        QString title;
        bool offers;
    } cases[] = {
        {"Untracked Files", true}, {"untracked files", false}, {"Untracked Files ", false},
        {"Untracked  Files", false}, {"Modified Files", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offersUntrackedActions(c.title), c.offers) << c.title.toStdString();
}
