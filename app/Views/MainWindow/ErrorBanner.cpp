#include "ErrorBanner.h"

#include <Platform/VisibleText.h>
#include "Views/Common/Announcer.h"

#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "Services/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

ErrorBanner::ErrorBanner(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("errorBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    // git's reason is worth copying into a search or a terminal.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("dismissErrorButton"));
    m_dismiss->setText(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Hide this message"));
    m_dismiss->setAutoRaise(true);
    connect(m_dismiss, &QToolButton::clicked, this, &ErrorBanner::dismissRequested);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_dismiss, 0, Qt::AlignTop);
    setVisible(false);
    updateIcon();
}

void ErrorBanner::updateIcon()
{
    const QColor red = namedColorValue(NamedColor::red, isDarkAppearance(palette()));
    m_icon->setPixmap(Icons::icon(QStringLiteral("exclamationmark.triangle.fill"), red, 16).pixmap(16, 16));
}

void ErrorBanner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void ErrorBanner::setMessage(const QString &given)
{
    // A failure quotes names and git's own words: shown with their controls visible, never obeyed.
    const QString message = VisibleText::of(given, VisibleText::Lines::kept);
    // A new failure is said, not only drawn: the banner changes no focus, so a reader would miss it.
    const bool news = !message.isEmpty() && (message != m_text->text() || isHidden());
    if (message != m_text->text())
        m_text->setText(message);
    setVisible(!message.isEmpty());
    if (news)
        Announcer::announce(this, message);
}

QString ErrorBanner::message() const { return isHidden() ? QString() : m_text->text(); }

void ErrorBanner::paintEvent(QPaintEvent *)
{
    // Resolved at every paint, so the strip follows a theme change.
    const QColor red = namedColorValue(NamedColor::red, isDarkAppearance(palette()));
    QPainter painter(this);
    QColor fill = red;
    fill.setAlphaF(0.14);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), fill);
    painter.setPen(red);
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

#include "moc_ErrorBanner.cpp"
