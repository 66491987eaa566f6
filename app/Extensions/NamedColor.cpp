/*
 * Turns a NamedColor into its name or its RGB value through two separate switches that share no
 * state. Neither switch has a default, so an enumerator added to the enum needs a case in both, or
 * it ends at the empty result after the switch.
 */
#include "NamedColor.h"

QString namedColorName(NamedColor color)
{
    switch (color) {
    case NamedColor::blue: return QStringLiteral("blue");
    case NamedColor::green: return QStringLiteral("green");
    case NamedColor::red: return QStringLiteral("red");
    case NamedColor::orange: return QStringLiteral("orange");
    case NamedColor::yellow: return QStringLiteral("yellow");
    case NamedColor::purple: return QStringLiteral("purple");
    case NamedColor::gray: return QStringLiteral("gray");
    case NamedColor::cyan: return QStringLiteral("cyan");
    case NamedColor::pink: return QStringLiteral("pink");
    case NamedColor::indigo: return QStringLiteral("indigo");
    case NamedColor::brown: return QStringLiteral("brown");
    }
    // Reached only by a value outside the cases above, such as an integer cast to the enum; the
    // caller gets a null string.
    return {};
}

QColor namedColorValue(NamedColor color, bool dark)
{
    // Dark values are a little lighter so small glyphs keep their contrast on dark rows.
    switch (color) {
    // The three-argument constructor sets alpha to 255, which keeps each value here opaque.
    case NamedColor::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case NamedColor::green: return dark ? QColor(48, 209, 88) : QColor(40, 180, 70);
    case NamedColor::red: return dark ? QColor(255, 69, 58) : QColor(230, 45, 35);
    case NamedColor::orange: return dark ? QColor(255, 159, 10) : QColor(245, 140, 0);
    case NamedColor::yellow: return dark ? QColor(255, 214, 10) : QColor(215, 170, 0);
    case NamedColor::purple: return dark ? QColor(191, 90, 242) : QColor(165, 75, 215);
    case NamedColor::gray: return dark ? QColor(152, 152, 157) : QColor(132, 132, 137);
    case NamedColor::cyan: return dark ? QColor(100, 210, 255) : QColor(40, 170, 210);
    case NamedColor::pink: return dark ? QColor(255, 55, 95) : QColor(235, 45, 85);
    case NamedColor::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case NamedColor::brown: return dark ? QColor(172, 142, 104) : QColor(162, 132, 94);
    }
    // A default QColor is invalid, so isValid() tells it from a real black.
    return {};
}
