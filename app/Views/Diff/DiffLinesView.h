#pragma once

#include "Models/DiffLine.h"
#include "ViewModels/Diff/DiffLinesPresenter.h"

#include <QPlainTextEdit>
#include <functional>
#include <optional>

/// A read-only list of diff lines: one text block per line, a gutter with the line number
/// (and the change marker when asked), and a background per change type. The text is laid
/// out lazily by QPlainTextEdit, so tens of thousands of lines open at once; long lines wrap.
/// A line past the presenter's limit is drawn cut, with a marker in the secondary colour;
/// copying a selection and the context menu's "Copy Line" give the full text.
class DiffLinesView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DiffLinesView(bool showMarkers, QWidget *parent = nullptr);

    /// Shows `lines`, each cut at `lineLimit` characters.
    void setLines(const QList<DiffLine> &lines, qsizetype lineLimit = DiffLinesPresenter::defaultLineLimit);
    /// The lines as given, uncut.
    const QList<DiffLine> &lines() const { return m_presenter.lines(); }
    const DiffLinesPresenter &presenter() const { return m_presenter; }

    /// Puts the whole text of line `row` on the clipboard (the context menu's "Copy Line").
    void copyLine(int row);

    /// The row drawn in the accent colour (the current change); -1 for none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return m_highlighted; }
    /// Scrolls so that `row` sits in the middle of the view.
    void centerOnRow(int row);
    /// The row's rectangle in this view's coordinates, following scrolling and wrapping;
    /// empty when the row is not laid out near the visible area.
    std::optional<QRectF> rowRect(int row) const;
    /// The first and last row with any part inside the viewport; {-1, -1} when empty.
    std::pair<int, int> visibleRowRange() const;
    /// Where `row` lies, in the same coordinates as rowRect(): its real place when it is
    /// within `visible` (from visibleRowRange()), otherwise an estimate from the nearest
    /// visible row and the line height. Never lays out the rows in between, so it stays
    /// cheap far from the viewport.
    std::optional<QRectF> rowRectOrEstimate(int row, std::pair<int, int> visible) const;

    /// Paints the gutter; called by the gutter widget.
    void paintGutter(QPaintEvent *event, QWidget *gutter);

Q_SIGNALS:
    /// The visible rows moved (scrolling, resizing, re-wrapping).
    void rowsMoved();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    /// Calls `paintRow` with each row from the top of the viewport down to `bottom` and its
    /// rectangle in viewport coordinates.
    void forEachRowDownTo(int bottom, const std::function<void(int row, const QRectF &rect)> &paintRow) const;
    int gutterWidth() const;
    QColor background(int row) const;

    QWidget *m_gutter;
    DiffLinesPresenter m_presenter;
    bool m_showMarkers;
    int m_highlighted = -1;
};
