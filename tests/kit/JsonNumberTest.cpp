#include <Platform/JsonNumber.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The value as a parsed document holds it, so the test sees what a reply or a file gives.
QJsonValue parsed(const char *number)
{
    return QJsonDocument::fromJson(QByteArray(R"({"n":)") + number + "}").object().value(QLatin1String("n"));
}

} // namespace

TEST(JsonNumber, ReadsWholeNumbersAndRefusesEverythingElse)
{
    struct Case {
        const char *json;
        std::optional<qint64> whole;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"3.0", 3},
        {"1e3", 1000},
        {"9007199254740993", 9007199254740993LL}, // past 2^53: kept exactly, not rounded
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"2.5", std::nullopt},
        {"9223372036854775808", std::nullopt}, // 2^63
        {"8.88889e119", std::nullopt},
        {"-1e300", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(jsonWholeNumber(parsed(c.json)), c.whole);
    }
    // Values a document cannot spell but a program can build.
    for (const double odd : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(jsonWholeNumber(QJsonValue(odd)), std::nullopt);
}

TEST(JsonNumber, CountsAreNeverNegative)
{
    EXPECT_EQ(jsonCount(parsed("12")), 12);
    EXPECT_EQ(jsonCount(parsed("0")), 0);
    EXPECT_EQ(jsonCount(parsed("-1")), std::nullopt);
    EXPECT_EQ(jsonCount(parsed("1e40")), std::nullopt);
}
