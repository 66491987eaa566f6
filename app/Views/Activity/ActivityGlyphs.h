#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

/// The small symbols of the activity indicator, drawn as vector shapes so they
/// take any tint and look the same with or without an icon theme.
namespace ActivityGlyphs {

/// Draws `symbol` ("checkmark.circle.fill", "xmark.circle.fill", "info.circle.fill",
/// "exclamationmark.triangle.fill", "info.circle", "xmark", "arrow.triangle.branch",
/// "brain", "network") into `rect` in `color`. Unknown names draw a dot.
void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color);

/// The same as an icon of `size` pixels (for buttons and labels).
QIcon icon(const QString &symbol, const QColor &color, int size = 16);

/// An icon of `size` pixels, at normal and double density, drawn by `paint` into its square.
QIcon paintedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint);

} // namespace ActivityGlyphs
