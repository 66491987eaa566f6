#pragma once

#include <QColor>
#include <QString>

/// The standard named colours that icons and file states are tinted with.
/// Each name has a light-appearance and a dark-appearance value.
enum class NamedColor { blue, green, red, orange, yellow, purple, gray, cyan, pink, indigo, brown };

/// The lower-case name of `color` ("blue", "gray", ...).
QString namedColorName(NamedColor color);

/// The value of `color` for the light (`dark` false) or dark appearance; always opaque.
QColor namedColorValue(NamedColor color, bool dark);
