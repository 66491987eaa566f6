/*
 * Builds one chat row in the constructor: a tinted symbol beside a caption and selectable text.
 * The role picks symbol, colour and caption; a derived bubble can change the text later through
 * the label kept in m_text.
 */
#include "MessageBubble.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The speaker's symbol: the theme's icon tinted in the speaker's colour, or a filled circle
// with an initial where the theme has none.
QPixmap speakerSymbol(bool user, int size)
{
    const QColor colour = user ? QColor(0x0a, 0x84, 0xff) : QColor(0xaf, 0x52, 0xde);
    const QIcon icon = QIcon::fromTheme(user ? QStringLiteral("avatar-default-symbolic")
                                             : QStringLiteral("computer-symbolic"));
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content. The tinting below relies on the alpha of what is already
    // there, so it has to start out transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        painter.drawPixmap(0, 0, icon.pixmap(size, size));
        // SourceIn paints the fill only as strongly as the pixels already drawn are opaque. The
        // icon's shape and soft edges stay, its own colours are replaced, and the empty area
        // remains transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    } else {
        painter.setBrush(colour);
        // Without a pen the circle has no outline; the letter needs one again, hence the white pen
        // after it.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(pixmap.rect());
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, user ? QStringLiteral("Y") : QStringLiteral("C"));
    }
    return pixmap;
}

} // namespace

MessageBubble::MessageBubble(const QString &role, const QString &content, QWidget *parent) : QWidget(parent)
{
    const bool user = role == QLatin1String("user");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);

    auto *symbol = new QLabel(this);
    symbol->setObjectName(user ? QStringLiteral("userSymbol") : QStringLiteral("assistantSymbol"));
    symbol->setPixmap(speakerSymbol(user, 22));
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *caption = new QLabel(user ? QStringLiteral("You") : QStringLiteral("Claude"), this);
    caption->setObjectName(QStringLiteral("caption"));
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);

    m_text = new QLabel(content, this);
    m_text->setObjectName(QStringLiteral("content"));
    // A QLabel guesses the format by default, so a message containing "<b>" could be rendered as
    // markup. Plain text shows it literally.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(m_text);
    row->addLayout(column, 1);
}

#include "moc_MessageBubble.cpp"
