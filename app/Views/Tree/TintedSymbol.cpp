/*
 * Paints an icon's shape in one flat colour, making each pixmap once and fetching it from Qt's
 * shared pixmap cache on later paints.
 */
#include "TintedSymbol.h"

#include "Services/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

void drawTintedSymbol(QPainter *painter, const QRect &rect, const QString &symbol, const QColor &tint)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Device pixels: a 16 by 16 rect at ratio 2 asks for 32 by 32.
    const QSize pixels = rect.size() * dpr;
    const QString key = QStringLiteral("zw-tinted-mark:%1:%2:%3x%4")
                            .arg(symbol, QString::number(tint.rgba(), 16))
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap mark;
    if (!QPixmapCache::find(key, &mark)) {
        mark = Icons::icon(symbol, tint, rect.width()).pixmap(pixels);
        if (mark.isNull())
            return;
        QPainter tinter(&mark);
        // SourceIn keeps the icon's alpha and replaces its colours, so the shape stays and its
        // shades go.
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(mark.rect(), tint);
        tinter.end();
        mark.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, mark);
    }
    painter->drawPixmap(rect.topLeft(), mark);
}
