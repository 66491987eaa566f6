#include <Http/KeyRedaction.h>

#include <gtest/gtest.h>

TEST(KeyRedaction, ReplacesEveryEchoOfTheKey)
{
    struct Case {
        const char *name;
        QString text;
        QString key;
        QString redacted;
    };
    const Case cases[] = {
        {"echoed in a JSON error body", QStringLiteral(R"({"error":{"message":"invalid x-api-key: sk-ant-123"}})"),
         QStringLiteral("sk-ant-123"), QStringLiteral(R"({"error":{"message":"invalid x-api-key: [redacted]"}})")},
        {"twice, and inside a longer word", QStringLiteral("k=sk-12345;sk-12345x"), QStringLiteral("sk-12345"),
         QStringLiteral("k=[redacted];[redacted]x")},
        {"not there", QStringLiteral("Overloaded"), QStringLiteral("sk-12345"), QStringLiteral("Overloaded")},
        {"an empty key changes nothing", QStringLiteral("Overloaded"), QString(), QStringLiteral("Overloaded")},
        {"a placeholder key too short to be one does not garble the text", QStringLiteral("Network error"),
         QStringLiteral("k"), QStringLiteral("Network error")},
        {"case matters: a different string is not the key", QStringLiteral("SK-12345"), QStringLiteral("sk-12345"),
         QStringLiteral("SK-12345")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyRedaction::redact(c.text, c.key), c.redacted);
    }
}
