#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

/// Reads a colour from hexadecimal text; never fails.
/// Non-alphanumeric characters are trimmed from both ends ("#", spaces). The trimmed text is
/// read as a hexadecimal number (optional "0x", then hex digits up to the first other character;
/// 0 when it starts with none), and its length in characters picks the layout:
/// 8 = AARRGGBB (alpha first), 6 = RRGGBB, 3 = RGB (each digit doubled).
/// Any other length gives the fallback red 1, green 1, blue 0, alpha 1 on the 0-255 scale.
QColor colorFromHex(const QString &text);

/// "#" and six upper-case hex digits (red, green, blue; alpha is not written), each component
/// times 255 rounded half away from zero. Empty for an invalid colour.
std::optional<QString> colorToHex(const QColor &color);

/// The colours that follow the light or dark appearance.
enum class AdaptiveColor { untrackedFile, modifiedFile, addedFile, diffAddedBackground, diffRemovedBackground };

/// `light` or `dark`, as the appearance asks.
QColor adaptiveColor(const QColor &light, const QColor &dark, bool darkAppearance);

/// The value of `color` for the light (`darkAppearance` false) or dark appearance.
QColor adaptiveColor(AdaptiveColor color, bool darkAppearance);

/// The value of `color` for the application's current appearance. Resolve it each time it is
/// drawn, so a theme change takes effect at once.
QColor adaptiveColor(AdaptiveColor color);

/// Whether `palette` is a dark appearance (its window background darker than its text),
/// which covers dark and high-contrast dark themes alike.
bool isDarkAppearance(const QPalette &palette);

/// Whether the application's current palette is dark (false without a GUI application).
bool isDarkAppearance();
