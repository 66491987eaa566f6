/*
 * Covers a dialog with a half-transparent sheet and a turning arc while work runs. The owner fills
 * in the text and the Cancel choice, then setActive() shows the cover and starts the timer whose
 * ticks turn the arc. The cover is in no layout of the parent, so it copies the parent's size
 * itself, through an event filter. The parent must not be null.
 */
#include "BusyOverlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kSpinner = 36;
} // namespace

BusyOverlay::BusyOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("busyOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch(1);
    // Reserves room for the spinner, which is painted and not a widget: 36 + 20 = 56 pixels above
    // the message, just what paintEvent() counts back.
    layout->addSpacing(kSpinner + 20);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("busyMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setObjectName(QStringLiteral("busyDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
    layout->addWidget(m_message);
    layout->addWidget(m_detail);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("busyCancel"));
    m_cancel->setAutoDefault(false);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelRequested);
    layout->addWidget(m_cancel, 0, Qt::AlignCenter);
    layout->addStretch(1);
    parent->installEventFilter(this);
    hide();
}

void BusyOverlay::setMessage(const QString &message, const QString &detail)
{
    m_message->setText(message);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void BusyOverlay::setCancellable(bool cancellable)
{
    // isVisibleTo() tells whether Cancel would show along with the cover, so the test also holds
    // while the cover itself is hidden.
    if (cancellable == m_cancel->isVisibleTo(this))
        return;
    // Read before the change, since a button that is hidden loses the focus.
    const bool hadFocus = m_cancel->hasFocus();
    m_cancel->setVisible(cancellable);
    // The controls under the cover take no click: the keyboard stays on the one that works.
    if (cancellable && isVisible())
        m_cancel->setFocus(Qt::OtherFocusReason);
    else if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void BusyOverlay::setActive(bool active)
{
    if (active == isVisible())
        return;
    if (active) {
        setGeometry(parentWidget()->rect());
        // Widgets the dialog made after this cover are stacked above it until it is raised.
        raise();
        show();
        if (m_cancel->isVisibleTo(this))
            m_cancel->setFocus(Qt::OtherFocusReason);
        m_timer = startTimer(80);
    } else {
        hide();
        killTimer(m_timer);
        m_timer = 0;
    }
}

bool BusyOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
    p.setRenderHint(QPainter::Antialiasing);
    const QRect spinner(width() / 2 - kSpinner / 2, m_message->geometry().top() - kSpinner - 20, kSpinner, kSpinner);
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    p.drawEllipse(spinner);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, counter-clockwise when positive: m_angle 30
    // starts the arc at -480, so a growing angle turns it clockwise.
    p.drawArc(spinner, -m_angle * 16, 90 * 16);
}

void BusyOverlay::timerEvent(QTimerEvent *)
{
    // With a tick every 80 ms, 12 steps of 30 degrees make a full turn in 960 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

#include "moc_BusyOverlay.cpp"
