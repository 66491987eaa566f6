/*
 * Keeps running token totals in memory and mirrors them into one JSON record in the preferences.
 * The constructor loads the record, clears the daily counts if the local date has changed, then
 * reads the record again to settle the month. Afterwards trackUsage() adds each reply to both
 * totals and writes the whole record from them. Changes to the totals go through setMonthly() and
 * setDaily(), which emit the change signals. The text and cost getters work from the monthly total
 * alone.
 */
#include "TokenUsageTracker.h"

#include "Extensions/AssignIfChanged.h"

#include "Preferences.h"

#include <Platform/Clock.h>
#include <Platform/JsonNumber.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// A sum can overflow only when both operands have the same sign, so the sign of b alone tells
// which end of the range to return: the maximum plus 1 stays at the maximum.
qint64 addSaturating(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Dates are stored as seconds since the start of 2001 (UTC), the form earlier records use.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Works from whole milliseconds, so 1500 ms after the reference date becomes 1.5 and the start of
// 2 January 2001 becomes 86400.0.
double toReferenceSeconds(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

// A missing member arrives as an undefined value, fails the isDouble() test and is refused like a
// wrong type. The date returned is in UTC, so callers convert it to local time before they compare
// days or months.
std::optional<QDateTime> fromReferenceSeconds(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Far outside any real timestamp: treat as corrupt rather than overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e12)
        return std::nullopt;
    // Rounds instead of truncating, because the division by 1000 in toReferenceSeconds() may leave
    // a value a hair below the original millisecond. With the bound above, the product stays
    // within 1.0e15 and fits in a qint64.
    const QDateTime date = referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

// Returns a new pair and leaves this one alone. Input and output saturate separately, so one at
// its limit does not hold back the other.
TokenUsage TokenUsage::plus(qint64 inputTokens, qint64 outputTokens) const
{
    return {addSaturating(input, inputTokens), addSaturating(output, outputTokens)};
}

qint64 TokenUsage::total() const
{
    return addSaturating(input, output);
}

QByteArray TokenUsageTracker::UsageData::toJson() const
{
    QJsonObject object{
        {QStringLiteral("monthlyInput"), monthlyInput},
        {QStringLiteral("monthlyOutput"), monthlyOutput},
        {QStringLiteral("dailyInput"), dailyInput},
        {QStringLiteral("dailyOutput"), dailyOutput},
        {QStringLiteral("lastDailyReset"), toReferenceSeconds(lastDailyReset)},
        {QStringLiteral("lastMonthlyReset"), toReferenceSeconds(lastMonthlyReset)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TokenUsageTracker::UsageData> TokenUsageTracker::UsageData::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto monthlyInput = jsonWholeNumber(o.value(QLatin1String("monthlyInput")));
    const auto monthlyOutput = jsonWholeNumber(o.value(QLatin1String("monthlyOutput")));
    const auto dailyInput = jsonWholeNumber(o.value(QLatin1String("dailyInput")));
    const auto dailyOutput = jsonWholeNumber(o.value(QLatin1String("dailyOutput")));
    const auto lastDaily = fromReferenceSeconds(o.value(QLatin1String("lastDailyReset")));
    const auto lastMonthly = fromReferenceSeconds(o.value(QLatin1String("lastMonthlyReset")));
    // One bad member rejects the whole record, so counts are never combined with a guessed date.
    // loadUsageData() then starts again from zero.
    if (!monthlyInput || !monthlyOutput || !dailyInput || !dailyOutput || !lastDaily || !lastMonthly)
        return std::nullopt;
    // The values are matched by position, so this order must follow the field order of UsageData:
    // month before day in the counters, but day before month in the dates.
    return UsageData{*monthlyInput, *monthlyOutput, *dailyInput, *dailyOutput, *lastDaily, *lastMonthly};
}

TokenUsageTracker::TokenUsageTracker(Preferences &preferences, Clock &clock,
                                     QObject *parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock)
{
    loadUsageData();
    checkMonthlyReset();
}

// An absent key, a value of another type and text that does not parse all give nullopt, so callers
// have a single "no usable record" case to handle.
std::optional<TokenUsageTracker::UsageData> TokenUsageTracker::readRecord() const
{
    const QVariant stored = m_preferences.value(usageKey());
    if (!stored.isValid())
        return std::nullopt;
    // The record is JSON text; it may come back as a string or as bytes.
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    return UsageData::fromJson(bytes);
}

void TokenUsageTracker::saveUsageData(const UsageData &data)
{
    m_preferences.setValue(usageKey(), QString::fromUtf8(data.toJson()));
}

// Without a usable record the totals keep their initial zeros, and a zero record dated now is
// written, which checkMonthlyReset() then finds in the current month.
void TokenUsageTracker::loadUsageData()
{
    const QDateTime now = m_clock.now();
    std::optional<UsageData> data = readRecord();
    if (!data) {
        saveUsageData(UsageData{0, 0, 0, 0, now, now});
        return;
    }
    setMonthly({data->monthlyInput, data->monthlyOutput});
    setDaily({data->dailyInput, data->dailyOutput});
    // Compares local calendar days, not elapsed time: a record from 23:50 read at 00:10 loses its
    // daily counts after only twenty minutes. Any difference counts, including a stored date that
    // lies ahead of the clock.
    if (data->lastDailyReset.toLocalTime().date() != now.toLocalTime().date()) {
        setDaily({});
        data->dailyInput = 0;
        data->dailyOutput = 0;
        data->lastDailyReset = now;
        saveUsageData(*data);
    }
}

void TokenUsageTracker::checkMonthlyReset()
{
    // Reads the record afresh so that it includes a daily reset just saved by loadUsageData();
    // saving an older copy here would bring the cleared daily counts back.
    std::optional<UsageData> data = readRecord();
    if (!data)
        return;
    const QDateTime now = m_clock.now();
    const QDate today = now.toLocalTime().date();
    const QDate last = data->lastMonthlyReset.toLocalTime().date();
    // The year is compared too, since March of one year and March of the next share a month
    // number.
    if (today.month() != last.month() || today.year() != last.year()) {
        setMonthly({});
        data->monthlyInput = 0;
        data->monthlyOutput = 0;
        data->lastMonthlyReset = now;
        saveUsageData(*data);
    }
}

// The totals are updated first because the record is built from them. The two change signals
// therefore go out before the record is saved, and usageRecorded after it.
void TokenUsageTracker::trackUsage(qint64 inputTokens, qint64 outputTokens)
{
    setMonthly(m_monthly.plus(inputTokens, outputTokens));
    setDaily(m_daily.plus(inputTokens, outputTokens));

    const QDateTime now = m_clock.now();
    // Now is the fallback: a missing value, an invalid date or text that does not parse leaves it
    // in place.
    QDateTime monthlyDate = now;
    const QVariant lastReset = m_preferences.value(lastResetKey());
    if (lastReset.typeId() == QMetaType::QDateTime && lastReset.toDateTime().isValid())
        monthlyDate = lastReset.toDateTime();
    else if (lastReset.typeId() == QMetaType::QString) {
        // The JSON preferences file keeps a date as ISO 8601 text.
        const QDateTime parsed = QDateTime::fromString(lastReset.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            monthlyDate = parsed;
    }
    saveUsageData(UsageData{m_monthly.input, m_monthly.output, m_daily.input, m_daily.output, now, monthlyDate});
    Q_EMIT usageRecorded();
}

QString TokenUsageTracker::getFormattedMonthlyUsage() const
{
    return QLocale().toString(m_monthly.total()) + QStringLiteral(" tokens");
}

std::optional<TokenUsageTracker::ModelPrice> TokenUsageTracker::price(const QString &model)
{
    // Keyed by the identifiers the model picker offers, one per model family.
    if (model == QLatin1String("claude-3-haiku-20240307"))
        return ModelPrice{0.25, 1.25};
    if (model == QLatin1String("claude-3-5-sonnet-20241022"))
        return ModelPrice{3.0, 15.0};
    if (model == QLatin1String("claude-3-opus-20240229"))
        return ModelPrice{15.0, 75.0};
    return std::nullopt;
}

// At 3.0 and 15.0 per million, 2,000,000 input and 500,000 output tokens cost 6.00 + 7.50, shown
// as "$13.50".
QString TokenUsageTracker::getEstimatedCost(const QString &model) const
{
    const auto p = price(model);
    if (!p)
        return QStringLiteral("Unknown model");
    const double cost = p->input * (double(m_monthly.input) / 1000000.0) + p->output * (double(m_monthly.output) / 1000000.0);
    // asprintf formats independently of the locale: always a point as decimal separator.
    return QString::asprintf("$%.2f", cost);
}

void TokenUsageTracker::setMonthly(TokenUsage usage)
{
    if (assignIfChanged(m_monthly, usage))
        Q_EMIT monthlyUsageChanged(m_monthly);
}

void TokenUsageTracker::setDaily(TokenUsage usage)
{
    if (assignIfChanged(m_daily, usage))
        Q_EMIT dailyUsageChanged(m_daily);
}

#include "moc_TokenUsageTracker.cpp"
