/*
 * Checks conversion between colours and hex text, and colours that depend on a light or dark
 * appearance. A table drives parsing: outer characters that are neither letter nor digit are
 * dropped, the remaining length (3, 6 or 8) picks the layout, and other lengths give a fallback.
 * Writing is then checked partly by feeding parsed colours back, so those checks rely on both
 * directions.
 */
#include <Extensions/ColorAdaptive.h>

#include <QPalette>
#include <gtest/gtest.h>

TEST(ColorFromHex, ReadsTheLayoutChosenByTheTrimmedLength)
{
    struct Row {
        const char *text;
        int r, g, b, a;
    };
    // "#abc" doubles its digits: a becomes aa, 170. "80FF0000" takes 80 as alpha, 128. "#12-34-56"
    // keeps its inner dashes, so it counts as eight characters; the number read is 0x12, which
    // lands in blue and leaves alpha 0.
    const Row rows[] = {
        {"#FF6B6B", 255, 107, 107, 255},
        {"  #ff0000  ", 255, 0, 0, 255},
        {"#abc", 170, 187, 204, 255},
        {"FF0000FF", 0, 0, 255, 255},       // alpha first
        {"80FF0000", 255, 0, 0, 128},
        {"GGGGGG", 0, 0, 0, 255},           // six characters, no digit: number 0
        {"0x1234", 0, 0x12, 0x34, 255},     // "0x" is read as a prefix
        {"12ZZ34", 0, 0, 0x12, 255},        // reading stops at the first non-digit
        {"#12-34-56", 0, 0, 0x12, 0},       // eight characters, but only "12" is read
        {"12345", 1, 1, 0, 1},              // any other length: the fallback
        {"", 1, 1, 0, 1},
        {"#", 1, 1, 0, 1},
        {"é12", 0, 0, 0, 255},              // a letter is alphanumeric and stays; counted as one character
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Decoding as UTF-8 makes "é" one character, so "é12" has length 3 rather than 4.
        const QColor c = colorFromHex(QString::fromUtf8(row.text));
        EXPECT_EQ(c.red(), row.r);
        EXPECT_EQ(c.green(), row.g);
        EXPECT_EQ(c.blue(), row.b);
        EXPECT_EQ(c.alpha(), row.a);
    }
}

TEST(ColorToHex, WritesUpperCaseRgbWithoutAlphaRoundingHalvesUp)
{
    EXPECT_EQ(colorToHex(colorFromHex("#FF6B6B")), "#FF6B6B");
    EXPECT_EQ(colorToHex(colorFromHex("#ff6b6b")), "#FF6B6B");
    EXPECT_EQ(colorToHex(QColor::fromRgbF(1, 0, 0, 0.5)), "#FF0000");
    // 0.5 of 255 is 127.5, which is written as 128, hex 80.
    EXPECT_EQ(colorToHex(QColor::fromRgbF(0.5f, 0, 1)), "#8000FF");
    EXPECT_EQ(colorToHex(QColor::fromHsv(120, 255, 255)), "#00FF00");
    // An invalid colour gives no text at all, rather than the hex of black.
    EXPECT_EQ(colorToHex(QColor()), std::nullopt);
}

TEST(AdaptiveColor, FollowsTheAppearance)
{
    EXPECT_EQ(adaptiveColor(AdaptiveColor::untrackedFile, false), QColor::fromRgbF(0.8f, 0, 0));
    EXPECT_EQ(adaptiveColor(AdaptiveColor::untrackedFile, true), QColor::fromRgbF(1.0f, 0.3f, 0.3f));
    EXPECT_EQ(adaptiveColor(AdaptiveColor::addedFile, true), QColor::fromRgbF(1.0f, 0.8f, 0.2f));
    // The tolerance is needed because QColor keeps 16-bit channels: 0.15 × 65535 = 9830.25 is
    // stored as 9830 and doesn't read back exactly.
    EXPECT_NEAR(adaptiveColor(AdaptiveColor::diffAddedBackground, false).alphaF(), 0.2, 0.001);
    EXPECT_NEAR(adaptiveColor(AdaptiveColor::diffRemovedBackground, true).alphaF(), 0.15, 0.001);

    // Both roles are set so that neither comes from the default palette.
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette highContrastDark;
    highContrastDark.setColor(QPalette::Window, Qt::black);
    highContrastDark.setColor(QPalette::WindowText, Qt::white);
    EXPECT_FALSE(isDarkAppearance(light));
    EXPECT_TRUE(isDarkAppearance(highContrastDark));
}
