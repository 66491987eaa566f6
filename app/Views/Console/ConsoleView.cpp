#include "ConsoleView.h"

#include <QKeyEvent>
#include <QScrollBar>

ConsoleView::ConsoleView(ConsoleModel &model, QWidget *parent) : QPlainTextEdit(parent), m_model(&model)
{
    setAccessibleName(QStringLiteral("Console"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The size is taken once; a console opened later shows a changed one.
    setFont(m_model->font());
    applyColours();
    connect(m_model, &ConsoleModel::coloursChanged, this, &ConsoleView::applyColours);
    connect(m_model, &ConsoleModel::textReplaced, this, &ConsoleView::showModelText);
    connect(m_model, &ConsoleModel::busyChanged, this, &QPlainTextEdit::setReadOnly);
    showModelText();
}

void ConsoleView::applyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_model->background());
    pal.setColor(QPalette::Text, m_model->textColor());
    setPalette(pal);
}

void ConsoleView::showModelText()
{
    setPlainText(m_model->text());
    // Typing goes on after the new prompt, and the newest line is in view.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConsoleView::keyPressEvent(QKeyEvent *event)
{
    const bool ret = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool up = event->key() == Qt::Key_Up;
    const bool down = event->key() == Qt::Key_Down;
    if (!ret && !up && !down) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Never a line break or a cursor move of the editor's own.
    event->accept();
    if (m_model->isBusy())
        return;
    m_model->setText(toPlainText());
    if (ret)
        m_model->pressReturn();
    else
        m_model->navigateHistory(up ? -1 : 1);
}

#include "moc_ConsoleView.cpp"
