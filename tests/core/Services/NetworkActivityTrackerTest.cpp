/*
 * Takes a NetworkActivityTracker through starts, ends and steps of a fake clock. Starting an
 * operation returns an id, and ending it by that id may leave a result and a message, which a
 * clear takes away 3000 ms later. That clear treats its two values separately: the message goes if
 * its text is still the one that was set, and the status is reset if no operation is running.
 * Ending without a result schedules no clear, so the status can be checked at once.
 */
#include "Services/NetworkActivityTracker.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using Status = NetworkActivityTracker::OperationStatus;
using Type = NetworkActivityTracker::OperationType;

// The clock is declared first because the tracker is built from it; members are destroyed in
// reverse, so the clock also outlives the tracker.
class TrackerTest : public ::testing::Test {
protected:
    FakeClock clock;
    NetworkActivityTracker tracker{clock};
};

TEST_F(TrackerTest, FreshTrackerIsIdle)
{
    EXPECT_TRUE(tracker.activeOperations().isEmpty());
    EXPECT_FALSE(tracker.isActive());
    EXPECT_FALSE(tracker.lastCompletedMessage());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
    EXPECT_FALSE(tracker.currentOperation());
    EXPECT_EQ(tracker.operationDescription(), QString());
}

TEST_F(TrackerTest, StartRecordsOperationWithCallersValues)
{
    const QUuid id = tracker.startOperation(QStringLiteral("Pushing to remote"), Type::github);
    ASSERT_EQ(tracker.activeOperations().size(), 1);
    const auto op = tracker.activeOperations().first();
    EXPECT_EQ(op.id, id);
    EXPECT_EQ(op.description, QStringLiteral("Pushing to remote"));
    EXPECT_EQ(op.type, Type::github);
    // Exact equality works because the fake clock is not advanced between the start and this
    // check.
    EXPECT_EQ(op.startTime, clock.now());
    EXPECT_EQ(op.progress, 0);
    EXPECT_EQ(op.status, Status::inProgress);
    EXPECT_TRUE(tracker.isActive());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::inProgress);
}

TEST_F(TrackerTest, EndWithoutResultGoesIdleAtOnceAndSchedulesNothing)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("Committing changes"), Type::github));
    EXPECT_FALSE(tracker.isActive());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
    EXPECT_FALSE(tracker.lastCompletedMessage());
    // No result means nothing to show, so no clear may be left waiting on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(TrackerTest, SuccessShowsMessageForThreeSecondsThenGoesIdle)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("Pushing to remote"), Type::github), true,
                         QStringLiteral("Push successful"));
    EXPECT_FALSE(tracker.isActive());
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Push successful"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::success);
    // The two steps pin the limit: at 2999 ms the message still stands, and at exactly 3000 ms it
    // is gone.
    clock.advance(2999);
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Push successful"));
    clock.advance(1);
    EXPECT_FALSE(tracker.lastCompletedMessage());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
}

TEST_F(TrackerTest, StatusStaysWhileAnotherOperationRuns)
{
    const QUuid a = tracker.startOperation(QStringLiteral("A"), Type::github);
    const QUuid b = tracker.startOperation(QStringLiteral("B"), Type::general);
    tracker.endOperation(a, true, QStringLiteral("A done"));
    EXPECT_TRUE(tracker.isActive());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::success);
    // A's clear comes due while B runs: it removes the message but leaves the success status
    // alone. The status falls back to none when B, the last operation, ends without a result.
    clock.advance(3000);
    EXPECT_FALSE(tracker.lastCompletedMessage());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::success);
    tracker.endOperation(b);
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
}

TEST_F(TrackerTest, OlderClearKeepsANewerMessageButResetsTheStatus)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("X"), Type::github), true,
                         QStringLiteral("Clone completed"));
    clock.advance(1000);
    // X ended at 0 ms and Y ends at 1000 ms, so their clears fall due at 3000 and 4000 ms. X's
    // clear finds another text and leaves it, but with nothing running it still resets the status,
    // 1000 ms before Y's own turn.
    tracker.endOperation(tracker.startOperation(QStringLiteral("Y"), Type::github), false,
                         QStringLiteral("Clone failed"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::error);
    clock.advance(2000); // X's clear
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Clone failed"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
    clock.advance(1000); // Y's clear
    EXPECT_FALSE(tracker.lastCompletedMessage());
}

TEST_F(TrackerTest, SameMessageTwiceIsClearedByTheFirstCompletion)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("1"), Type::general), true, QStringLiteral("Done"));
    clock.advance(1000);
    tracker.endOperation(tracker.startOperation(QStringLiteral("2"), Type::general), true, QStringLiteral("Done"));
    // This reaches 3000 ms, when the first clear is due. It compares texts, not completions, so it
    // also removes the second "Done", which has been up for only 2000 ms.
    clock.advance(2000);
    EXPECT_FALSE(tracker.lastCompletedMessage());
}

TEST_F(TrackerTest, StartDuringCompletionKeepsMessageAndShowsProgress)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("1"), Type::general), true, QStringLiteral("Done"));
    // A start replaces the status at once but not the message. The first operation's clear then
    // takes the message and must leave inProgress, as this operation is never ended.
    tracker.startOperation(QStringLiteral("2"), Type::general);
    EXPECT_EQ(tracker.lastOperationStatus(), Status::inProgress);
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Done"));
    clock.advance(3000);
    EXPECT_FALSE(tracker.lastCompletedMessage());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::inProgress);
}

TEST_F(TrackerTest, ResultWithoutMessageKeepsThePreviousOne)
{
    tracker.endOperation(tracker.startOperation(QStringLiteral("1"), Type::general), true, QStringLiteral("First"));
    // The status follows the newer result, while a missing message leaves the older text in place
    // instead of blanking it.
    tracker.endOperation(tracker.startOperation(QStringLiteral("2"), Type::general), false, std::nullopt);
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("First"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::error);
}

TEST_F(TrackerTest, UnknownIdWithResultActsLikeARealCompletion)
{
    // The id is not checked against the running operations before the result is shown, so message,
    // status and clear behave as usual.
    tracker.endOperation(QUuid::createUuid(), true, QStringLiteral("Ghost"));
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Ghost"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::success);
    clock.advance(3000);
    EXPECT_FALSE(tracker.lastCompletedMessage());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);

    const QUuid running = tracker.startOperation(QStringLiteral("Still here"), Type::general);
    // Without a result, an unknown id must change nothing, and above all must not end the
    // operation that is running.
    tracker.endOperation(QUuid::createUuid());
    ASSERT_EQ(tracker.activeOperations().size(), 1);
    EXPECT_EQ(tracker.activeOperations().first().id, running);
}

TEST_F(TrackerTest, OperationDescriptionSummarisesOldestFirst)
{
    const QUuid push = tracker.startOperation(QStringLiteral("Pushing to remote"), Type::github);
    EXPECT_EQ(tracker.operationDescription(), QStringLiteral("Pushing to remote"));
    tracker.startOperation(QStringLiteral("Committing changes"), Type::github);
    tracker.startOperation(QStringLiteral("Adding to .gitignore"), Type::general);
    // The text is the oldest operation plus a count of the others: three running give "+2 more".
    // Once the oldest ends, the next one moves up and the count drops to 1.
    EXPECT_EQ(tracker.operationDescription(), QStringLiteral("Pushing to remote (+2 more)"));
    tracker.endOperation(push);
    EXPECT_EQ(tracker.operationDescription(), QStringLiteral("Committing changes (+1 more)"));
    EXPECT_EQ(tracker.currentOperation()->description, QStringLiteral("Committing changes"));
}

TEST_F(TrackerTest, WarningProgressAndEndAllKeepTheCallersContract)
{
    const QUuid a = tracker.startOperation(QStringLiteral("A"), Type::general);
    // Progress above the range is capped, so 1.7 is stored as 1.0.
    tracker.updateProgress(a, 1.7);
    EXPECT_EQ(tracker.currentOperation()->progress, 1.0);
    tracker.endOperationWithWarning(a, QStringLiteral("Partly done"));
    EXPECT_EQ(tracker.lastOperationStatus(), Status::warning);
    EXPECT_EQ(tracker.lastCompletedMessage(), QStringLiteral("Partly done"));
    clock.advance(3000);
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);

    tracker.startOperation(QStringLiteral("B"), Type::general);
    tracker.startOperation(QStringLiteral("C"), Type::general);
    // Ending the whole set counts as ending without a result: the status goes to none with no 3000
    // ms wait.
    tracker.endAllOperations();
    EXPECT_FALSE(tracker.isActive());
    EXPECT_EQ(tracker.lastOperationStatus(), Status::none);
}

} // namespace
