/*
 * Shows one message as a rounded card of fixed width with a status icon, wrapped text and a close
 * button. setContent() fills the card and fits its height, so the owner should place it after that
 * call. The close button just emits closeRequested(); hiding the card is left to the owner.
 */
#include "CompletionToast.h"

#include <Platform/VisibleText.h>

#include "ActivityGlyphs.h"
#include "Extensions/PlainToolTip.h"
#include "Views/Common/ElidedLabel.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

CompletionToast::CompletionToast(QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(16, 16);
    m_message = new ElidedLabel(maxLines, Qt::ElideRight, this);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_message->setFont(caption);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setIconSize(QSize(10, 10));
    updateCloseIcon();
    layout->addWidget(m_icon);
    layout->addWidget(m_message, 1);
    layout->addStretch(0);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    // With the width fixed, the wrapped message alone makes the height vary, which setContent()
    // settles.
    setFixedWidth(300);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);

    connect(m_close, &QToolButton::clicked, this, &CompletionToast::closeRequested);
}

void CompletionToast::setContent(const QIcon &icon, const QString &message)
{
    m_icon->setPixmap(icon.pixmap(16, 16));
    m_message->setFullText(VisibleText::of(message, VisibleText::Lines::kept));
    // The first pass gives the label its width, which decides how many lines it keeps; the
    // second fits the card's height to them.
    adjustSize();
    adjustSize();
    // What the card had to leave out is there on hover.
    const bool cut = QString(m_message->text()).replace(QLatin1Char('\n'), QLatin1Char(' '))
                     != QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    setToolTip(plainToolTip(cut ? message : QString()));
}

void CompletionToast::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateCloseIcon();
}

// The icon is a picture in a fixed colour, so it has to be drawn again when the palette changes.
void CompletionToast::updateCloseIcon()
{
    m_close->setIcon(ActivityGlyphs::icon(QStringLiteral("xmark"), palette().color(QPalette::PlaceholderText), 10));
}

// Returns the text as VisibleText::of() left it, which may differ from what setContent() was
// given.
QString CompletionToast::message() const { return m_message->fullText(); }

QString CompletionToast::shownMessage() const { return m_message->text(); }

// Paints the whole background itself; the widget is translucent, so the corners outside the 6 px
// rounding stay clear.
void CompletionToast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

#include "moc_CompletionToast.cpp"
