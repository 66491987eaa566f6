/*
 * Draws a fixed set of named symbols as filled vector paths in one colour, and wraps such drawings
 * into icons. paint() picks the shape by name and builds it from points given as fractions of a
 * centred square, so the same figures serve each size. Lines are first turned into outlines by
 * strokeOf(), which lets them be joined to a shape or cut out of it. icon() runs paint() through
 * paintedIcon(), which can also take a drawing function from elsewhere.
 */
#include "ActivityGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ActivityGlyphs {

namespace {

// `mark` fills in the path to remove from the disc. The mark is a real hole, so whatever lies
// behind the icon shows through it and no second colour is needed.
void circleWithMark(QPainter &p, const QRectF &r, const QColor &color, const std::function<void(QPainterPath &)> &mark)
{
    QPainterPath disc;
    disc.addEllipse(r);
    QPainterPath cut;
    mark(cut);
    p.fillPath(disc.subtracted(cut), color);
}

// Returns the area a round-capped pen of this width would cover. A bare line has no area, so it
// could not be subtracted, united or filled as a line.
QPainterPath strokeOf(const QPainterPath &line, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

} // namespace

void paint(QPainter &p, const QRectF &rect, const QString &symbol, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(rect.width(), rect.height());
    // Centres a square of the shorter side: a 20 x 12 rectangle gives a 12 x 12 square starting 4
    // from the left.
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    auto at = [&](qreal fx, qreal fy) { return QPointF(r.left() + fx * s, r.top() + fy * s); };
    // The line width follows the size but stops shrinking at 1.2, to stay visible: a side of 16
    // gives 1.92, and 10 or less gives 1.2.
    const qreal line = qMax(1.2, s * 0.12);

    if (symbol == QLatin1String("checkmark.circle.fill")) {
        circleWithMark(p, r, color, [&](QPainterPath &cut) {
            QPainterPath tick(at(0.28, 0.52));
            tick.lineTo(at(0.44, 0.68));
            tick.lineTo(at(0.72, 0.36));
            cut = strokeOf(tick, line);
        });
    } else if (symbol == QLatin1String("xmark.circle.fill")) {
        circleWithMark(p, r, color, [&](QPainterPath &cut) {
            QPainterPath x(at(0.34, 0.34));
            x.lineTo(at(0.66, 0.66));
            x.moveTo(at(0.66, 0.34));
            x.lineTo(at(0.34, 0.66));
            cut = strokeOf(x, line);
        });
    } else if (symbol == QLatin1String("info.circle.fill")) {
        circleWithMark(p, r, color, [&](QPainterPath &cut) {
            QPainterPath i(at(0.5, 0.46));
            i.lineTo(at(0.5, 0.72));
            cut = strokeOf(i, line);
            // Dot and stem stay apart from a side of 10 up: the dot ends at 0.3 + 0.084 = 0.384 of
            // the side, and the stem's round cap starts at 0.46 - 0.06 = 0.40.
            cut.addEllipse(at(0.5, 0.3), line * 0.7, line * 0.7);
        });
    } else if (symbol == QLatin1String("info.circle")) {
        QPainterPath ring;
        // Half of a stroke lies outside its path, so the ring is drawn inset to keep its outer
        // edge within the square.
        ring.addEllipse(r.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        QPainterPath i(at(0.5, 0.46));
        i.lineTo(at(0.5, 0.72));
        QPainterPath shape = strokeOf(ring, line * 0.8).united(strokeOf(i, line));
        shape.addEllipse(at(0.5, 0.3), line * 0.7, line * 0.7);
        p.fillPath(shape, color);
    } else if (symbol == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath triangle(at(0.5, 0.06));
        triangle.lineTo(at(0.96, 0.9));
        triangle.lineTo(at(0.04, 0.9));
        triangle.closeSubpath();
        QPainterPath mark(at(0.5, 0.36));
        mark.lineTo(at(0.5, 0.6));
        QPainterPath cut = strokeOf(mark, line);
        cut.addEllipse(at(0.5, 0.75), line * 0.7, line * 0.7);
        // Uniting the triangle with its own round-joined stroke rounds the corners. The mark is
        // cut last, or the stroke could fill part of it again.
        p.fillPath(strokeOf(triangle, line * 0.6).united(triangle).subtracted(cut), color);
    } else if (symbol == QLatin1String("xmark")) {
        QPainterPath x(at(0.25, 0.25));
        x.lineTo(at(0.75, 0.75));
        x.moveTo(at(0.75, 0.25));
        x.lineTo(at(0.25, 0.75));
        p.fillPath(strokeOf(x, line), color);
    } else if (symbol == QLatin1String("arrow.triangle.branch")) {
        QPainterPath branch(at(0.5, 0.95));
        branch.lineTo(at(0.5, 0.55));
        branch.lineTo(at(0.22, 0.25));
        // Goes back to the fork so that the right arm starts there and not at the tip of the left
        // one.
        branch.moveTo(at(0.5, 0.55));
        branch.lineTo(at(0.78, 0.25));
        QPainterPath shape = strokeOf(branch, line);
        for (const QPointF &tip : {at(0.22, 0.25), at(0.78, 0.25)}) {
            QPainterPath head;
            head.addEllipse(tip, line * 1.3, line * 1.3);
            shape = shape.united(head);
        }
        p.fillPath(shape, color);
    } else if (symbol == QLatin1String("brain")) {
        QPainterPath lobes;
        lobes.addEllipse(QRectF(at(0.08, 0.18), at(0.56, 0.82)));
        lobes.addEllipse(QRectF(at(0.44, 0.18), at(0.92, 0.82)));
        QPainterPath folds(at(0.5, 0.22));
        folds.lineTo(at(0.5, 0.8));
        folds.moveTo(at(0.26, 0.42));
        folds.cubicTo(at(0.34, 0.36), at(0.38, 0.5), at(0.3, 0.6));
        folds.moveTo(at(0.74, 0.42));
        folds.cubicTo(at(0.66, 0.36), at(0.62, 0.5), at(0.7, 0.6));
        // The two ellipses overlap between 0.44 and 0.56 of the width. The default odd-even rule
        // would leave that strip empty; winding fill keeps it solid, and simplified() then merges
        // both into one outline before the folds are cut.
        lobes.setFillRule(Qt::WindingFill);
        p.fillPath(lobes.simplified().subtracted(strokeOf(folds, line * 0.7)), color);
    } else if (symbol == QLatin1String("network")) {
        QPainterPath globe;
        const QRectF inner = r.adjusted(line / 2, line / 2, -line / 2, -line / 2);
        globe.addEllipse(inner);
        globe.addEllipse(QRectF(at(0.3, 0.06), at(0.7, 0.94)));
        globe.moveTo(at(0.06, 0.5));
        globe.lineTo(at(0.94, 0.5));
        // The circle, the inner ellipse and the middle line are stroked, not filled, so the globe
        // stays a wire figure.
        p.fillPath(strokeOf(globe, line * 0.7), color);
    } else {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), s / 4, s / 4);
    }
    p.restore();
}

QIcon icon(const QString &symbol, const QColor &color, int size)
{
    return paintedIcon(size, [&](QPainter &painter, const QRectF &rect) { paint(painter, rect, symbol, color); });
}

QIcon paintedIcon(int size, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QIcon result;
    // For size 12 this makes pixmaps of 12 x 12 and 24 x 24 pixels. Because the ratio is set
    // before the painter starts, `draw` works in a 12 x 12 square both times.
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, so it is cleared before drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter, QRectF(0, 0, size, size));
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace ActivityGlyphs
