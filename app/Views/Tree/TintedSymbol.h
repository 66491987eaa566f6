#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

/// Draws `symbol` as a one-colour mark in `tint`, filling `rect`. Rows carry meaning in their
/// colour (modified, new, untracked, deleted), which a full-colour theme icon would hide.
/// Marks are cached by symbol, colour and pixel size: list views repaint every visible row on
/// each scroll step and hover move.
void drawTintedSymbol(QPainter *painter, const QRect &rect, const QString &symbol, const QColor &tint);
