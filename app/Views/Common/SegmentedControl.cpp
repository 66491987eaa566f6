/*
 * Draws a row of exclusive toggle buttons by hand and reports the one the user picks. The button
 * group holds the choice, with each segment's position as its id, so the index passed in, looked
 * up and emitted is the same number. A user's change and one made through setCheckedIndex() both
 * arrive as a toggle; m_showing tells them apart. The control paints the outline and the ground,
 * and each segment paints itself over them, clipped to that outline.
 */
#include "SegmentedControl.h"

#include <QButtonGroup>
#include <QFontMetrics>

#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// Shared by the control's outline and its segments, which take 1 off it for their clip and 2 for
// the focus ring, as those lie further in.
constexpr qreal kRadius = 5;

} // namespace

SegmentedControl::SegmentedControl(const QString &name, const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setAccessibleName(name);
    auto *layout = new QHBoxLayout(this);
    // The outline is drawn in this margin, around the segments.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new SegmentButton(this);
        button->setText(titles.at(i));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setAttribute(Qt::WA_Hover);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    // Toggled, not clicked: a screen reader's Toggle checks a segment without a click.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change toggles two segments, the old one off and the new one on; only the second is
        // reported, so one choice gives one signal.
        if (on && !m_showing)
            Q_EMIT segmentClicked(id);
    });
}

QToolButton *SegmentedControl::segment(int index) const
{
    return qobject_cast<QToolButton *>(m_group->button(index));
}

int SegmentedControl::count() const { return int(m_group->buttons().size()); }

void SegmentedControl::setCheckedIndex(int index)
{
    // An index without a segment finds no button and leaves the choice as it was.
    if (QAbstractButton *button = m_group->button(index)) {
        m_showing = true;
        button->setChecked(true);
        m_showing = false;
    }
}

int SegmentedControl::checkedIndex() const { return m_group->checkedId(); }

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(SegmentButton::fillColor(palette(), false, false));
    // Half a pixel in, the 1-pixel pen covers whole pixels and is not cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

QColor SegmentButton::fillColor(const QPalette &palette, bool checked, bool hovered)
{
    // The active group's accent, so the chosen segment keeps its colour while the window is
    // inactive.
    if (checked)
        return palette.color(QPalette::Active, QPalette::Highlight);
    QColor fill = palette.color(QPalette::Button);
    // Hover has to show on light and dark themes: a fill of lightness 60 is made lighter, one of
    // 240 darker.
    return hovered ? fill.lightness() < 128 ? fill.lighter(125) : fill.darker(106) : fill;
}

QColor SegmentButton::textColor(const QPalette &palette, bool checked, bool enabled)
{
    if (!enabled)
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    return checked ? palette.color(QPalette::Active, QPalette::HighlightedText) : palette.color(QPalette::ButtonText);
}

QSize SegmentButton::sizeHint() const
{
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // The wider of both weights, so checking a segment does not change its hint: 60 and 64 pixels
    // give 64 + 20 = 84.
    const int width = std::max(fontMetrics().horizontalAdvance(text()), QFontMetrics(bold).horizontalAdvance(text()));
    return {width + 20, QToolButton::sizeHint().height()};
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clipped to the control's rounded outline, so the end segments share its corners.
    if (QWidget *control = parentWidget()) {
        QPainterPath outline;
        // The outline is in the control's coordinates; subtracting the segment's position brings
        // it into the segment's own, so for a segment at x = 51 it starts at -50.
        const QRectF inner = QRectF(control->rect()).adjusted(1, 1, -1, -1).translated(-QPointF(pos()));
        outline.addRoundedRect(inner, kRadius - 1, kRadius - 1);
        painter.setClipPath(outline);
    }
    const bool checked = isChecked();
    painter.fillRect(rect(), fillColor(palette(), checked, underMouse() && isEnabled()));
    if (!checked && parentWidget() && x() > parentWidget()->contentsMargins().left()) {
        // A hairline between two unchosen segments.
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawLine(QPointF(0.5, 4), QPointF(0.5, height() - 4));
    }
    painter.setPen(textColor(palette(), checked, isEnabled()));
    QFont f = font();
    if (checked)
        f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8));
    // The segment that has the keyboard says so, in a colour that reads on its fill too.
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Active, checked ? QPalette::HighlightedText : QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    }
}

#include "moc_SegmentedControl.cpp"
