#pragma once

#include "Models/DiffLine.h"
#include "ViewModels/Diff/DiffLinesPresenter.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <optional>

/// A read-only list of diff lines: one text block per line, a gutter with the line number
/// (and the change marker when asked), and a background per change type. The text is laid
/// out lazily by QPlainTextEdit; long lines wrap. A long list shows its first rows at once
/// and takes in the rest over the next passes of the event loop, a few thousand rows a pass,
/// so the first screen of a diff of any length is quick and the window never stalls.
/// A line past the presenter's limit is drawn cut, with a marker in the secondary colour;
/// copying a selection and the context menu's "Copy Line" give the full text.
class DiffLinesView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DiffLinesView(bool showMarkers, QWidget *parent = nullptr);

    /// Shows `lines`, each cut at `lineLimit` characters: the first rows now, the rest soon
    /// (see finishFilling()).
    void setLines(const QList<DiffLine> &lines, qsizetype lineLimit = DiffLinesPresenter::defaultLineLimit);
    /// True once every row is in the document.
    bool isFilled() const;
    /// Rows in the document before the view first shows it (more than any screen holds), and
    /// added in each later pass (a pass stays within a frame or two).
    static constexpr int kRowsFirst = 1000;
    static constexpr int kRowsPerPass = 2000;
    /// Puts the rows not yet in the document there now; done before anything that needs them
    /// all (a key, Select All, the context menu).
    void finishFilling();
    /// The lines as given, uncut.
    const QList<DiffLine> &lines() const { return m_presenter.lines(); }
    const DiffLinesPresenter &presenter() const { return m_presenter; }

    /// Puts the whole text of line `row` on the clipboard (the context menu's "Copy Line").
    void copyLine(int row);

public Q_SLOTS:
    /// Every row, those not filled in yet included (the Edit menu calls this by name).
    void selectAll();

public:
    /// The row drawn in the accent colour (the current change); -1 for none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return m_highlighted; }
    /// Scrolls so that `row` sits in the middle of the view, first filling the rows through
    /// it when they are not in yet.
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
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    /// Calls `paintRow` with each row from the top of the viewport down to `bottom` and its
    /// rectangle in viewport coordinates.
    void forEachRowDownTo(int bottom, const std::function<void(int row, const QRectF &rect)> &paintRow) const;
    int gutterWidth() const;
    /// Appends the next `count` rows of the presenter's text to `rows`.
    void fillRows(QTextDocument *rows, int count);
    QColor background(int row) const;

    QWidget *m_gutter;
    DiffLinesPresenter m_presenter;
    bool m_showMarkers;
    int m_highlighted = -1;
    int m_filledRows = 0;
    /// Where in the presenter's text the first row not yet filled starts; past its end once
    /// every row is in.
    qsizetype m_filledChars = 0;
    QTimer m_fillLater;
};
