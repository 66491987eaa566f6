#include "ChatOutputRow.h"

#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "Services/Icons.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

ChatOutputRow::ChatOutputRow(const ChatWindowModel::RowStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_time(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_icon->setFixedWidth(20);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (style.selectable)
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_time->hide();
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_time, 0, Qt::AlignTop);
    applyStyle();
}

void ChatOutputRow::setText(const QString &text)
{
    m_text->setText(text);
    // Who speaks is a symbol and a colour on screen; a screen reader says it.
    m_text->setAccessibleName(m_style.speaker.isEmpty() ? text : m_style.speaker + QStringLiteral(": ") + text);
}

QString ChatOutputRow::text() const
{
    return m_text->text();
}

void ChatOutputRow::setTime(const QString &time)
{
    m_time->setText(time);
    m_time->setVisible(!time.isEmpty());
}

QColor ChatOutputRow::toneColor(ChatWindowModel::Tone tone, const QPalette &palette)
{
    const bool dark = isDarkAppearance(palette);
    switch (tone) {
    case ChatWindowModel::Tone::primary: return palette.color(QPalette::WindowText);
    case ChatWindowModel::Tone::secondary: return palette.color(QPalette::PlaceholderText);
    case ChatWindowModel::Tone::blue: return namedColorValue(NamedColor::blue, dark);
    case ChatWindowModel::Tone::purple: return namedColorValue(NamedColor::purple, dark);
    case ChatWindowModel::Tone::red: return namedColorValue(NamedColor::red, dark);
    case ChatWindowModel::Tone::orange: return namedColorValue(NamedColor::orange, dark);
    }
    return palette.color(QPalette::WindowText);
}

void ChatOutputRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
}

void ChatOutputRow::applyStyle()
{
    const QPalette pal = palette();
    const int iconSize = qMax(12, fontMetrics().height() - 2);
    m_icon->setPixmap(Icons::icon(m_style.symbol, toneColor(m_style.iconTone, pal), iconSize).pixmap(iconSize, iconSize));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    if (m_style.emphasised)
        mono.setWeight(QFont::Medium);
    m_text->setFont(mono);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, toneColor(m_style.textTone, pal));
    m_text->setPalette(textPalette);

    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.8);
    m_time->setFont(small);
    QPalette timePalette = m_time->palette();
    timePalette.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    m_time->setPalette(timePalette);
}
