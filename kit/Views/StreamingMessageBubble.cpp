#include "StreamingMessageBubble.h"

#include "FixedRichText.h"

#include <QLabel>

StreamingMessageBubble::StreamingMessageBubble(QWidget *parent) : MessageBubble(QStringLiteral("assistant"), QString(), parent)
{
    // The model's text is escaped in render(); only the cursor after it is markup.
    FixedRichText::mark(textLabel());
    m_blink.setInterval(500);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorVisible = !m_cursorVisible;
        render();
    });
}

void StreamingMessageBubble::setText(const QString &text)
{
    m_streamed = text;
    render();
}

void StreamingMessageBubble::showEvent(QShowEvent *event)
{
    MessageBubble::showEvent(event);
    m_cursorVisible = true;
    m_blink.start();
    render();
}

void StreamingMessageBubble::hideEvent(QHideEvent *event)
{
    // A hidden bubble has nothing to blink for.
    m_blink.stop();
    MessageBubble::hideEvent(event);
}

void StreamingMessageBubble::render()
{
    // The reply is the model's text, shown as text: escaped, with its line breaks kept.
    QString html = m_streamed.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    html = QStringLiteral("<span style=\"white-space: pre-wrap\">") + html + QStringLiteral("</span>");
    if (m_cursorVisible)
        html += QStringLiteral("<span style=\"color: rgba(175, 82, 222, 0.6)\">\u258B</span>");
    textLabel()->setText(html);
}

#include "moc_StreamingMessageBubble.cpp"
