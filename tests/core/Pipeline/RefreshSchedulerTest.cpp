/*
 * Checks when a refresh scheduler calls its refresh callback, using a fake clock and a callback
 * that only counts. Changes, forced runs and interval ticks go in; the refreshes started and still
 * running are compared with what is expected. The harness reports busy and idle back to the
 * scheduler, so ending one refresh can start the waiting one inside the same call.
 */
#include "Pipeline/RefreshScheduler.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

/// A scheduler whose refreshes run until end() is called, as the repository's do.
struct Harness {
    // The clock and both counters stand before the scheduler, so they exist when it is built and
    // outlive it; its callback changes the counters.
    FakeClock clock;
    int started = 0;
    int running = 0;
    RefreshScheduler scheduler{clock, [this] {
                                   ++started;
                                   if (running++ == 0)
                                       scheduler.setBusy(true);
                               }};

    // The count reaches zero before setBusy(false), because that call may start the waiting
    // refresh at once. The callback then finds running at 0, raises it to 1 and sets busy again.
    void end()
    {
        ASSERT_GT(running, 0);
        if (--running == 0)
            scheduler.setBusy(false);
    }
};

} // namespace

TEST(RefreshSchedulerTest, OneRunningAndOneWaitingHoweverManyChangesArrive)
{
    const struct {
        const char *name;
        int changesWhileRunning;
        int refreshesAfterwards; // started in all once the first one ended
    } cases[] = {
        {"a change alone", 0, 1},
        {"one change while one runs", 1, 2},
        {"a burst of writes while one runs", 200, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.scheduler.changeSeen();
        EXPECT_EQ(h.started, 1) << "the first change refreshes at once";
        for (int i = 0; i < c.changesWhileRunning; ++i)
            h.scheduler.changeSeen();
        EXPECT_EQ(h.started, 1);
        EXPECT_EQ(h.scheduler.isWaiting(), c.changesWhileRunning > 0);
        h.end();
        EXPECT_EQ(h.started, c.refreshesAfterwards);
        // With no change in between, nothing runs by now, and end() would fail its own check that
        // running is above 0.
        if (h.running > 0)
            h.end();
        EXPECT_EQ(h.started, c.refreshesAfterwards) << "nothing more once the waiting one ran";
        EXPECT_FALSE(h.scheduler.isWaiting());
    }
}

TEST(RefreshSchedulerTest, ARefreshStartedElsewhereAlsoHoldsTheNextOneBack)
{
    Harness h;
    h.scheduler.setBusy(true); // the user's own refresh runs
    h.scheduler.changeSeen();
    EXPECT_EQ(h.started, 0);
    h.scheduler.setBusy(false);
    EXPECT_EQ(h.started, 1);
}

TEST(RefreshSchedulerTest, TheIntervalRefreshesEveryPeriodAndNeverWhenOff)
{
    Harness h;
    h.scheduler.setInterval(30);
    h.clock.advance(29999);
    EXPECT_EQ(h.started, 0);
    h.clock.advance(1);
    EXPECT_EQ(h.started, 1);
    // A tick while that refresh still runs waits for it, and does not pile up.
    h.clock.advance(60000);
    // The 60000 ms span two more periods of 30000, yet the end below brings started to 2, not 3.
    EXPECT_EQ(h.started, 1);
    EXPECT_TRUE(h.scheduler.isWaiting());
    h.end();
    EXPECT_EQ(h.started, 2);
    h.end();

    h.scheduler.setInterval(0);
    h.clock.advance(3600 * 1000);
    EXPECT_EQ(h.started, 2);

    h.scheduler.setInterval(15);
    h.scheduler.stop();
    h.clock.advance(3600 * 1000);
    EXPECT_EQ(h.started, 2);
    EXPECT_EQ(h.clock.pendingCount(), 0);
}

TEST(RefreshSchedulerTest, ASpecChangeRunsAtOnceAndOverlappingRunsCoalesce)
{
    // Each step: 'c' an ordinary change, 's' a spec change, 'e' the oldest running refresh ends.
    const struct {
        const char *name;
        const char *steps;
        int started;     // refreshes started after all the steps
        int running;     // still running then
    } cases[] = {
        {"a spec change on an idle tree runs at once", "s", 1, 1},
        {"an ordinary change runs at once when idle", "c", 1, 1},
        {"ordinary changes while one runs wait for it", "cccc", 1, 1},
        {"...and then make one refresh", "cccce", 2, 1},
        {"a spec change while one runs starts beside it", "cs", 2, 2},
        {"it covers the ordinary changes that were waiting", "ccsee", 2, 0},
        {"a second spec change waits while one overtakes", "css", 2, 2},
        {"...and the waiting one runs once both ended", "cssee", 3, 1},
        {"once the overtaking one ended, a spec runs at once again", "csees", 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // For "cssee", c and the first s start two refreshes and the second s waits. The first e
        // leaves one running, so nothing starts; the next e reaches idle and starts the third,
        // giving started 3 and running 1.
        for (const char *step = c.steps; *step; ++step) {
            if (*step == 'c')
                h.scheduler.changeSeen();
            else if (*step == 's')
                h.scheduler.runNow();
            else
                h.end();
        }
        EXPECT_EQ(h.started, c.started);
        EXPECT_EQ(h.running, c.running);
    }
}
