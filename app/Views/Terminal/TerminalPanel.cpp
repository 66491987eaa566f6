#include "TerminalPanel.h"

#include "ViewModels/Terminal/TerminalDisplay.h"

#include <Platform/VisibleText.h>
#include <Services/Prompter.h>

#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

TerminalPanel::TerminalPanel(TerminalDisplay &display, Prompter &prompter, TerminalSession::Options options,
                             QWidget *parent)
    : QTextEdit(parent), m_display(display), m_prompter(prompter)
{
    setAcceptRichText(false);
    // Undo would reach back into the output the shell wrote.
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A reader takes the shell's lines from the text itself; the name says whose they are.
    setAccessibleName(QStringLiteral("Terminal"));
    setAccessibleDescription(QStringLiteral("Shell output; type a command after the last prompt and press Return; "
                                            "Ctrl+C interrupts the running command; %1 moves the keyboard out")
                                 .arg(TerminalDisplay::leaveKeysText()));
    applyBackground();
    connect(&m_display, &TerminalDisplay::backgroundChanged, this, &TerminalPanel::applyBackground);
    // The header follows the toolbar's choice, and so does the next prompt; an install offered
    // for the provider checked before no longer belongs here.
    connect(&m_display, &TerminalDisplay::providerChanged, this, [this](const QString &provider) {
        m_session->setProvider(provider);
        m_install->hide();
        placeInstall();
    });

    m_install = new QPushButton(QStringLiteral("Install…"), this);
    m_install->hide();
    connect(m_install, &QPushButton::clicked, this, &TerminalPanel::confirmInstall);

    m_session = new TerminalSession(m_display.provider(), std::move(options), this);
    connect(m_session, &TerminalSession::appended, this, &TerminalPanel::appendText);
    connect(m_session, &TerminalSession::promptRenamed, this, [this](const QString &before, const QString &after) {
        // Only the prompt's words change; what the user typed after it stays.
        const QTextBlock last = document()->lastBlock();
        if (!last.text().startsWith(before))
            return;
        QTextCursor cursor(last);
        cursor.setPosition(last.position() + int(before.size()), QTextCursor::KeepAnchor);
        cursor.insertText(after, cursor.charFormat());
        m_inputStart += int(after.size() - before.size());
    });
    connect(m_session, &TerminalSession::installOffered, this, [this] {
        m_install->show();
        m_install->raise();
        placeInstall();
    });
    m_session->start();
}

QColor TerminalPanel::textColor(bool isError) const
{
    return isError ? m_display.error() : m_display.text();
}

QFont TerminalPanel::textFont() const
{
    return m_display.font();
}

void TerminalPanel::applyBackground()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_display.background());
    pal.setColor(QPalette::Text, textColor(false));
    setPalette(pal);
}

void TerminalPanel::appendText(const QString &text, bool isError)
{
    QTextCharFormat format;
    format.setForeground(textColor(isError));
    format.setFont(textFont());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    m_inputStart = cursor.position();
    // Typing continues at the end, after the prompt, wherever the user clicked before.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalPanel::keepCursorOnCommandLine()
{
    QTextCursor cursor = textCursor();
    if (cursor.selectionStart() >= m_inputStart)
        return;
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TerminalPanel::insertFromMimeData(const QMimeData *source)
{
    keepCursorOnCommandLine();
    QTextEdit::insertFromMimeData(source);
}

void TerminalPanel::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    // Opened to be typed in; a window coming back from being minimised keeps its own focus.
    if (!event->spontaneous())
        setFocus(Qt::OtherFocusReason);
}

QString TerminalPanel::typedLine() const
{
    QTextCursor typed(document());
    typed.setPosition(std::min(m_inputStart, document()->characterCount() - 1));
    typed.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return typed.selectedText();
}

bool TerminalPanel::mayEnd()
{
    const QString running = m_session->runningLine();
    const QString typed = typedLine();
    if (running.isEmpty() && typed.isEmpty())
        return true;
    QStringList ending;
    if (!running.isEmpty())
        ending << QStringLiteral("the command running in it, which is stopped:\n%1").arg(VisibleText::of(running));
    if (!typed.isEmpty())
        ending << QStringLiteral("the line typed and not run, which is lost:\n%1").arg(VisibleText::of(typed));
    const int answer = m_prompter.alert(
        QStringLiteral("End the Shell of the CLI Console?"),
        QStringLiteral("Hiding the CLI Console ends its shell, and with it %1\n\nIts output is not kept.")
            .arg(ending.join(QStringLiteral("\n\nand "))),
        {QStringLiteral("Cancel"), QStringLiteral("Hide and End It")}, Prompter::Style::Warning);
    return answer == 1;
}

void TerminalPanel::keyPressEvent(QKeyEvent *event)
{
    // Tab belongs to the shell's line; Ctrl+Tab takes the keyboard out, as in every other text
    // area of the window, and leaves the shell and what is typed as they are. The text view's
    // own focus step refuses while it is editable, so the scroll area's is taken.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QAbstractScrollArea::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    // Reading keys (moving, selecting, copying) go anywhere; every key that would change the
    // text changes the command line only.
    const bool edits = !event->text().isEmpty() || event->key() == Qt::Key_Backspace
        || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut);
    if (edits && !event->matches(QKeySequence::Copy) && !event->matches(QKeySequence::SelectAll)) {
        keepCursorOnCommandLine();
        const QTextCursor cursor = textCursor();
        if (event->key() == Qt::Key_Backspace && !cursor.hasSelection() && cursor.position() <= m_inputStart) {
            event->accept();
            return;
        }
    }
    // Ctrl+C interrupts the running command as in a terminal; with text selected it copies, and
    // Ctrl+Shift+C always copies.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier && !textCursor().hasSelection()) {
        m_session->interrupt();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copy();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Never a line break of the editor's own: the shell's answer brings the next line.
        m_session->submitLastLine(document()->lastBlock().text());
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TerminalPanel::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    placeInstall();
}

void TerminalPanel::placeInstall()
{
    // The button gets a strip of its own above the text: over the text it hid the end of the
    // very line that tells the user to press it.
    const QSize hint = m_install->sizeHint();
    const int strip = m_install->isHidden() ? 0 : hint.height() + 2 * kInstallMargin;
    setViewportMargins(0, strip, 0, 0);
    m_install->setGeometry(viewport()->width() - hint.width() - kInstallMargin, kInstallMargin, hint.width(),
                           hint.height());
}

void TerminalPanel::confirmInstall()
{
    if (m_session->confirmInstall(m_prompter)) {
        m_install->hide();
        placeInstall();
    }
}

#include "moc_TerminalPanel.cpp"
