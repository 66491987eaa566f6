#include <Http/JsonText.h>

#include <QByteArray>
#include <gtest/gtest.h>

TEST(JsonText, FindsTheFirstSpecialByteWhereverItFallsInAWord)
{
    // Every special byte at every position of a text that spans several eight-byte words,
    // among bytes that look alike to a careless check: high bytes of UTF-8, 0x20, DEL.
    const QByteArray filler = "a \x7f\xc3\xa9z\xe2\x82\xac!#";
    QByteArray base;
    while (base.size() < 27)
        base += filler;
    base.truncate(27);
    ASSERT_EQ(JsonText::findSpecial(base), base.size());
    for (const char special : {'"', '\\', '\0', '\n', '\x1f', '\x01'}) {
        for (qsizetype at = 0; at < base.size(); ++at) {
            SCOPED_TRACE(testing::Message() << int(special) << " at " << at);
            QByteArray text = base;
            text[at] = special;
            EXPECT_EQ(JsonText::findSpecial(text), at);
            EXPECT_EQ(JsonText::findSpecial(text, at + 1), text.size());
            if (at > 0) {
                EXPECT_EQ(JsonText::findSpecial(text, at - 1), at);
            }
        }
    }
}
