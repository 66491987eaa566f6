/*
 * Draws a plain-text editor with a line-number gutter beside it and decides when Tab belongs to
 * the text. The editor reserves a left viewport margin and lays a child widget over it; the
 * child's paint event calls back into the editor, which knows where the text blocks lie. Changes
 * of options, font, size, line count or cursor pass through a few update methods that recompute
 * margin, highlight and tab stops. One flag, reset by focus and set by clicks and typing, steers
 * the Tab handling.
 */
#include "EditableSyntaxTextView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace {

// Hands size and painting back to the editor, because the block geometry needed for them is
// protected in QPlainTextEdit. The editor is also its parent, so the plain pointer stays valid for
// the gutter's lifetime.
class Gutter final : public QWidget {
public:
    explicit Gutter(EditableSyntaxTextView *editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->lineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { m_editor->paintLineNumbers(event); }

private:
    EditableSyntaxTextView *m_editor;
};

constexpr int kGutterPadding = 6;

} // namespace

EditableSyntaxTextView::EditableSyntaxTextView(QWidget *parent) : QPlainTextEdit(parent), m_gutter(new Gutter(this))
{
    m_gutter->setObjectName(QStringLiteral("lineNumbers"));
    connect(this, &QPlainTextEdit::blockCountChanged, this, &EditableSyntaxTextView::updateMargins);
    connect(this, &QPlainTextEdit::updateRequest, this, &EditableSyntaxTextView::updateGutter);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditableSyntaxTextView::updateCurrentLine);
    // The signals above tell of later changes only, so the first state is set by hand.
    updateMargins();
    updateCurrentLine();
    applyTabWidth();
}

void EditableSyntaxTextView::setOptions(const EditorOptions &options)
{
    if (options == m_options)
        return;
    m_options = options;
    updateMargins();
    updateCurrentLine();
    applyTabWidth();
    m_gutter->update();
}

int EditableSyntaxTextView::lineNumberAreaWidth() const
{
    if (!m_options.showLineNumbers)
        return 0;
    // Counts decimal digits by dividing: 1234 lines go 123, 12, 1, which is three steps and gives
    // 4.
    int digits = 1;
    for (int lines = qMax(1, blockCount()); lines >= 10; lines /= 10)
        ++digits;
    // Room for at least two digits, so the text does not shift at the tenth line.
    return 2 * kGutterPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

bool EditableSyntaxTextView::isHighlightingCurrentLine() const
{
    return !extraSelections().isEmpty();
}

void EditableSyntaxTextView::updateMargins()
{
    const int width = lineNumberAreaWidth();
    // The margin moves the text aside and the gutter is then placed over the freed strip, so both
    // must use the same width.
    setViewportMargins(width, 0, 0, 0);
    m_gutter->setVisible(width > 0);
    const QRect area = contentsRect();
    m_gutter->setGeometry(QRect(area.left(), area.top(), width, area.height()));
}

void EditableSyntaxTextView::updateGutter(const QRect &rect, int dy)
{
    if (!m_gutter->isVisible())
        return;
    // A scroll shifts the pixels already drawn, leaving just the uncovered strip to be painted;
    // otherwise the rows named by the request are redrawn.
    if (dy != 0)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void EditableSyntaxTextView::updateCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (m_options.highlightCurrentLine) {
        QTextEdit::ExtraSelection line;
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(36);
        line.format.setBackground(tint);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        // Without this, a selection over several lines would be tinted as a whole instead of the
        // cursor's line.
        line.cursor.clearSelection();
        selections.append(line);
    }
    setExtraSelections(selections);
    // The cursor's line number is drawn brighter than the others.
    m_gutter->update();
}

void EditableSyntaxTextView::applyTabWidth()
{
    // With a space 8 pixels wide and a tab width of 4, stops fall every 32 pixels.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * m_options.tabWidth);
}

void EditableSyntaxTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updateMargins();
}

void EditableSyntaxTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A new font (the settings' editor font) changes how wide a tab and the numbers are.
    if (event->type() == QEvent::FontChange) {
        updateMargins();
        applyTabWidth();
    } else if (event->type() == QEvent::PaletteChange) {
        updateCurrentLine();
    }
}

void EditableSyntaxTextView::focusInEvent(QFocusEvent *event)
{
    // Each arrival decides anew: a click lets Tab indent, while Tab, a shortcut or window
    // activation makes it a focus key again.
    m_tabIndents = event->reason() == Qt::MouseFocusReason;
    QPlainTextEdit::focusInEvent(event);
}

void EditableSyntaxTextView::mousePressEvent(QMouseEvent *event)
{
    // Needed besides the focus reason: a click into text that already has the focus brings no
    // focus event.
    m_tabIndents = true;
    QPlainTextEdit::mousePressEvent(event);
}

void EditableSyntaxTextView::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        // Qt leaves Ctrl+Tab to the widget; here it is the way out that always works.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Calls the base class by name, since this class's own override would refuse to move on
        // while Tab indents.
        QAbstractScrollArea::focusNextPrevChild(!back);
        return;
    }
    const QString text = event->text();
    // Tab's own text is a control character and not printable, so pressing Tab never counts as
    // typing.
    const bool typed = (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
                       || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
                       || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (typed && !isReadOnly())
        m_tabIndents = true;
    QPlainTextEdit::keyPressEvent(event);
}

bool EditableSyntaxTextView::focusNextPrevChild(bool next)
{
    // QPlainTextEdit keeps Tab for itself whenever its text is editable; until the user works
    // in the text, Tab is the window's focus key instead.
    if (m_tabIndents && !isReadOnly())
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void EditableSyntaxTextView::paintLineNumbers(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setFont(font());
    const int current = textCursor().blockNumber();
    // Starts at the first block in view and adds up heights, so the cost depends on the lines
    // shown and not on the length of the file.
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(palette().color(block.blockNumber() == current ? QPalette::Text : QPalette::PlaceholderText));
            // The box is one text line high, so a wrapped block carries its number at its first
            // row. Block numbers start at 0, hence the added 1.
            painter.drawText(0, top, m_gutter->width() - kGutterPadding, lineHeight, Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        block = block.next();
        top = bottom;
    }
}

#include "moc_EditableSyntaxTextView.cpp"
