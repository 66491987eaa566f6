#include "Services/NetworkActivityTracker.h"
#include "ViewModels/Activity/NetworkActivityPresenter.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using Type = NetworkActivityTracker::OperationType;
using Tint = NetworkActivityPresenter::Tint;
using Icon = NetworkActivityPresenter::Icon;

class PresenterTest : public ::testing::Test {
protected:
    FakeClock clock;
    NetworkActivityTracker tracker{clock};
    NetworkActivityPresenter presenter{tracker};

    void complete(bool success, const QString &message)
    {
        tracker.endOperation(tracker.startOperation(QStringLiteral("op"), Type::general), success, message);
    }
};

TEST_F(PresenterTest, HiddenWhenIdleWithoutMessage)
{
    EXPECT_FALSE(presenter.isVisible());
    tracker.endOperation(tracker.startOperation(QStringLiteral("x"), Type::general));
    EXPECT_FALSE(presenter.isVisible());
}

TEST_F(PresenterTest, RunningOperationShowsSpinnerTypeIconAndIndeterminateBar)
{
    tracker.startOperation(QStringLiteral("Pushing to remote"), Type::github);
    EXPECT_TRUE(presenter.isVisible());
    EXPECT_TRUE(presenter.showsSpinner());
    EXPECT_EQ(presenter.typeIconSymbol(), QStringLiteral("arrow.triangle.branch"));
    EXPECT_EQ(presenter.pillText(), QStringLiteral("Pushing to remote"));
    EXPECT_TRUE(presenter.showsProgressBar());
    EXPECT_FALSE(presenter.progress());
    EXPECT_FALSE(presenter.showsDetailsButton());
    EXPECT_FALSE(presenter.pillBackgroundTint());
    EXPECT_FALSE(presenter.statusIcon());

    tracker.startOperation(QStringLiteral("Generating AI commit message"), Type::anthropic);
    EXPECT_EQ(presenter.pillText(), QStringLiteral("Pushing to remote (+1 more)"));
    EXPECT_TRUE(presenter.showsDetailsButton());
}

TEST_F(PresenterTest, CompletionDrawingByStatus)
{
    struct Case {
        bool success;
        Tint background;
        Icon pillIcon;
        Icon toastIcon;
    };
    const Case cases[] = {
        {true, Tint::green, {QStringLiteral("checkmark.circle.fill"), Tint::green},
         {QStringLiteral("checkmark.circle.fill"), Tint::green}},
        {false, Tint::red, {QStringLiteral("xmark.circle.fill"), Tint::red},
         {QStringLiteral("xmark.circle.fill"), Tint::red}},
    };
    for (const Case &c : cases) {
        complete(c.success, QStringLiteral("Result"));
        EXPECT_EQ(presenter.pillBackgroundTint(), c.background);
        EXPECT_EQ(presenter.statusIcon(), c.pillIcon);
        EXPECT_EQ(presenter.toastIcon(), c.toastIcon);
        EXPECT_EQ(presenter.pillText(), QStringLiteral("Result"));
        EXPECT_FALSE(presenter.showsProgressBar());
        clock.advance(5000);
    }
    const QUuid w = tracker.startOperation(QStringLiteral("w"), Type::general);
    tracker.endOperationWithWarning(w, QStringLiteral("Careful"));
    EXPECT_EQ(presenter.pillBackgroundTint(), Tint::orange);
    EXPECT_EQ(presenter.statusIcon(), (Icon{QStringLiteral("exclamationmark.triangle.fill"), Tint::orange}));
    EXPECT_EQ(presenter.toastIcon(), (Icon{QStringLiteral("info.circle.fill"), Tint::blue}));
}

TEST_F(PresenterTest, ToastOnlyOnAChangedNonEmptyMessage)
{
    const QUuid running = tracker.startOperation(QStringLiteral("keeps the indicator up"), Type::general);
    complete(true, QStringLiteral("Done"));
    EXPECT_TRUE(presenter.isToastShown());
    EXPECT_EQ(presenter.toastMessage(), QStringLiteral("Done"));
    presenter.closeToast();
    EXPECT_FALSE(presenter.isToastShown());

    complete(true, QStringLiteral("Done")); // same text while it is still set: no change, no toast
    EXPECT_FALSE(presenter.isToastShown());

    clock.advance(3000); // the tracker clears the message; that never raises a toast
    complete(true, QString());
    EXPECT_FALSE(presenter.isToastShown());
    tracker.endOperation(running);
}

TEST_F(PresenterTest, ToastHidesAfterFourSecondsWhileWorkGoesOn)
{
    tracker.startOperation(QStringLiteral("long"), Type::general);
    complete(true, QStringLiteral("Commit successful"));
    clock.advance(3999);
    EXPECT_TRUE(presenter.isToastShown());
    clock.advance(1);
    EXPECT_FALSE(presenter.isToastShown());
}

TEST_F(PresenterTest, OlderHideDoesNotHideANewerToast)
{
    tracker.startOperation(QStringLiteral("long"), Type::general);
    complete(true, QStringLiteral("First"));
    clock.advance(2000);
    complete(false, QStringLiteral("Second"));
    clock.advance(2500); // past the first toast's 4 s
    EXPECT_TRUE(presenter.isToastShown());
    EXPECT_EQ(presenter.toastMessage(), QStringLiteral("Second"));
    clock.advance(1500);
    EXPECT_FALSE(presenter.isToastShown());
}

TEST_F(PresenterTest, ToastGoesWithTheIndicatorAndComesBackWithIt)
{
    complete(true, QStringLiteral("Push successful"));
    clock.advance(3000); // message cleared, nothing runs
    EXPECT_FALSE(presenter.isVisible());
    EXPECT_FALSE(presenter.isToastShown());
    tracker.startOperation(QStringLiteral("next"), Type::general);
    EXPECT_TRUE(presenter.isToastShown());
    EXPECT_EQ(presenter.toastMessage(), QStringLiteral("Push successful"));
    clock.advance(1000);
    EXPECT_FALSE(presenter.isToastShown());
}

TEST_F(PresenterTest, DetailRowsOldestFirstWithElapsedTime)
{
    tracker.startOperation(QStringLiteral("Pushing to remote"), Type::github);
    clock.advance(61500);
    const QUuid second = tracker.startOperation(QStringLiteral("Testing Anthropic connection"), Type::anthropic);
    tracker.updateProgress(second, 0.25);
    clock.advance(400);
    const auto rows = presenter.detailRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].iconSymbol, QStringLiteral("arrow.triangle.branch"));
    EXPECT_EQ(rows[0].elapsed, QStringLiteral("1m 1s"));
    EXPECT_FALSE(rows[0].progress);
    EXPECT_EQ(rows[1].iconSymbol, QStringLiteral("brain"));
    EXPECT_EQ(rows[1].elapsed, QStringLiteral("0s"));
    EXPECT_EQ(rows[1].progress, 0.25);
}

TEST(FormatDuration, WholeUnitsWithoutHours)
{
    const std::pair<double, const char *> cases[] = {
        {0.4, "0s"}, {59.9, "59s"}, {60, "1m 0s"}, {61.5, "1m 1s"}, {125.7, "2m 5s"}, {3725, "62m 5s"}, {3600, "60m 0s"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(NetworkActivityPresenter::formatDuration(seconds), QString::fromLatin1(expected)) << seconds;
}

} // namespace
