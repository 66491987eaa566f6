#pragma once

#include <QColor>
#include <QPalette>

/// The colour of a row's second line (a folder, a count): the text colour, faded.
inline QColor secondaryTextColor(const QPalette &palette)
{
    QColor c = palette.color(QPalette::Text);
    c.setAlphaF(0.55);
    return c;
}
