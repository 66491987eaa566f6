#include "CheckboxToggleStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

CheckboxToggleStyle *CheckboxToggleStyle::forApplication()
{
    return new CheckboxToggleStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void CheckboxToggleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && (option->state & State_HasFocus)) {
        // Fusion draws a faint ring, and only once a key has moved the focus in the window: a
        // sheet that opens on a button must show plainly where Space lands from the start.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // On a selected row, whose fill is the accent, the ring takes the selected text's colour.
        const bool onAccent = option->state & State_Selected;
        painter->setPen(QPen(option->palette.color(onAccent ? QPalette::HighlightedText : QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
        painter->restore();
        return;
    }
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

void CheckboxToggleStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion marks a focused button only as it marks the default one, so in a dialog the two
    // look alike: the ring says which has the keyboard.
    if (element == CE_PushButton && (option->state & State_HasFocus)) {
        QStyleOptionFocusRect ring;
        ring.QStyleOption::operator=(*option);
        ring.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
        drawPrimitive(PE_FrameFocusRect, &ring, painter, widget);
    }
}

int CheckboxToggleStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
        return 16;
    if (metric == PM_CheckBoxLabelSpacing)
        return 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

#include "moc_CheckboxToggleStyle.cpp"
