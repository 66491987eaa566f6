#pragma once

#include <QPalette>
#include <QString>
#include <optional>

/// The appearance the preference "theme" asks for.
enum class ColorScheme { light, dark };

namespace AppTheme {

/// "light" and "dark" (exact, case counts) give that scheme; anything else follows the desktop.
std::optional<ColorScheme> colorSchemeForTheme(const QString &theme);

/// The full palette of one scheme, for the Fusion style (every group and role set).
QPalette palette(ColorScheme scheme);

} // namespace AppTheme
