/*
 * Checks that a tip is chosen at most once per calendar day, in a rotation whose index and date
 * are kept in the preferences. A launch is modelled by building a new manager over the same
 * preferences and fake clock, because building it runs the daily check. Tests write the stored
 * values first, launch, then compare the manager's answers with what was written back. The manual
 * steps and the random draw move the same stored index as the daily rotation.
 */
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

const QString kDate = QStringLiteral("lastTipShownDate");
const QString kIndex = QStringLiteral("lastTipIndex");
const QString kOnStartup = QStringLiteral("showTipsOnStartup");

// Declaration order matters: dir must exist before prefs takes its file path from it, and is
// destroyed after it. Preferences and clock last for the whole test, so a second launch sees what
// the first one stored.
class TipOfTheDayTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    FakeClock clock{QDateTime(QDate(2025, 3, 4), QTime(8, 9, 10))};

    /// A launch of the program: the manager as the first main window builds it.
    std::unique_ptr<TipOfTheDayManager> launch(TipOfTheDayManager::RandomIndex random = {})
    {
        return std::make_unique<TipOfTheDayManager>(prefs, clock, std::move(random));
    }
};

TEST_F(TipOfTheDayTest, FirstLaunchStoresTodayAndShowsTheSecondTip)
{
    const auto tips = launch();
    EXPECT_EQ(prefs.value(kDate), QVariant(QStringLiteral("2025-03-04")));
    EXPECT_TRUE(tips->shouldShowTip());
    ASSERT_TRUE(tips->currentTip());
    EXPECT_EQ(tips->currentTip()->title, QStringLiteral("Opening a Repository"));
    // With no index stored the rotation starts from 0, and the daily step moves it to 1 before
    // anything is shown.
    EXPECT_EQ(tips->currentTipIndex(), 1);
    EXPECT_EQ(prefs.value(kIndex).toInt(), 1);
    // The default is read, never written.
    EXPECT_FALSE(prefs.contains(kOnStartup));

    // Later that day: the rotation does not move again.
    const auto again = launch();
    EXPECT_FALSE(again->shouldShowTip());
    EXPECT_FALSE(again->currentTip());
    EXPECT_EQ(prefs.value(kIndex).toInt(), 1);
}

TEST_F(TipOfTheDayTest, TheDailyCheckAdvancesOnlyOnANewDayWithTipsOn)
{
    struct Case {
        const char *name;
        QString storedDate;
        int storedIndex;
        bool tipsOn;
        std::optional<int> shown; ///< the tip selected at launch; none: nothing changes
    };
    const Case cases[] = {
        {"same day", QStringLiteral("2025-03-04"), 5, true, std::nullopt},
        {"next day wraps from the last tip", QStringLiteral("2025-03-03"), 13, true, 0},
        {"a date of another form is no date", QStringLiteral("4 March 2025"), 2, true, 3},
        {"a year ago on the same day", QStringLiteral("2024-03-04"), 6, true, 7},
        {"tips off", QStringLiteral("2025-03-03"), 4, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row rewrites all three keys, because the launch of the row before may have changed
        // the date and the index.
        prefs.setValue(kDate, c.storedDate);
        prefs.setValue(kIndex, c.storedIndex);
        prefs.setValue(kOnStartup, c.tipsOn);
        const auto tips = launch();
        EXPECT_EQ(tips->shouldShowTip(), c.shown.has_value());
        EXPECT_EQ(tips->currentTip().has_value(), c.shown.has_value());
        EXPECT_EQ(prefs.value(kIndex).toInt(), c.shown.value_or(c.storedIndex));
        EXPECT_EQ(prefs.value(kDate).toString(), c.shown ? QStringLiteral("2025-03-04") : c.storedDate);
        if (c.shown) {
            EXPECT_EQ(tips->currentTipIndex(), *c.shown);
        }
    }
}

TEST_F(TipOfTheDayTest, StoredIndexesOfAnyValueStepToATipInTheList)
{
    // An imported settings file may hold any integer, or no integer at all.
    struct Case {
        QVariant stored;
        int next;
        int previous;
    };
    // The stored value is first brought into 0 to 13: 20 counts as 6, so next gives 7, and -5
    // counts as 9, so next gives 10. Going back works the same way above 0, but 0 and anything
    // below it give 13. The largest 64-bit value counts as 7, so its next is 8; adding 1 before
    // reducing it would overflow.
    const Case cases[] = {
        {0, 1, 13},
        {1, 2, 0},
        {13, 0, 12},
        {14, 1, 13},
        {20, 7, 5},
        {-1, 0, 13},
        {-5, 10, 13},
        {QVariant::fromValue(std::numeric_limits<qint64>::max()), 8, 6},
        {QVariant::fromValue(std::numeric_limits<qint64>::min()), 7, 13},
        {QStringLiteral("seven"), 1, 13},
    };
    // Tips are off so that the launch leaves the index alone and only the steps below move it.
    prefs.setValue(kOnStartup, false);
    const auto tips = launch();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        for (const bool forward : {true, false}) {
            // Stored again for each direction, as the step just made has overwritten it.
            prefs.setValue(kIndex, c.stored);
            forward ? tips->showNextTip() : tips->showPreviousTip();
            const int expected = forward ? c.next : c.previous;
            EXPECT_EQ(tips->currentTipIndex(), expected);
            EXPECT_EQ(prefs.value(kIndex), QVariant(expected));
            ASSERT_TRUE(tips->currentTip());
            EXPECT_EQ(tips->currentTip()->title, tips->tips().at(expected).title);
        }
    }
}

TEST_F(TipOfTheDayTest, PreviousShowsATipWithoutMarkingOneDue)
{
    prefs.setValue(kOnStartup, false);
    // Fixing the draw at 13 puts the rotation on the last tip, so the next day has to wrap to the
    // first.
    const auto tips = launch([](int) { return 13; });
    QSignalSpy changed(tips.get(), &TipOfTheDayManager::changed);

    tips->showPreviousTip();
    EXPECT_TRUE(tips->currentTip());
    EXPECT_FALSE(tips->shouldShowTip());

    tips->showRandomTip();
    EXPECT_TRUE(tips->shouldShowTip());
    EXPECT_EQ(tips->currentTipIndex(), 13);
    EXPECT_EQ(prefs.value(kIndex).toInt(), 13);
    // The next day's rotation continues after the tip the menu chose.
    prefs.setValue(kOnStartup, true);
    clock.setNow(clock.now().addDays(1));
    EXPECT_EQ(launch()->currentTip()->title, QStringLiteral("Welcome to ZeltoWorks!"));
    // One signal for each manual step; the next day's launch is a separate manager that this spy
    // does not watch.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TipOfTheDayTest, RandomDrawsStayInTheList)
{
    prefs.setValue(kOnStartup, false);
    const auto tips = launch();
    QSet<int> seen;
    // If the draw is even, a given tip out of 14 is missed 400 times running with a chance below 1
    // in a million million, so the check of both ends does not fail by bad luck.
    for (int i = 0; i < 400; ++i) {
        tips->showRandomTip();
        ASSERT_GE(tips->currentTipIndex(), 0);
        ASSERT_LT(tips->currentTipIndex(), tips->tips().size());
        seen.insert(tips->currentTipIndex());
    }
    // Both ends of the list can come up.
    EXPECT_TRUE(seen.contains(0) && seen.contains(13));
}

TEST_F(TipOfTheDayTest, TheToggleIsStoredAtOnceAndTakesEffectAtTheNextLaunch)
{
    const auto tips = launch();
    QSignalSpy changed(tips.get(), &TipOfTheDayManager::changed);
    tips->setShowTipsOnStartup(false);
    EXPECT_EQ(prefs.value(kOnStartup), QVariant(false));
    EXPECT_EQ(changed.count(), 1);
    // This launch's tip stays.
    EXPECT_TRUE(tips->shouldShowTip());
    EXPECT_EQ(tips->currentTipIndex(), 1);

    clock.setNow(clock.now().addDays(3));
    const auto later = launch();
    EXPECT_FALSE(later->shouldShowTip());
    EXPECT_EQ(prefs.value(kDate), QVariant(QStringLiteral("2025-03-04")));
}

TEST(TipList, FourteenTipsTwoPerCategoryInCategoryOrderWithFreshIds)
{
    const QList<Tip> tips = TipOfTheDayManager::builtInTips();
    ASSERT_EQ(tips.size(), 14);
    for (int i = 0; i < tips.size(); ++i) {
        // Tips 2n and 2n+1 must have the category whose enum value is n, so reordering either the
        // enum or the list breaks this. Index 10 gives 5 and index 6 gives 3, the two categories
        // looked up below.
        EXPECT_EQ(int(tips[i].category), i / 2) << tips[i].title.toStdString();
        EXPECT_FALSE(tips[i].learnMoreLink);
    }
    // Ids are made anew on each call, so they cannot identify a tip across two lists.
    EXPECT_NE(tips[0].id, TipOfTheDayManager::builtInTips()[0].id);
    EXPECT_EQ(tipCategoryTitle(tips[10].category), QStringLiteral("Productivity"));
    EXPECT_EQ(tipCategorySymbol(tips[6].category), QStringLiteral("arrow.triangle.branch"));
}

} // namespace
