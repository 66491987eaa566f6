#pragma once

#include <QString>
#include <QWidget>

class QLabel;

/// One message of a conversation: the speaker's symbol and name above the selectable text.
/// Role "user" is shown as "You" in blue; any other role as "Claude" in purple.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    MessageBubble(const QString &role, const QString &content, QWidget *parent = nullptr);

protected:
    /// The text line, for bubbles that add to it.
    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text;
};
