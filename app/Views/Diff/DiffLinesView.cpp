/*
 * Shows diff lines in a plain text editor, one text block per line, and paints row backgrounds and
 * a gutter around the editor's own text drawing. setLines() hands the lines to the presenter,
 * fills the first rows into a new document and leaves the rest to a timer; m_filledRows and
 * m_filledChars record how far filling has come. Code that needs a row beyond that point has to
 * fill first, as finishFilling() and centerOnRow() do. Backgrounds and gutter walk the same
 * visible blocks, which keeps them aligned, and rowsMoved tells listeners when those blocks may
 * have shifted.
 */
#include "DiffLinesView.h"

#include "DiffLinesAccessible.h"
#include "Extensions/ColorAdaptive.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <limits>
#include <memory>

namespace {

// A child of the view rather than of its viewport, so it can sit in the left margin. It hands its
// painting back to the view, which knows the rows.
class DiffGutter : public QWidget {
public:
    explicit DiffGutter(DiffLinesView *view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *event) override { m_view->paintGutter(event, this); }

private:
    DiffLinesView *m_view;
};

} // namespace

DiffLinesView::DiffLinesView(bool showMarkers, QWidget *parent)
    : QPlainTextEdit(parent), m_gutter(new DiffGutter(this)), m_showMarkers(showMarkers)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Reserves the strip that resizeEvent() puts the gutter in; without it the text would run
    // beneath the gutter.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    // An interval of 0 runs one pass each time the event loop comes round, so input and painting
    // get their turn between passes.
    m_fillLater.setInterval(0);
    connect(&m_fillLater, &QTimer::timeout, this, [this] {
        fillRows(document(), kRowsPerPass);
        if (isFilled())
            m_fillLater.stop();
    });
    DiffLinesAccessible::install();
    // A reader follows the line the cursor is on, as a sighted user follows the highlight.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!QAccessible::isActive() || !hasFocus())
            return;
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child index is the row, which equals the block number.
        event.setChild(textCursor().blockNumber());
        QAccessible::updateAccessibility(&event);
    });
    // A scroll moves the gutter's pixels by the same distance as the text; any other request
    // repaints the strip beside the changed area. Listeners hear of both.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
        Q_EMIT rowsMoved();
    });
}

int DiffLinesView::gutterWidth() const
{
    // Line numbers in 50 px plus 8 px of space; the marker column adds 20.
    return 58 + (m_showMarkers ? 20 : 0);
}

void DiffLinesView::setLines(const QList<DiffLine> &lines, qsizetype lineLimit)
{
    // An empty row still needs its height; a space keeps it from collapsing in the gutter.
    m_presenter = DiffLinesPresenter(lines, m_showMarkers ? DiffLinesPresenter::EmptyLine::asSpace
                                                          : DiffLinesPresenter::EmptyLine::asIs,
                                     lineLimit);
    // The highlighted row and the fill position belong to the old text and mean nothing in the new
    // one.
    m_highlighted = -1;
    m_filledRows = 0;
    m_filledChars = 0;
    // If the new list fits into the first fill, no timer is started below, so one still running
    // for the old list has to end here.
    m_fillLater.stop();
    // The rows go into a document of their own before the view takes it: filling the view's
    // document through setPlainText would also restyle every row once more after inserting it.
    auto *rows = new QTextDocument(this);
    // Filling is not something to undo, and recording it would keep needless history for a long
    // diff.
    rows->setUndoRedoEnabled(false);
    // QPlainTextEdit accepts just documents with this layout class; setDocument() would refuse the
    // default one.
    rows->setDocumentLayout(new QPlainTextDocumentLayout(rows));
    rows->setDefaultFont(font());
    // The first document is the editor's own, which it deletes on replacing it; the later
    // ones are ours.
    QTextDocument *previous = document()->parent() == this ? document() : nullptr;
    fillRows(rows, kRowsFirst);
    setDocument(rows);
    // Deleted after the switch, because the view uses the old document until setDocument()
    // returns.
    delete previous;
    if (QAccessible::isActive()) {
        // Tells a screen reader that the list's items have changed.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    if (!isFilled())
        m_fillLater.start();
}

bool DiffLinesView::isFilled() const
{
    // Strictly greater, because a text may end in an empty row. For "a\n", of size 2, the position
    // is 2 after the first row, yet the empty second row is still to come; after that one it is 3.
    return m_filledChars > m_presenter.displayText().size();
}

void DiffLinesView::finishFilling()
{
    m_fillLater.stop();
    // The check matters: fillRows() adds at least one to m_filledRows even when no text is left.
    if (!isFilled())
        fillRows(document(), std::numeric_limits<int>::max());
}

// For the text "ab\ncd\nef" and a count of 2, the first call inserts "ab\ncd" and leaves
// m_filledChars at 6, the start of "ef". The second call starts one character earlier, inserts
// "\nef" and sets m_filledChars to 9, one past the size of 8, which isFilled() takes as done. The
// count has to be at least 1.
void DiffLinesView::fillRows(QTextDocument *rows, int count)
{
    const QString &text = m_presenter.displayText();
    const int first = m_filledRows;
    // The next `count` rows start where the last fill stopped and end before a line break.
    qsizetype next = m_filledChars, stop = text.size();
    bool reachedEnd = false;
    for (int added = 0; added < count; ++added) {
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), next);
        // Counted before the test for a line break, since the last row has none.
        ++m_filledRows;
        if (lineBreak < 0) {
            stop = text.size();
            reachedEnd = true;
            break;
        }
        stop = lineBreak;
        next = lineBreak + 1;
    }
    QTextCursor cursor(rows);
    cursor.movePosition(QTextCursor::End);
    // Groups the insertion and the formatting into one edit, so the document is not updated after
    // each step.
    cursor.beginEditBlock();
    // A later fill starts with the line break that ends the last row already there.
    const qsizetype from = first == 0 ? 0 : m_filledChars - 1;
    cursor.insertText(text.mid(from, stop - from));
    m_filledChars = reachedEnd ? text.size() + 1 : next;

    const QList<int> cut = m_presenter.cutRows();
    QTextCharFormat markerFormat;
    markerFormat.setForeground(palette().color(QPalette::PlaceholderText));
    markerFormat.setFontItalic(true);
    // The binary search needs the cut rows in ascending order. It skips those that earlier fills
    // have already formatted and stops at the rows filled now.
    for (auto row = std::lower_bound(cut.begin(), cut.end(), first); row != cut.end() && *row < m_filledRows; ++row) {
        const QTextBlock block = rows->findBlockByNumber(*row);
        cursor.setPosition(block.position() + int(*m_presenter.markerStart(*row)));
        // A block's length includes its closing separator, so 1 is taken off to end the selection
        // with the row's text.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(markerFormat);
    }
    cursor.endEditBlock();
}

void DiffLinesView::copyLine(int row)
{
    // A row outside the list leaves the clipboard as it was.
    if (row >= 0 && row < m_presenter.lines().size())
        QGuiApplication::clipboard()->setText(m_presenter.fullLine(row));
}

QMimeData *DiffLinesView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    // The presenter wants rows and columns rather than document positions: in a block that starts
    // at position 100, a selection from 104 begins at column 4. It can then supply the full text
    // of rows that are drawn cut.
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    auto *data = new QMimeData;
    data->setText(m_presenter.copyText(first.blockNumber(), cursor.selectionStart() - first.position(),
                                       last.blockNumber(), cursor.selectionEnd() - last.position()));
    return data;
}

void DiffLinesView::selectAll()
{
    // The base class's selectAll() is not virtual, so a call through a base pointer skips this
    // step. The keyboard shortcut does not come through here either; keyPressEvent() fills the
    // rows for it.
    finishFilling();
    QPlainTextEdit::selectAll();
}

void DiffLinesView::contextMenuEvent(QContextMenuEvent *event)
{
    // Its "Select All" selects what the document holds.
    finishFilling();
    // The caller owns the standard menu. It lives until exec() returns, which covers the action's
    // use of it.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    const int row = cursorForPosition(event->pos()).blockNumber();
    menu->addSeparator();
    QAction *copyLineAction = menu->addAction(QStringLiteral("Copy Line"));
    copyLineAction->setEnabled(row >= 0 && row < m_presenter.lines().size());
    connect(copyLineAction, &QAction::triggered, this, [this, row] { copyLine(row); });
    menu->exec(event->globalPos());
}

void DiffLinesView::keyPressEvent(QKeyEvent *event)
{
    // Selecting all, moving to the end or paging down mean the whole list.
    finishFilling();
    QPlainTextEdit::keyPressEvent(event);
}

void DiffLinesView::setHighlightedRow(int row)
{
    if (m_highlighted == row)
        return;
    m_highlighted = row;
    viewport()->update();
}

// With 1000 rows filled, a call for row 5000 adds 5000 more, so 1000 rows from the target onwards
// are there to fill the screen around it. The text cursor moves to the row, which drops any
// selection and lets a screen reader follow. A row outside the list does nothing more than that
// filling.
void DiffLinesView::centerOnRow(int row)
{
    // The rows through a screenful past the target are needed now; the rest can follow.
    if (row >= m_filledRows && !isFilled())
        fillRows(document(), row - m_filledRows + kRowsFirst);
    if (row < 0 || row >= document()->blockCount())
        return;
    QTextCursor cursor(document()->findBlockByNumber(row));
    setTextCursor(cursor);
    centerCursor();
}

std::optional<QRectF> DiffLinesView::rowRect(int row) const
{
    const QTextBlock block = document()->findBlockByNumber(row);
    // A row not yet filled in has no block and ends here.
    if (!block.isValid() || !block.isVisible())
        return std::nullopt;
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    if (geometry.height() <= 0)
        return std::nullopt;
    // Block geometry is relative to the viewport; adding the viewport's position, which includes
    // the gutter margin, makes it relative to this view.
    return geometry.translated(viewport()->pos());
}

std::pair<int, int> DiffLinesView::visibleRowRange() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return {-1, -1};
    const int first = block.blockNumber();
    int last = first;
    double top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int bottom = viewport()->height();
    // Adds up row heights from the first visible block, so the cost depends on what is on screen
    // and not on the length of the diff.
    while (block.isValid() && top <= bottom) {
        if (block.isVisible()) {
            last = block.blockNumber();
            top += blockBoundingRect(block).height();
        }
        block = block.next();
    }
    return {first, last};
}

std::optional<QRectF> DiffLinesView::rowRectOrEstimate(int row, std::pair<int, int> visible) const
{
    const auto [first, last] = visible;
    // A negative first row is how visibleRowRange() reports that nothing is visible.
    if (first < 0)
        return std::nullopt;
    if (row >= first && row <= last)
        return rowRect(row);
    // blockBoundingGeometry walks every row between the top one and `row`; far rows would
    // make each repaint cost the whole file.
    const int edge = row < first ? first : last;
    const std::optional<QRectF> edgeRect = rowRect(edge);
    if (!edgeRect)
        return std::nullopt;
    // If the last visible row is 40 with its top at 800 and the line spacing is 16, row 100 is
    // placed at 800 + 60 * 16 = 1760. A row above the screen gives a negative shift. Wrapping in
    // between is ignored, and the height stays that of the edge row.
    return edgeRect->translated(0, double(row - edge) * fontMetrics().lineSpacing());
}

QColor DiffLinesView::background(int row) const
{
    // The highlight is tested first, so it replaces the colour of the change type.
    if (row == m_highlighted) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.2);
        return accent;
    }
    // value() gives a default line for a row outside the list. That can happen because a document
    // has at least one block, even with no lines to show.
    switch (m_presenter.lines().value(row).changeType) {
    case DiffLine::ChangeType::added:
        return adaptiveColor(AdaptiveColor::diffAddedBackground, isDarkAppearance(palette()));
    case DiffLine::ChangeType::removed:
        return adaptiveColor(AdaptiveColor::diffRemovedBackground, isDarkAppearance(palette()));
    case DiffLine::ChangeType::contextSeparator:
        return palette().color(QPalette::AlternateBase);
    case DiffLine::ChangeType::unchanged:
        break;
    }
    // An invalid colour tells both painting methods to leave the row unfilled.
    return {};
}

void DiffLinesView::forEachRowDownTo(int bottom, const std::function<void(int, const QRectF &)> &paintRow) const
{
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        // Rows follow one another downwards, so the first one below the limit ends the walk.
        if (rect.top() > bottom)
            break;
        paintRow(block.blockNumber(), rect);
    }
}

void DiffLinesView::paintEvent(QPaintEvent *event)
{
    {
        // Backgrounds first, over the whole row width, only for the blocks on screen.
        QPainter painter(viewport());
        forEachRowDownTo(event->rect().bottom(), [&](int row, const QRectF &rect) {
            const QColor color = background(row);
            if (color.isValid())
                painter.fillRect(QRectF(0, rect.top(), viewport()->width(), rect.height()), color);
        });
    }
    // The painter above is confined to its own block because a widget can have one active painter
    // at a time, and the base class opens its own here. The text then lands on top of the
    // backgrounds.
    QPlainTextEdit::paintEvent(event);
}

// Row rectangles come in viewport coordinates, and their vertical values are used here unchanged.
// That works because gutter and viewport start at the same height.
void DiffLinesView::paintGutter(QPaintEvent *event, QWidget *gutter)
{
    QPainter painter(gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    QFont small = font();
    // At 10 points the numbers are drawn at 8.5; a 6 point font would give 5.1 and is held at 6.
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
    painter.setFont(small);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const bool dark = isDarkAppearance(palette());
    forEachRowDownTo(event->rect().bottom(), [&](int row, const QRectF &rect) {
        const DiffLine line = m_presenter.lines().value(row);
        const QColor color = background(row);
        if (color.isValid())
            painter.fillRect(QRectF(0, rect.top(), gutter->width(), rect.height()), color);
        // The height of one text line, not of the row: a wrapped row shows its number and marker
        // beside its first line.
        const qreal lineHeight = fontMetrics().height();
        const QRectF first(0, rect.top(), 50, lineHeight);
        if (line.lineNumber) {
            painter.setPen(secondary);
            painter.drawText(first, Qt::AlignRight | Qt::AlignVCenter, QString::number(*line.lineNumber));
        }
        if (m_showMarkers) {
            QString marker;
            QColor markerColor = secondary;
            switch (line.changeType) {
            case DiffLine::ChangeType::added:
                marker = QStringLiteral("+");
                markerColor = dark ? QColor(0x5f, 0xd0, 0x6f) : QColor(0x1a, 0x7f, 0x37);
                break;
            case DiffLine::ChangeType::removed:
                marker = QStringLiteral("-");
                markerColor = dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc0, 0x1c, 0x28);
                break;
            case DiffLine::ChangeType::unchanged:
                marker = QStringLiteral(" ");
                break;
            case DiffLine::ChangeType::contextSeparator:
                break;
            }
            painter.setPen(markerColor);
            // The marker column runs from 58 to 78, the strip that gutterWidth() adds when markers
            // are on.
            painter.drawText(QRectF(58, rect.top(), 20, lineHeight), Qt::AlignCenter, marker);
        }
    });
}

void DiffLinesView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // No layout manages the gutter, so it is placed by hand after the base class has handled the
    // resize. A new width can also wrap rows differently, hence the signal.
    m_gutter->setGeometry(QRect(contents.left(), contents.top(), gutterWidth(), contents.height()));
    Q_EMIT rowsMoved();
}

#include "moc_DiffLinesView.cpp"
