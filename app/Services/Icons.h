#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

/// How a symbol name (dotted, e.g. "arrow.clockwise", "c.square.fill") is shown on Linux:
/// a freedesktop icon-theme name with a more generic fallback, and what to draw when the
/// theme has neither.
struct SymbolIcon {
    enum class Shape { page, square, circle, glyph };

    QString themeName;    ///< icon-theme name; empty when the symbol is always drawn
    QString fallbackName; ///< a more generic theme name; may be empty
    QString glyph;        ///< short text drawn in the shape ("C", "{}", "1"); may be empty
    Shape shape = Shape::page;
    bool filled = false;  ///< the symbol's ".fill" form

    bool operator==(const SymbolIcon &other) const = default;
};

/// Symbol names to theme icons. Pure lookups plus one drawing function.
class Icons {
public:
    /// How `symbol` is shown. Letter and digit symbols ("c.square", "1.circle.fill") are always
    /// drawn so their letter stays visible; an unknown symbol falls back to its shorter forms
    /// ("arrow.up.circle.fill" -> "arrow.up.circle" -> "arrow.up") and finally to a plain page.
    static SymbolIcon lookup(const QString &symbol);

    /// The theme icon of `symbol`, else its fallback, else a drawing of its glyph and shape in
    /// `tint` (the palette's text colour when invalid). Needs a GUI application.
    static QIcon icon(const QString &symbol, const QColor &tint = {}, int size = 16);
};
