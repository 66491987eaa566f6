#include "ChatHelpDialog.h"

#include "Services/Icons.h"
#include "ViewModels/Chat/ChatHelpContent.h"
#include "Views/Common/Dividers.h"
#include "Views/Common/SheetLabels.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

QFont monospaced(const QWidget *context)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(context->font().pointSizeF() * 0.9);
    return font;
}

// A label on the controls' background colour that shows `text` exactly as written.
QLabel *terminalText(const QString &text, QWidget *parent, int inset, int radius)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(monospaced(parent));
    label->setContentsMargins(inset, inset / 2, inset, inset / 2);
    label->setAttribute(Qt::WA_StyledBackground);
    label->setStyleSheet(QStringLiteral("QLabel { background: palette(alternate-base); border-radius: %1px; }").arg(radius));
    return label;
}

// One command line in a box that hugs it, with its description below.
QWidget *commandExample(const ChatHelpContent::CommandExample &example, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(terminalText(example.command, widget, 8, 4), 0, Qt::AlignLeft);
    column->addWidget(SheetLabels::secondary(example.description, widget, 0.8, false));
    return widget;
}

// A block of terminal lines across the whole width.
QWidget *codeBlock(const QString &code, QWidget *parent)
{
    QLabel *label = terminalText(code, parent, 12, 8);
    label->setContentsMargins(12, 12, 12, 12);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

ChatHelpDialog::ChatHelpDialog(QWidget *parent, UrlOpener openUrl) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zelto CLI Help"));
    setFixedSize(600, 700);
    if (!openUrl)
        openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("terminal"), palette().color(QPalette::Highlight), 40).pixmap(40, 40));
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(ChatHelpContent::title(), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(SheetLabels::secondary(ChatHelpContent::subtitle(), this, 0.95, false));
    header->addWidget(icon);
    header->addLayout(titles);
    header->addStretch(1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *sections = new QVBoxLayout(page);
    sections->setSpacing(16);
    bool first = true;
    for (const ChatHelpContent::Section &section : ChatHelpContent::sections()) {
        if (!std::exchange(first, false))
            sections->addWidget(horizontalDivider(page));
        sections->addWidget(SheetLabels::headline(section.heading, page));
        if (!section.caption.isEmpty()) {
            auto *caption = new QLabel(section.caption, page);
            caption->setWordWrap(true);
            QFont small = caption->font();
            small.setPointSizeF(small.pointSizeF() * 0.9);
            caption->setFont(small);
            sections->addWidget(caption);
        }
        if (!section.codeBlock.isEmpty())
            sections->addWidget(codeBlock(section.codeBlock, page));
        if (!section.examples.isEmpty()) {
            auto *examples = new QVBoxLayout;
            examples->setSpacing(8);
            for (const ChatHelpContent::CommandExample &example : section.examples)
                examples->addWidget(commandExample(example, page));
            sections->addLayout(examples);
        }
    }
    sections->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    m_documentation = new QPushButton(QStringLiteral("Documentation"), this);
    m_documentation->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);
    footer->addWidget(m_documentation);
    footer->addStretch(1);
    footer->addWidget(m_close);
    layout->addLayout(footer);

    connect(m_documentation, &QPushButton::clicked, this, [openUrl] { openUrl(ChatHelpContent::documentationUrl()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void ChatHelpDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
