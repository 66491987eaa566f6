#include "CheckboxToggleStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

void CheckboxToggleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool partial = option->state & State_NoChange;
    const bool on = (option->state & State_On) || partial;
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = box.width() / 5.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (on) {
        const QColor accent = option->palette.color(QPalette::Highlight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(box, radius, radius);
        QPainterPath tick;
        if (partial) {
            // Some but not all: a bar instead of the tick.
            tick.moveTo(box.left() + box.width() * 0.26, box.center().y());
            tick.lineTo(box.right() - box.width() * 0.26, box.center().y());
        } else {
            tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
        }
        painter->setPen(QPen(option->palette.color(QPalette::HighlightedText), box.width() / 7.0, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        QColor secondary = option->palette.color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        painter->setPen(QPen(secondary, 1.3));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, radius, radius);
    }
    painter->restore();
}

int CheckboxToggleStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
        return 16;
    if (metric == PM_CheckBoxLabelSpacing)
        return 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
