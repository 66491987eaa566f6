#pragma once

#include "ViewModels/Chat/ChatWindowModel.h"

#include <QList>
#include <QWidget>

class ChatOutputRow;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

/// The chat window of the command-line tool: a header with Start Chat / Stop, help and settings;
/// the rows the tool's output became, with the reply being streamed below them; an input line
/// whose text goes to the tool. All decisions live in ChatWindowModel; this widget binds to it.
/// Closing the window (deleting the widget) stops its tool.
class ChatWindow : public QWidget {
    Q_OBJECT
public:
    /// A window on `model`, which it takes over; questions go through `prompter` (not owned; it
    /// must outlive the window).
    ChatWindow(ChatWindowModel *model, Prompter &prompter, QWidget *parent = nullptr);

    ChatWindowModel &model() { return *m_model; }
    QPushButton *startStopButton() const { return m_startStop; }
    QToolButton *helpButton() const { return m_help; }
    QToolButton *settingsButton() const { return m_settings; }
    QLineEdit *inputField() const { return m_input; }
    QPushButton *sendButton() const { return m_send; }
    QLabel *keyProblemLabel() const { return m_keyProblem; }
    /// The row widgets of the tool's rows, in order (the streaming row is not among them).
    const QList<ChatOutputRow *> &rowViews() const { return m_rows; }
    /// The reply being streamed; hidden between replies.
    ChatOutputRow *streamRow() const { return m_stream; }

    void openSettings();
    void openHelp();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void sendInput();
    void resetRows();
    void addRow(int index);
    void showStream();
    void showError();
    void scrollToEnd();

    Prompter &m_prompter;
    ChatWindowModel *m_model;
    QPushButton *m_startStop;
    QToolButton *m_help;
    QToolButton *m_settings;
    QLabel *m_keyProblem;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QList<ChatOutputRow *> m_rows;
    ChatOutputRow *m_stream;
    QLineEdit *m_input;
    QPushButton *m_send;
    bool m_wasActive = false;
};
