/*
 * Checks how token counts are added up, saved as one JSON record in the preferences and read back.
 * Building a tracker compares the record's dates with the fake clock, clears the counts of another
 * day or month and stores the settled record at once. Tracking adds to both totals, stores the
 * record and signals the change, which a router can pass on as a notification. Tests read the
 * stored text themselves, so its form is checked along with the totals.
 */
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/TokenUsageTracker.h>

#include "support/FakeClock.h"
#include "WindowManagement/NotificationNames.h"
#include "WindowManagement/NotificationRouter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Noon, so a day before or after never crosses a daylight-saving edge.
const QDateTime kNow(QDate(2025, 3, 15), QTime(12, 0));

// The record holds dates as seconds from the start of 2001 in UTC, with milliseconds as a
// fraction. In a UTC time zone kNow is 8839 days and 12 hours after that, which gives 763732800.
double referenceSeconds(const QDateTime &date)
{
    return double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(date)) / 1000.0;
}

// Compact output has no space after a colon, which the text replacements in the load test rely on
// to find their member.
QByteArray record(qint64 mIn, qint64 mOut, qint64 dIn, qint64 dOut, const QDateTime &daily, const QDateTime &monthly)
{
    return QJsonDocument(QJsonObject{{"monthlyInput", mIn},
                                     {"monthlyOutput", mOut},
                                     {"dailyInput", dIn},
                                     {"dailyOutput", dOut},
                                     {"lastDailyReset", referenceSeconds(daily)},
                                     {"lastMonthlyReset", referenceSeconds(monthly)}})
        .toJson(QJsonDocument::Compact);
}

class TokenUsageTrackerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
    FakeClock clock{kNow};

    QJsonObject storedRecord() const
    {
        // Nothing stored, or text that does not parse, gives an empty object. Callers that read a
        // counter with a default of -1 can then tell a missing one from a counter of 0.
        return QJsonDocument::fromJson(prefs.value(TokenUsageTracker::usageKey()).toString().toUtf8()).object();
    }
};

} // namespace

// The day and month are settled when the tracker is built; the stored record follows.
TEST_F(TokenUsageTrackerTest, LoadSettlesTheDayAndTheMonth)
{
    const QDateTime yesterday = kNow.addDays(-1);
    const QDateTime lastMonth = kNow.addMonths(-1);
    const QDateTime lastYear = kNow.addYears(-1); // same month of another year
    const QDateTime earlierToday = kNow.addSecs(-3 * 3600);
    // The broken records below each differ from this valid one in a single member, so a rejected
    // row can be put down to that member.
    const QByteArray good = record(100, 200, 10, 20, earlierToday, earlierToday);
    QByteArray missingMonthly = good;
    missingMonthly.replace("\"lastMonthlyReset\"", "\"somethingElse\"");
    QByteArray textCounter = good;
    textCounter.replace("\"monthlyInput\":100", "\"monthlyInput\":\"100\"");
    QByteArray fractionalCounter = good;
    fractionalCounter.replace("\"dailyOutput\":20", "\"dailyOutput\":20.5");

    struct Row {
        const char *name;
        std::optional<QByteArray> stored;
        TokenUsage monthly, daily;
        // Expected dates of the stored record afterwards.
        QDateTime dailyReset, monthlyReset;
    };
    // A record with one member missing or of the wrong kind is dropped whole: a fractional daily
    // count also costs the monthly totals. Yesterday is still in March, so that row loses only its
    // daily counts and keeps its monthly date, while the February row and the one from March of
    // last year lose both.
    const Row rows[] = {
        {"nothing stored", std::nullopt, {}, {}, kNow, kNow},
        {"today", good, {100, 200}, {10, 20}, earlierToday, earlierToday},
        {"yesterday", record(100, 200, 10, 20, yesterday, yesterday), {100, 200}, {}, kNow, yesterday},
        {"last month", record(100, 200, 10, 20, lastMonth, lastMonth), {}, {}, kNow, kNow},
        {"same month last year", record(100, 200, 10, 20, lastYear, lastYear), {}, {}, kNow, kNow},
        {"not JSON", QByteArray("{\"monthlyInput\":"), {}, {}, kNow, kNow},
        {"missing lastMonthlyReset", missingMonthly, {}, {}, kNow, kNow},
        {"counter as text", textCounter, {}, {}, kNow, kNow},
        {"fractional counter", fractionalCounter, {}, {}, kNow, kNow},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The tracker of the row before has left a record, which must go even when this row stores
        // nothing.
        prefs.remove(TokenUsageTracker::usageKey());
        if (row.stored)
            prefs.setValue(TokenUsageTracker::usageKey(), QString::fromUtf8(*row.stored));

        TokenUsageTracker tracker(prefs, clock);
        EXPECT_EQ(tracker.monthlyUsage(), row.monthly);
        EXPECT_EQ(tracker.dailyUsage(), row.daily);

        const QJsonObject stored = storedRecord();
        EXPECT_EQ(stored.value("monthlyInput").toInteger(-1), row.monthly.input);
        EXPECT_EQ(stored.value("monthlyOutput").toInteger(-1), row.monthly.output);
        EXPECT_EQ(stored.value("dailyInput").toInteger(-1), row.daily.input);
        EXPECT_EQ(stored.value("dailyOutput").toInteger(-1), row.daily.output);
        EXPECT_DOUBLE_EQ(stored.value("lastDailyReset").toDouble(), referenceSeconds(row.dailyReset));
        EXPECT_DOUBLE_EQ(stored.value("lastMonthlyReset").toDouble(), referenceSeconds(row.monthlyReset));
    }
}

TEST_F(TokenUsageTrackerTest, TrackingStoresTheWholeRecordAndSignalsTheNewTotals)
{
    TokenUsageTracker tracker(prefs, clock);
    QList<TokenUsage> monthly;
    QObject::connect(&tracker, &TokenUsageTracker::monthlyUsageChanged,
                     [&](const TokenUsage &usage) { monthly.append(usage); });

    // The clock moves after the tracker is built, so the dates checked below must come from the
    // time of tracking. The half second shows that fractions are kept.
    clock.setNow(kNow.addMSecs(90500));
    tracker.trackUsage(1000, 500);
    tracker.trackUsage(12, 34);
    // The signal carries the running total, not the amount added: 1000 + 12 and 500 + 34 make the
    // second entry.
    EXPECT_EQ(monthly, (QList<TokenUsage>{{1000, 500}, {1012, 534}}));
    EXPECT_EQ(tracker.monthlyUsage(), (TokenUsage{1012, 534}));
    EXPECT_EQ(tracker.dailyUsage(), (TokenUsage{1012, 534}));

    // The stored form: one compact JSON text with exactly six members.
    const QString text = prefs.value(TokenUsageTracker::usageKey()).toString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    const QJsonObject stored = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(stored.keys(), (QStringList{"dailyInput", "dailyOutput", "lastDailyReset", "lastMonthlyReset",
                                          "monthlyInput", "monthlyOutput"}));
    EXPECT_EQ(stored.value("monthlyInput").toInteger(), 1012);
    EXPECT_EQ(stored.value("monthlyOutput").toInteger(), 534);
    EXPECT_EQ(stored.value("dailyInput").toInteger(), 1012);
    EXPECT_EQ(stored.value("dailyOutput").toInteger(), 534);
    EXPECT_DOUBLE_EQ(stored.value("lastDailyReset").toDouble(), referenceSeconds(clock.now()));
    EXPECT_DOUBLE_EQ(stored.value("lastMonthlyReset").toDouble(), referenceSeconds(clock.now()));

    // A date under "token_usage_last_reset" becomes the monthly date of the next record.
    const QDateTime reset(QDate(2025, 3, 1), QTime(0, 0, 0, 250));
    // Setting this key changes the monthly date but not the counts, which go on to 1013 and 535.
    // The date is still in March, so the later tracker does not clear the month.
    prefs.setValue(TokenUsageTracker::lastResetKey(), reset);
    tracker.trackUsage(1, 1);
    EXPECT_DOUBLE_EQ(storedRecord().value("lastMonthlyReset").toDouble(), referenceSeconds(reset));
    EXPECT_DOUBLE_EQ(storedRecord().value("lastDailyReset").toDouble(), referenceSeconds(clock.now()));

    // A later launch on the same day picks the counters up again.
    TokenUsageTracker next(prefs, clock);
    EXPECT_EQ(next.monthlyUsage(), (TokenUsage{1013, 535}));
    EXPECT_EQ(next.dailyUsage(), (TokenUsage{1013, 535}));
}

TEST_F(TokenUsageTrackerTest, CountersSaturateInsteadOfWrapping)
{
    TokenUsageTracker tracker(prefs, clock);
    const qint64 max = std::numeric_limits<qint64>::max();
    // The first call already reaches the top of the signed 64-bit range, so adding 5 must leave it
    // there. The formatted figure is input plus output and has to stop at the same limit.
    tracker.trackUsage(max, max);
    tracker.trackUsage(5, 5);
    EXPECT_EQ(tracker.monthlyUsage(), (TokenUsage{max, max}));
    EXPECT_EQ(tracker.getFormattedMonthlyUsage(), QLocale().toString(max) + " tokens");
}

TEST_F(TokenUsageTrackerTest, CostTableAndFormattedTotal)
{
    struct Row {
        const char *model;
        qint64 input, output;
        const char *cost;
    };
    // Input and output are priced apart, per million tokens: 10000 at 15 dollars and 3333 at 75
    // dollars make 0.399975, shown as $0.40. The model name has to match exactly, so a capital
    // letter is enough to make it unknown. An empty name is unknown too, even with no usage to
    // price.
    const Row rows[] = {
        {"claude-3-haiku-20240307", 1000, 500, "$0.00"},      // 0.000875 dollars
        {"claude-3-haiku-20240307", 4000000, 2000000, "$3.50"},
        {"claude-3-5-sonnet-20241022", 1000000, 1000000, "$18.00"},
        {"claude-3-opus-20240229", 1000000, 1000000, "$90.00"},
        {"claude-3-opus-20240229", 10000, 3333, "$0.40"},      // 0.15 + 0.249975
        {"claude-3-sonnet-20240307", 1000000, 1000000, "Unknown model"},
        {"Claude-3-haiku-20240307", 1000000, 1000000, "Unknown model"},
        {"", 0, 0, "Unknown model"},
    };
    // The amount always uses a point, whatever the locale.
    const QLocale previous;
    // The default locale belongs to the whole process, so the one saved above is put back at the
    // end. Leaving the test before that would carry German formatting into later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.model) + " " + std::to_string(row.input));
        // Starting without a record makes the cost that of this row alone, since a new tracker
        // picks up stored counts.
        prefs.remove(TokenUsageTracker::usageKey());
        TokenUsageTracker tracker(prefs, clock);
        tracker.trackUsage(row.input, row.output);
        EXPECT_EQ(tracker.getEstimatedCost(QString::fromUtf8(row.model)), QString::fromUtf8(row.cost));
    }

    prefs.remove(TokenUsageTracker::usageKey());
    TokenUsageTracker tracker(prefs, clock);
    tracker.trackUsage(1000, 500);
    EXPECT_EQ(tracker.getFormattedMonthlyUsage(), QStringLiteral("1.500 tokens"));
    // The same tracker must follow this change, so the locale has to be looked up when formatting,
    // not when the tracker is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(tracker.getFormattedMonthlyUsage(), QStringLiteral("1,500 tokens"));
    QLocale::setDefault(previous);
}

TEST_F(TokenUsageTrackerTest, EachRecordedReplyPostsTokenUsageUpdatedAfterTheRecordIsStored)
{
    NotificationCenter center;
    QList<Notification> posted;
    QList<qint64> storedWhenPosted;
    center.subscribe(NotificationNames::tokenUsageUpdated, nullptr, [&](const Notification &n) {
        posted.append(n);
        // Reads the preferences at the moment of delivery. If the first notification went out
        // before the record was stored, this would capture the 0 written at load instead of 10.
        storedWhenPosted.append(storedRecord().value("monthlyInput").toInteger(-1));
    });
    TokenUsageTracker tracker(prefs, clock);
    NotificationRouter::postTokenUsageUpdates(tracker, center);
    EXPECT_TRUE(posted.isEmpty()) << "loading and the day and month checks post nothing";

    tracker.trackUsage(10, 20);
    // A reply without tokens still posts, and the stored count stays at 10, hence the two equal
    // entries below.
    tracker.trackUsage(0, 0);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(NotificationNames::tokenUsageUpdated, QStringLiteral("tokenUsageUpdated"));
    for (const Notification &n : posted) {
        EXPECT_FALSE(n.object.isValid());
        EXPECT_TRUE(n.userInfo.isEmpty());
    }
    EXPECT_EQ(storedWhenPosted, (QList<qint64>{10, 10}));

    // A tracker nobody relays counts as before and posts nowhere.
    TokenUsageTracker quiet(prefs, clock);
    quiet.trackUsage(1, 1);
    EXPECT_EQ(posted.size(), 2);
}
