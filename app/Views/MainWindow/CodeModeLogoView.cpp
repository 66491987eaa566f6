/*
 * Paints a four-letter word as filled glyph outlines, each with its own diagonal gradient;
 * measuring and painting share one font and one letter gap, so the hinted size fits what is drawn.
 */
#include "CodeModeLogoView.h"

#include "Extensions/ColorAdaptive.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr std::pair<char16_t, std::pair<const char *, const char *>> kLetters[] = {
    {u'C', {"#FF6B6B", "#FF5252"}},
    {u'o', {"#4ECDC4", "#44A9A0"}},
    {u'd', {"#45B7D1", "#3A9FBF"}},
    {u'e', {"#96CEB4", "#7FB99F"}},
};
} // namespace

CodeModeLogoView::CodeModeLogoView(qreal height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont CodeModeLogoView::letterFont() const
{
    QFont f = font();
    // QFont rejects pixel sizes of zero or less, so a height of 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(m_height)));
    f.setBold(true);
    return f;
}

QSize CodeModeLogoView::sizeHint() const
{
    const QFontMetricsF metrics(letterFont());
    qreal width = 0;
    for (const auto &[letter, colors] : kLetters)
        width += metrics.horizontalAdvance(QChar(letter));
    // Four letters leave three gaps: at height 20 they add 3 pixels. Adding a letter to kLetters
    // means raising the 3.
    width += 3 * 0.05 * m_height;
    return QSize(qCeil(width), qCeil(metrics.height()));
}

void CodeModeLogoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = letterFont();
    const QFontMetricsF metrics(font);
    qreal x = (width() - sizeHint().width()) / 2.0;
    // addText places text by its baseline, hence the ascent below the top of the centred line.
    const qreal baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
    for (const auto &[letter, colors] : kLetters) {
        const qreal advance = metrics.horizontalAdvance(QChar(letter));
        QPainterPath glyph;
        glyph.addText(QPointF(x, baseline), font, QString(QChar(letter)));
        const QRectF bounds = glyph.boundingRect();
        // Spanning the glyph's own bounds gives every letter, narrow or wide, its full colour
        // range.
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        gradient.setColorAt(0, colorFromHex(QLatin1String(colors.first)));
        gradient.setColorAt(1, colorFromHex(QLatin1String(colors.second)));
        painter.fillPath(glyph, gradient);
        x += advance + 0.05 * m_height;
    }
}

#include "moc_CodeModeLogoView.cpp"
