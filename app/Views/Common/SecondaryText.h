#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

/// The colour of a row's second line (a folder, a count): the text colour, faded.
inline QColor secondaryTextColor(const QPalette &palette)
{
    QColor c = palette.color(QPalette::Text);
    c.setAlphaF(0.55);
    return c;
}

/// The font of a caption or a row's second line: the base font, a little smaller.
inline QFont captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}
