/*
 * Translates the theme preference into a colour scheme and a scheme into a complete QPalette. The
 * two steps are separate because the first may give no scheme, in which case the caller has
 * nothing to pass to palette(). Both schemes fill the same set of named colours, and one sequence
 * of assignments maps these to palette roles, so a role added there applies to light and dark
 * alike.
 */
#include "AppTheme.h"

namespace AppTheme {

std::optional<ColorScheme> colorSchemeForTheme(const QString &theme)
{
    if (theme == QStringLiteral("light"))
        return ColorScheme::light;
    if (theme == QStringLiteral("dark"))
        return ColorScheme::dark;
    return std::nullopt;
}

QPalette palette(ColorScheme scheme)
{
    // The tables below are filled by position, so their entries must follow this order exactly. As
    // all members are QColor, swapping two would compile and merely show wrong colours.
    struct Colors {
        QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText, link,
            tooltipBase, tooltipText, placeholder, disabledText, light, mid, dark, shadow;
    };
    static const Colors lightColors{QColor(0xEF, 0xEF, 0xEF), QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0xFF, 0xFF),
                                    QColor(0xF5, 0xF5, 0xF7), QColor(0x1D, 0x1D, 0x1F), QColor(0xF6, 0xF6, 0xF6),
                                    QColor(0x1D, 0x1D, 0x1F), QColor(0x30, 0x7F, 0xE0), QColor(0xFF, 0xFF, 0xFF),
                                    QColor(0x1A, 0x6A, 0xD0), QColor(0xFF, 0xFF, 0xDC), QColor(0x1D, 0x1D, 0x1F),
                                    QColor(0x8A, 0x8A, 0x8E), QColor(0xA0, 0xA0, 0xA4), QColor(0xFF, 0xFF, 0xFF),
                                    QColor(0xC4, 0xC4, 0xC4), QColor(0x9F, 0x9F, 0x9F), QColor(0x76, 0x76, 0x76)};
    static const Colors darkColors{QColor(0x2B, 0x2B, 0x2E), QColor(0xE8, 0xE8, 0xEA), QColor(0x1E, 0x1E, 0x20),
                                   QColor(0x26, 0x26, 0x29), QColor(0xE8, 0xE8, 0xEA), QColor(0x3A, 0x3A, 0x3D),
                                   QColor(0xE8, 0xE8, 0xEA), QColor(0x2F, 0x6F, 0xC8), QColor(0xFF, 0xFF, 0xFF),
                                   QColor(0x6C, 0xB0, 0xFF), QColor(0x3A, 0x3A, 0x3D), QColor(0xE8, 0xE8, 0xEA),
                                   QColor(0x8E, 0x8E, 0x93), QColor(0x6E, 0x6E, 0x73), QColor(0x4A, 0x4A, 0x4D),
                                   QColor(0x33, 0x33, 0x36), QColor(0x1A, 0x1A, 0x1C), QColor(0x0A, 0x0A, 0x0A)};
    // Refers to one of the two static tables, which are built on the first call and reused
    // afterwards.
    const Colors &c = scheme == ColorScheme::dark ? darkColors : lightColors;

    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.buttonText);
    // The same white in both schemes, so it has no entry in the tables.
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Link, c.link);
    // Derived from the link colour: a factor of 120 divides its brightness by 1.2, so the light
    // scheme's strongest channel falls from 208 to about 173.
    p.setColor(QPalette::LinkVisited, c.link.darker(120));
    p.setColor(QPalette::ToolTipBase, c.tooltipBase);
    p.setColor(QPalette::ToolTipText, c.tooltipText);
    p.setColor(QPalette::PlaceholderText, c.placeholder);
    p.setColor(QPalette::Light, c.light);
    // Derived as well, a little below Light: the light scheme's white (255) becomes a grey of
    // about 232.
    p.setColor(QPalette::Midlight, c.light.darker(110));
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Dark, c.dark);
    p.setColor(QPalette::Shadow, c.shadow);
    // setColor() without a group sets the role in all groups, so these Disabled overrides have to
    // come after the assignments above; placed earlier, they would be overwritten with the normal
    // text colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    // A selection in a disabled widget turns grey instead of keeping the accent colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.mid);
    return p;
}

} // namespace AppTheme
