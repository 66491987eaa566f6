/*
 * Stacks two small labels, filled once from the session at construction; the session is not kept,
 * so later changes to it do not show.
 */
#include "ClaudeSessionRowView.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

ClaudeSessionRowView::ClaudeSessionRowView(const ClaudeSession &session, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    auto *time = new QLabel(QLocale().toString(session.timestamp.time(), QLocale::ShortFormat));
    QFont caption = time->font();
    // Scaled from the label's own font, so the caption follows the application's font size: 10
    // points become 8.5.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    time->setFont(caption);
    QPalette dim = time->palette();
    QColor secondary = dim.color(QPalette::WindowText);
    // Fades the palette's own text colour, which keeps it fitting in light and dark themes.
    secondary.setAlphaF(0.6);
    dim.setColor(QPalette::WindowText, secondary);
    time->setPalette(dim);
    auto *files = new QLabel(filesChangedText(session));
    files->setTextFormat(Qt::PlainText);
    QFont caption2 = files->font();
    caption2.setPointSizeF(caption2.pointSizeF() * 0.8);
    files->setFont(caption2);
    layout->addWidget(time);
    layout->addWidget(files);
}

QString ClaudeSessionRowView::filesChangedText(const ClaudeSession &session)
{
    return QString::number(session.filesChanged.size()) + QStringLiteral(" files changed");
}

#include "moc_ClaudeSessionRowView.cpp"
