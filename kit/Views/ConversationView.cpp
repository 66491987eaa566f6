/*
 * Builds a chat screen once and keeps it in step with its conversation. Added or cleared messages
 * change the bubble rows directly, while other changes, including typed text, lead to one refresh
 * that recomputes visibility, enabled state and labels from the presenter instead of tracking
 * differences. Input travels the other way: Return, Send, Cancel and Escape call into the
 * presenter, whose signals bring the result back. Scrolling is steered by a single flag, written
 * and read by the scroll bar's own signals.
 */
#include "ConversationView.h"

#include "MessageBubble.h"
#include "ProcessingIndicator.h"
#include "StreamingMessageBubble.h"

#include <ZeltoKit/Conversation.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The arrow is stored as a dynamic property and not shown yet: refresh() reads it back each time
// it composes the label's full text.
QLabel *footerLabel(const QString &arrow, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setProperty("arrow", arrow);
    return label;
}

} // namespace

ConversationView::ConversationView(Conversation &conversation, ConversationPresenter::SendOperation send,
                                   const QString &animationImageName, QWidget *parent)
    : QWidget(parent)
    , m_presenter(new ConversationPresenter(conversation, std::move(send), this))
    , m_imageName(animationImageName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("messageList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 12, 12, 12);
    contentLayout->setSpacing(12);
    // The messages get a nested layout of their own, so that rebuildMessages() can empty it
    // without touching the streaming bubble and the thinking row, which stay below the last
    // message.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(12);
    contentLayout->addLayout(m_rows);
    m_streaming = new StreamingMessageBubble(content);
    m_streaming->setObjectName(QStringLiteral("streaming"));
    // Hidden explicitly, since a child widget would otherwise appear together with its parent;
    // refresh() decides when it shows. The same goes for the thinking row.
    m_streaming->hide();
    contentLayout->addWidget(m_streaming);
    m_thinking = new ProcessingIndicator(m_imageName, content);
    m_thinking->setObjectName(QStringLiteral("processing"));
    m_thinking->hide();
    contentLayout->addWidget(m_thinking);
    // The stretch takes the spare height, so a short conversation sits at the top instead of being
    // spread over the area.
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // New rows make the range grow after layout; the list follows while it was at the bottom.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_stickToBottom)
            m_scroll->verticalScrollBar()->setValue(max);
    });
    // Scrolling up clears the flag and returning to the end sets it. With a maximum of 500, a
    // value of 480 gives false, so a growing range leaves the position alone; 500 gives true.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_stickToBottom = value >= m_scroll->verticalScrollBar()->maximum();
    });

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(12, 8, 12, 8);
    inputRow->setSpacing(12);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setPlaceholderText(QStringLiteral("Type a message..."));
    inputRow->addWidget(m_input, 1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setDefault(true);
    inputRow->addWidget(m_send);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    inputRow->addWidget(m_cancel);
    layout->addLayout(inputRow);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 0, 12, 8);
    m_inputTokens = footerLabel(QStringLiteral("\u2191"), this);
    m_inputTokens->setObjectName(QStringLiteral("inputTokens"));
    m_outputTokens = footerLabel(QStringLiteral("\u2193"), this);
    m_outputTokens->setObjectName(QStringLiteral("outputTokens"));
    footer->addWidget(m_inputTokens);
    footer->addStretch(1);
    footer->addWidget(m_outputTokens);
    layout->addLayout(footer);

    connect(m_input, &QLineEdit::returnPressed, this, &ConversationView::submit);
    connect(m_input, &QLineEdit::textChanged, this, &ConversationView::refresh);
    connect(m_send, &QPushButton::clicked, this, &ConversationView::submit);
    connect(m_cancel, &QPushButton::clicked, m_presenter, &ConversationPresenter::cancel);
    // The shortcut works while the focus is in this view or one of its children. With no send
    // running, cancel() returns at once, so Escape then does nothing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_presenter, &ConversationPresenter::cancel);

    connect(m_presenter, &ConversationPresenter::changed, this, &ConversationView::refresh);
    // The presenter leaves the processing state before it emits this, so refresh() has already
    // enabled the field again; a disabled field could not take the focus.
    connect(m_presenter, &ConversationPresenter::sendEnded, this, [this] { m_input->setFocus(); });
    connect(m_presenter, &ConversationPresenter::failed, this, [this](const QString &message) {
        // Not modal: the view stays usable behind it, and nothing waits on it.
        if (m_alert)
            m_alert->close();
        m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), message, QMessageBox::Ok, this);
        // Closing the box also deletes it, and m_alert is a QPointer, so it then reads null
        // instead of dangling.
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->open();
    });
    // The presenter connected to the conversation first, in the initializer list. On new streamed
    // text its refresh therefore fills the bubble before followBottom() runs.
    connect(&conversation, &Conversation::messageAdded, this, &ConversationView::appendMessage);
    connect(&conversation, &Conversation::messagesCleared, this, &ConversationView::rebuildMessages);
    connect(&conversation, &Conversation::streamingTextChanged, this, &ConversationView::followBottom);

    // The conversation may already hold messages, and messageAdded reports only later ones. The
    // refresh then sets the first state of buttons and counts.
    rebuildMessages();
    refresh();
}

void ConversationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_input->setFocus();
}

void ConversationView::submit()
{
    // The field is emptied only when the send was accepted; after a refusal the typed text stays.
    if (m_presenter->send(m_input->text()))
        m_input->clear();
}

void ConversationView::rebuildMessages()
{
    // takeAt() only detaches an item, and a layout item does not own its widget, so both are
    // deleted here. The loop ends when takeAt() returns null.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Message> &messages = m_presenter->conversation().messages();
    for (int i = 0; i < messages.size(); ++i)
        appendMessage(i);
}

void ConversationView::appendMessage(int index)
{
    // The index must be valid in the current list. It is, because messageAdded is emitted after
    // the append and the rebuild loop stays below the size.
    const Message &message = m_presenter->conversation().messages().at(index);
    m_rows->addWidget(new MessageBubble(message.role, message.content, m_rows->parentWidget()));
    followBottom();
}

void ConversationView::followBottom()
{
    // The maximum does not yet include a row that was just added, so setting the value alone would
    // stop short. The flag lets the rangeChanged handler finish the scroll once the layout has
    // run.
    m_stickToBottom = true;
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

void ConversationView::refresh()
{
    const Conversation &conversation = m_presenter->conversation();
    const bool processing = m_presenter->isProcessing();
    m_input->setEnabled(!processing);
    m_send->setVisible(!processing);
    // This depends on the typed text as well as on the presenter, which is why textChanged is
    // connected to this method too.
    m_send->setEnabled(m_presenter->canSend(m_input->text()));
    m_cancel->setVisible(processing);
    m_streaming->setVisible(m_presenter->showsStreamingBubble());
    // isVisibleTo() ignores whether the view itself is on screen, so the bubble's text is kept
    // current even before the view is shown.
    if (m_streaming->isVisibleTo(this))
        m_streaming->setText(conversation.streamingText());
    m_thinking->setVisible(m_presenter->showsThinking());
    // With 1200 input tokens this gives "↑ 1200 input".
    m_inputTokens->setText(m_inputTokens->property("arrow").toString() + u' ' + m_presenter->inputTokensText());
    m_outputTokens->setText(m_outputTokens->property("arrow").toString() + u' ' + m_presenter->outputTokensText());
}

#include "moc_ConversationView.cpp"
