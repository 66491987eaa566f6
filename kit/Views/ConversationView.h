#pragma once

#include <ZeltoKit/ConversationPresenter.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ProcessingIndicator;
class StreamingMessageBubble;

/// A ready-made chat screen for a conversation: its messages, the reply being streamed, a
/// thinking row while a send waits, an input row with Send or Cancel, and the token counts.
/// It sends nothing itself: the host's send operation does, usually by streaming into the
/// conversation, whose changes the view follows.
class ConversationView : public QWidget {
    Q_OBJECT
public:
    /// `animationImageName` names a resource image for the thinking row (none: a busy bar).
    ConversationView(Conversation &conversation, ConversationPresenter::SendOperation send,
                     const QString &animationImageName = QString(), QWidget *parent = nullptr);

    ConversationPresenter &presenter() const { return *m_presenter; }
    /// The alert of the last failed send while it is open.
    QMessageBox *errorAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();
    void rebuildMessages();
    void appendMessage(int index);
    void refresh();
    void followBottom();

    ConversationPresenter *m_presenter;
    QString m_imageName;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    StreamingMessageBubble *m_streaming;
    ProcessingIndicator *m_thinking = nullptr;
    QLineEdit *m_input;
    QPushButton *m_send;
    QPushButton *m_cancel;
    QLabel *m_inputTokens;
    QLabel *m_outputTokens;
    QPointer<QMessageBox> m_alert;
    bool m_stickToBottom = true;
};
