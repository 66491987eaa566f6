/*
 * Draws a five-letter word as filled vector outlines, with no font involved. One table gives each
 * letter its width and two gradient colours; letterFrames turns it into rectangles scaled by the
 * height, and both the size hint and the painting start from those. paintEvent pairs frames and
 * table entries by index, so the two must keep the same order and length.
 */
#include "ZeltoLogoView.h"

#include "Extensions/ColorAdaptive.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

struct Letter {
    QChar letter;
    qreal widthFactor;
    const char *from;
    const char *to;
};

// Table order is drawing order; a new character here also needs its own case in letterPath, or its
// frame stays blank.
constexpr Letter kLogoLetters[] = {
    {u'z', 0.8, "#FF6B6B", "#FF5252"}, {u'e', 0.7, "#4ECDC4", "#44A9A0"}, {u'l', 0.7, "#45B7D1", "#3A9FBF"},
    {u't', 0.7, "#96CEB4", "#7FB99F"}, {u'o', 0.3, "#DDA0DD", "#BA8CBA"},
};

// Lower-case letters sit on a shared x-height; l and t rise above it.
constexpr qreal kXTop = 0.36;
// Both are fractions of the frame's height, measured from the top.
constexpr qreal kBase = 0.96;

} // namespace

ZeltoLogoView::ZeltoLogoView(qreal height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QList<QRectF> ZeltoLogoView::letterFrames() const
{
    QList<QRectF> frames;
    qreal x = 0;
    for (const Letter &letter : kLogoLetters) {
        const qreal width = letter.widthFactor * m_height;
        frames << QRectF(x, 0, width, m_height);
        // At height 100 the frames start at 0, 85, 160, 235 and 310, and the last ends at 340.
        x += width + 0.05 * m_height;
    }
    return frames;
}

QSize ZeltoLogoView::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off at the right or bottom edge.
    return QSize(qCeil(letterFrames().constLast().right()), qCeil(m_height));
}

QPainterPath ZeltoLogoView::letterPath(QChar letter, const QRectF &r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    auto pt = [&](qreal fx, qreal fy) { return QPointF(r.left() + fx * w, r.top() + fy * h); };
    auto box = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(pt(x1, y1), pt(x2, y2)); };
    // Taken from the height alone, so corners are equally round in wide and narrow letters.
    const qreal radius = 0.04 * h;
    QPainterPath path;
    switch (letter.unicode()) {
    case u'z': {
        path.addRoundedRect(box(0.12, kXTop, 0.9, kXTop + 0.12), radius, radius);
        path.addRoundedRect(box(0.1, kBase - 0.12, 0.9, kBase), radius, radius);
        // The diagonal starts and ends 0.02 inside the two bars, which are 0.12 thick, so the
        // union leaves no seam. Merely adding it to the path would leave the overlaps unfilled
        // under the default odd-even rule.
        QPainterPath diagonal(pt(0.72, kXTop + 0.1));
        diagonal.lineTo(pt(0.9, kXTop + 0.1));
        diagonal.lineTo(pt(0.28, kBase - 0.1));
        diagonal.lineTo(pt(0.1, kBase - 0.1));
        diagonal.closeSubpath();
        path = path.united(diagonal);
        break;
    }
    case u'e': {
        QPainterPath ring;
        ring.addEllipse(box(0.08, kXTop, 0.92, kBase));
        QPainterPath hole;
        hole.addEllipse(box(0.24, kXTop + 0.12, 0.76, kBase - 0.12));
        path = ring.subtracted(hole);
        // The opening on the lower right, then the bar across the middle.
        QPainterPath mouth(pt(0.55, (kXTop + kBase) / 2 + 0.04));
        mouth.lineTo(pt(1.0, (kXTop + kBase) / 2 + 0.04));
        mouth.lineTo(pt(1.0, kBase - 0.16));
        mouth.cubicTo(pt(0.85, kBase - 0.2), pt(0.7, kBase - 0.26), pt(0.55, (kXTop + kBase) / 2 + 0.04));
        mouth.closeSubpath();
        path = path.subtracted(mouth);
        QPainterPath bar;
        bar.addRoundedRect(box(0.12, (kXTop + kBase) / 2 - 0.05, 0.9, (kXTop + kBase) / 2 + 0.04), radius, radius);
        path = path.united(bar);
        break;
    }
    case u'l': {
        QPainterPath stem;
        stem.addRoundedRect(box(0.36, 0.04, 0.56, kBase - 0.1), radius, radius);
        // The foot begins 0.04 above the stem's end to overlap it, then curves down to the
        // baseline and out to the right.
        QPainterPath foot(pt(0.36, kBase - 0.14));
        foot.cubicTo(pt(0.36, kBase), pt(0.5, kBase), pt(0.72, kBase));
        foot.lineTo(pt(0.72, kBase - 0.1));
        foot.cubicTo(pt(0.6, kBase - 0.1), pt(0.56, kBase - 0.1), pt(0.56, kBase - 0.2));
        foot.closeSubpath();
        path = stem.united(foot);
        break;
    }
    case u't': {
        QPainterPath stem;
        stem.addRoundedRect(box(0.38, 0.14, 0.58, kBase - 0.1), radius, radius);
        QPainterPath cross;
        cross.addRoundedRect(box(0.14, kXTop, 0.84, kXTop + 0.1), radius, radius);
        QPainterPath foot(pt(0.38, kBase - 0.14));
        foot.cubicTo(pt(0.38, kBase), pt(0.52, kBase), pt(0.8, kBase));
        foot.lineTo(pt(0.8, kBase - 0.1));
        foot.cubicTo(pt(0.64, kBase - 0.1), pt(0.58, kBase - 0.1), pt(0.58, kBase - 0.2));
        foot.closeSubpath();
        path = stem.united(cross).united(foot);
        break;
    }
    case u'o': {
        QPainterPath ring;
        ring.addEllipse(box(0.0, kXTop, 1.0, kBase));
        QPainterPath hole;
        // In a frame 30 wide and 100 high the sides come out 9 thick and the top and bottom 12.
        hole.addEllipse(box(0.3, kXTop + 0.12, 0.7, kBase - 0.12));
        path = ring.subtracted(hole);
        break;
    }
    default: break;
    }
    return path;
}

void ZeltoLogoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the logo when the widget is given a size other than its hint; the frames themselves
    // start at the origin.
    painter.translate((width() - sizeHint().width()) / 2.0, (height() - m_height) / 2.0);
    const QList<QRectF> frames = letterFrames();
    for (int i = 0; i < frames.size(); ++i) {
        const QRectF &frame = frames.at(i);
        // Each letter gets its own gradient across its whole frame, not just its outline, so a
        // short letter does not begin at the pure first colour.
        QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
        gradient.setColorAt(0, colorFromHex(QLatin1String(kLogoLetters[i].from)));
        gradient.setColorAt(1, colorFromHex(QLatin1String(kLogoLetters[i].to)));
        painter.fillPath(letterPath(kLogoLetters[i].letter, frame), gradient);
    }
}

#include "moc_ZeltoLogoView.cpp"
