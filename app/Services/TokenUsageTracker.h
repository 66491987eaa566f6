#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class Clock;
class Preferences;

/// A pair of token counts. Sums saturate at the 64-bit range instead of wrapping.
struct TokenUsage {
    qint64 input = 0;
    qint64 output = 0;

    TokenUsage plus(qint64 inputTokens, qint64 outputTokens) const;
    qint64 total() const;
    bool operator==(const TokenUsage &) const = default;
};

/// The application's running totals of Anthropic tokens for the current day and month,
/// persisted in the preferences under "token_usage_data".
///
/// The day and month are settled once, when the tracker is built: a record from an earlier
/// day loses its daily counts, one from an earlier month (or another year) its monthly counts.
/// While the process runs every reply adds to both pairs, across midnight too.
/// Main thread only. Nothing here fails towards the caller; a record that cannot be read is
/// replaced by a fresh one.
class TokenUsageTracker : public QObject {
    Q_OBJECT
public:
    /// The persisted record: four counters and two dates.
    struct UsageData {
        qint64 monthlyInput = 0;
        qint64 monthlyOutput = 0;
        qint64 dailyInput = 0;
        qint64 dailyOutput = 0;
        QDateTime lastDailyReset;
        QDateTime lastMonthlyReset;

        /// Compact UTF-8 JSON with exactly the six members, named like the fields; dates as
        /// seconds (with fraction) since 2001-01-01 00:00:00 UTC.
        QByteArray toJson() const;
        /// The record, or nullopt when a member is missing or of another type (counters must
        /// be whole numbers, dates numbers).
        static std::optional<UsageData> fromJson(const QByteArray &json);
    };

    /// Prices in US dollars per million tokens.
    struct ModelPrice {
        double input = 0;
        double output = 0;
    };

    /// A tracker on `preferences` and `clock` (neither owned). Loads the stored record and
    /// settles the day and month.
    TokenUsageTracker(Preferences &preferences, Clock &clock, QObject *parent = nullptr);

    static QString usageKey() { return QStringLiteral("token_usage_data"); }
    static QString lastResetKey() { return QStringLiteral("token_usage_last_reset"); }

    TokenUsage monthlyUsage() const { return m_monthly; }
    TokenUsage dailyUsage() const { return m_daily; }

    /// Adds one reply's tokens to the month and the day, stores the record (both dates now,
    /// unless "token_usage_last_reset" holds a date, which then becomes the monthly date);
    /// monthlyUsageChanged and dailyUsageChanged follow, then usageRecorded (on which the
    /// application posts "tokenUsageUpdated": NotificationRouter::postTokenUsageUpdates).
    void trackUsage(qint64 inputTokens, qint64 outputTokens);

    /// The monthly input plus output with the current locale's grouping, then " tokens".
    QString getFormattedMonthlyUsage() const;
    /// "$" and the monthly cost with two decimals for a priced model; "Unknown model" otherwise.
    QString getEstimatedCost(const QString &model) const;
    /// The price of `model` (exact, case-sensitive identifier), or nullopt.
    static std::optional<ModelPrice> price(const QString &model);

Q_SIGNALS:
    void monthlyUsageChanged(const TokenUsage &usage);
    void dailyUsageChanged(const TokenUsage &usage);
    /// A reply's tokens were added and the record stored.
    void usageRecorded();

private:
    std::optional<UsageData> readRecord() const;
    void saveUsageData(const UsageData &data);
    void loadUsageData();
    void checkMonthlyReset();
    void setMonthly(TokenUsage usage);
    void setDaily(TokenUsage usage);

    Preferences &m_preferences;
    Clock &m_clock;
    TokenUsage m_monthly;
    TokenUsage m_daily;
};
