/*
 * Turns hex text into colours and back, and picks the light or dark variant of the file and diff
 * colours. Parsing trims the text, reads it as one number and lets the character count decide how
 * the bits split into channels. The adaptive lookups take an explicit dark flag; the overload
 * without one reads the palette at each call, so a stored result does not follow a later change.
 */
#include "ColorAdaptive.h"

#include "NamedColor.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

bool isAlphanumeric(char32_t ucs)
{
    return QChar::isLetterOrNumber(ucs) || QChar::isMark(ucs);
}

// Works on code points, so a character made of two UTF-16 units is tested whole. "#FF8800;"
// becomes "FF8800", while a sign in the middle stays.
QString trimmedToAlphanumerics(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codePoints.size();
    while (begin < end && !isAlphanumeric(codePoints[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(codePoints[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + begin), end - begin);
}

// User-perceived characters: the layout is chosen by what the user typed, not by UTF-16 units.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads like a text scanner's hex integer: optional "0x", then the longest run of hex digits.
quint64 scanHex(const QString &text)
{
    qsizetype i = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigitValue(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            break;
        // Another shift would push bits out of the 64, so the result stays at the maximum. Sixteen
        // digits still fit.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor colorFromHex(const QString &text)
{
    const QString trimmed = trimmedToAlphanumerics(text);
    const quint64 number = scanHex(trimmed);
    quint64 a = 1, r = 1, g = 1, b = 0;
    switch (characterCount(trimmed)) {
    // Each digit is four bits, and 17 spreads 0..15 over 0..255: "F80" gives 15 * 17 = 255, 8 * 17
    // = 136 and 0.
    case 3:
        a = 255;
        r = ((number >> 8) & 0xF) * 17;
        g = ((number >> 4) & 0xF) * 17;
        b = (number & 0xF) * 17;
        break;
    case 6:
        a = 255;
        r = (number >> 16) & 0xFF;
        g = (number >> 8) & 0xFF;
        b = number & 0xFF;
        break;
    // Alpha comes first: "80FF0000" is red with alpha 128.
    case 8:
        a = (number >> 24) & 0xFF;
        r = (number >> 16) & 0xFF;
        g = (number >> 8) & 0xFF;
        b = number & 0xFF;
        break;
    // Other lengths, empty text included, keep the starting values, which form a valid QColor with
    // alpha 1 of 255.
    default:
        break;
    }
    return QColor(int(r), int(g), int(b), int(a));
}

std::optional<QString> colorToHex(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    // Rounds to the nearest step, so 0.8 becomes 204 and prints as CC. Alpha is not written.
    auto channel = [](float component) { return long(std::lround(component * 255.0f)); };
    return QString::asprintf("#%02lX%02lX%02lX", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

QColor adaptiveColor(const QColor &light, const QColor &dark, bool darkAppearance)
{
    return darkAppearance ? dark : light;
}

QColor adaptiveColor(AdaptiveColor color, bool darkAppearance)
{
    switch (color) {
    case AdaptiveColor::untrackedFile:
        return adaptiveColor(QColor::fromRgbF(0.8f, 0, 0), QColor::fromRgbF(1.0f, 0.3f, 0.3f), darkAppearance);
    case AdaptiveColor::modifiedFile:
        return adaptiveColor(namedColorValue(NamedColor::orange, false), QColor::fromRgbF(1.0f, 0.7f, 0.2f),
                             darkAppearance);
    case AdaptiveColor::addedFile:
        return adaptiveColor(QColor::fromRgbF(0.8f, 0.6f, 0), QColor::fromRgbF(1.0f, 0.8f, 0.2f), darkAppearance);
    case AdaptiveColor::diffAddedBackground:
        return withAlpha(namedColorValue(NamedColor::green, darkAppearance), darkAppearance ? 0.15 : 0.2);
    case AdaptiveColor::diffRemovedBackground:
        return withAlpha(namedColorValue(NamedColor::red, darkAppearance), darkAppearance ? 0.15 : 0.2);
    }
    return {};
}

QColor adaptiveColor(AdaptiveColor color)
{
    return adaptiveColor(color, isDarkAppearance());
}

bool isDarkAppearance(const QPalette &palette)
{
    // Dark means that the text is lighter than the window behind it; equal lightness counts as
    // light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

bool isDarkAppearance()
{
    // Without a GUI application there is no palette to ask, so the answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return isDarkAppearance(QGuiApplication::palette());
}
