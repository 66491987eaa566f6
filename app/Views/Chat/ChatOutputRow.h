#pragma once

#include "ViewModels/Chat/ChatWindowModel.h"

#include <QWidget>

class QLabel;

/// One row of the chat: the row kind's symbol, the text in a monospaced font coloured by kind,
/// and the time of day at the right (none for the reply still being streamed).
class ChatOutputRow : public QWidget {
public:
    ChatOutputRow(const ChatWindowModel::RowStyle &style, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setTime(const QString &time);
    QString text() const;
    QLabel *textLabel() const { return m_text; }

    /// The colour of `tone` in `palette`.
    static QColor toneColor(ChatWindowModel::Tone tone, const QPalette &palette);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    ChatWindowModel::RowStyle m_style;
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_time;
};
