#pragma once

#include "MessageBubble.h"

#include <QTimer>

/// The reply being streamed: an assistant bubble whose text ends in a blinking block cursor.
class StreamingMessageBubble : public MessageBubble {
    Q_OBJECT
public:
    explicit StreamingMessageBubble(QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_streamed; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();

    QString m_streamed;
    bool m_cursorVisible = true;
    QTimer m_blink;
};
