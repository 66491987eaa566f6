#pragma once

#include "Models/DiffLine.h"

#include <QPlainTextEdit>
#include <functional>
#include <optional>

/// A read-only list of diff lines: one text block per line, a gutter with the line number
/// (and the change marker when asked), and a background per change type. The text is laid
/// out lazily by QPlainTextEdit, so tens of thousands of lines open at once; long lines wrap.
class DiffLinesView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DiffLinesView(bool showMarkers, QWidget *parent = nullptr);

    void setLines(const QList<DiffLine> &lines);
    const QList<DiffLine> &lines() const { return m_lines; }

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

private:
    /// Calls `paintRow` with each row from the top of the viewport down to `bottom` and its
    /// rectangle in viewport coordinates.
    void forEachRowDownTo(int bottom, const std::function<void(int row, const QRectF &rect)> &paintRow) const;
    int gutterWidth() const;
    QColor background(int row) const;

    QWidget *m_gutter;
    QList<DiffLine> m_lines;
    bool m_showMarkers;
    int m_highlighted = -1;
};
