/*
 * Shows a number beside a small circle that holds a plus or a minus, both in one colour picked by
 * the kind. setCount() changes the number and the visibility, while restyle() redraws the circle
 * and recolours the number from the current palette. The two are independent: a new count needs no
 * redraw, and a palette change leaves the count alone. scopeCaption() builds a separate label that
 * its caller places and fills.
 */
#include "DiffCountLabel.h"

#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Drawn rather than taken from the icon theme: theme icons for "add" and "remove" ignore the
// tint, and the count's colour is what tells the two apart.
QPixmap filledCircle(DiffCountLabel::Kind kind, const QColor &color, int size, qreal dpr)
{
    // The pixmap is sized in device pixels but painted in logical ones: size 14 at a ratio of 2
    // gives 28 by 28 pixels, and the coordinates below still run from 0 to 14.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    // The sign is cut out of the circle, so it shows whatever lies behind.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The stroke grows with the circle but stays at least 1.5 wide: size 14 gives 2, while size 10
    // would give about 1.43 and gets 1.5. Its colour has no effect, since the Clear mode erases
    // whatever the pen covers.
    painter.setPen(QPen(Qt::black, std::max(1.5, size / 7.0), Qt::SolidLine, Qt::RoundCap));
    const qreal c = size / 2.0;
    const qreal arm = size * 0.25;
    painter.drawLine(QPointF(c - arm, c), QPointF(c + arm, c));
    if (kind == DiffCountLabel::Kind::added)
        painter.drawLine(QPointF(c, c - arm), QPointF(c, c + arm));
    return pixmap;
}

} // namespace

DiffCountLabel::DiffCountLabel(Kind kind, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_symbol(new QLabel(this)), m_number(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_symbol);
    layout->addWidget(m_number);
    QFont caption = m_number->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_number->setFont(caption);
    // Must follow setFont(), because restyle() takes the circle's size from the number's font
    // height.
    restyle();
    setCount(0);
}

void DiffCountLabel::setCount(int count)
{
    m_count = count;
    m_number->setText(text());
    // Zero and negative counts both hide the widget.
    setVisible(count > 0);
}

QString DiffCountLabel::text() const
{
    return QString::number(m_count);
}

QLabel *DiffCountLabel::scopeCaption(QWidget *parent)
{
    auto *caption = new QLabel(parent);
    caption->setObjectName(QStringLiteral("diffCountsScope"));
    caption->setTextFormat(Qt::PlainText);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setToolTip(QStringLiteral("The diff is too large to show whole: these counts are of the lines shown. "
                                       "The notice above the lines gives the size of the whole change."));
    caption->hide();
    return caption;
}

void DiffCountLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // No loop arises here: restyle() sets the palette of the child label, not of this widget.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void DiffCountLabel::restyle()
{
    const bool dark = isDarkAppearance(palette());
    const QColor color = namedColorValue(m_kind == Kind::added ? NamedColor::green : NamedColor::red, dark);
    // Slightly smaller than the text line: a font height of 16 gives a circle of 14.
    const int size = m_number->fontMetrics().height() - 2;
    m_symbol->setPixmap(filledCircle(m_kind, color, size, devicePixelRatioF()));
    QPalette numberPalette = m_number->palette();
    numberPalette.setColor(QPalette::WindowText, color);
    m_number->setPalette(numberPalette);
}

#include "moc_DiffCountLabel.cpp"
