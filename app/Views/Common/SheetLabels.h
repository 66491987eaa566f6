#pragma once

class QGroupBox;
class QLabel;
class QString;
class QWidget;

/// The two label styles every sheet uses, so they read the same from sheet to sheet.
namespace SheetLabels {

/// A bold section title.
QLabel *headline(const QString &text, QWidget *parent);

/// Smaller, placeholder-coloured explanatory text.
QLabel *secondary(const QString &text, QWidget *parent, double scale = 0.85, bool wrap = true);

/// Centred text of a placeholder page (nothing open, a file deleted), `scale` times the normal
/// size. Secondary text takes a palette role rather than a colour fixed at creation, so it stays
/// legible when the theme changes while the window is open.
QLabel *centered(const QString &text, double scale, bool secondary, bool bold = false, QWidget *parent = nullptr);

/// A titled group of settings over a vertical layout; `spacing` below 0 keeps the style's.
QGroupBox *section(const QString &title, QWidget *parent, int spacing = -1);

} // namespace SheetLabels
