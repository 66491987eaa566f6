/*
 * Paints a gear of overlaid colours, as a widget or as a QIcon. Both ways end in paintGear, which
 * takes its outlines from gearPath and its tints from gearColor and scales everything to the
 * rectangle it is given.
 */
#include "MulticoloredGearIcon.h"

#include "Views/Activity/ActivityGlyphs.h"
#include "Extensions/ColorAdaptive.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

MulticoloredGearIcon::MulticoloredGearIcon(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MulticoloredGearIcon::gearColor(int index)
{
    static const char *const palette[] = {"#FF6B6B", "#4ECDC4", "#45B7D1", "#96CEB4",
                                          "#FECA57", "#F368E0", "#48DBFB", "#0ABDE3"};
    return colorFromHex(QLatin1String(palette[index % 8]));
}

QPainterPath MulticoloredGearIcon::gearPath(const QRectF &rect)
{
    // Six teeth, so the eight copies turned by 45 degrees fan out instead of overlapping.
    const qreal side = qMin(rect.width(), rect.height());
    const QPointF c = rect.center();
    const qreal outer = side * 0.5;
    const qreal inner = side * 0.36;
    const int teeth = 6;
    QPainterPath path;
    for (int i = 0; i < teeth * 4; ++i) {
        // The 24 points lie 15 degrees apart, starting at the top. Four make a tooth, two on the
        // outer radius and two on the inner, so the second tooth starts with point 4 at -30
        // degrees.
        const qreal angle = (i / qreal(teeth * 4)) * 2 * M_PI - M_PI / 2;
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF p(c.x() + radius * qCos(angle), c.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, side * 0.14, side * 0.14);
    return path.subtracted(hole);
}

QSize MulticoloredGearIcon::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

QIcon MulticoloredGearIcon::icon(int pixels) { return ActivityGlyphs::paintedIcon(pixels, &paintGear); }

void MulticoloredGearIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A size of 24 in a widget of 20 by 30 gives a side of 20, drawn 5 down from the top.
    const qreal side = qMin<qreal>(m_size, qMin(width(), height()));
    paintGear(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

void MulticoloredGearIcon::paintGear(QPainter &painter, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    for (int i = 0; i < 8; ++i) {
        painter.save();
        // Moving the origin to the centre and back makes the gear turn in place. The inner save
        // and restore keep the turns from adding up, and keep opacity and blending away from the
        // top gear.
        painter.translate(c);
        painter.rotate(i * 45.0);
        painter.translate(-c);
        painter.setOpacity(0.8);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillPath(gearPath(rect), gearColor(i));
        painter.restore();
    }
    const qreal small = rect.width() * 0.6;
    const QRectF top(c.x() - small / 2, c.y() - small / 2, small, small);
    QLinearGradient gradient(top.topLeft(), top.bottomRight());
    const char *const stops[] = {"#FF6B6B", "#4ECDC4", "#45B7D1", "#96CEB4", "#FECA57"};
    // Five stops spread evenly, at 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < 5; ++i)
        gradient.setColorAt(i / 4.0, colorFromHex(QLatin1String(stops[i])));
    painter.fillPath(gearPath(top), gradient);
    painter.restore();
}

#include "moc_MulticoloredGearIcon.cpp"
