#pragma once

#include "Models/DiffLine.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

/// Everything the enhanced side-by-side diff decides, without widgets: the navigable changes,
/// the current one, highlighting, scroll targets, header texts and the connector curves.
/// The old lines feed the left column ("Original"), the new lines the right one ("Modified").
///
/// Lifecycle as the view drives it: construct with the parsed diff, call shown() each time
/// the view comes on screen (computes the positions and makes change 0 current), hidden()
/// when it leaves (forgets them). Main thread only.
class OptimizedSideBySideModel : public QObject {
    Q_OBJECT
public:
    /// One navigable changed line: exactly one of leftLine / rightLine is present.
    struct ChangePosition {
        int index = 0;                 ///< own position in changePositions()
        std::optional<int> leftLine;   ///< index into oldLines of a removed line
        std::optional<int> rightLine;  ///< index into newLines of an added line
        DiffLine::ChangeType type = DiffLine::ChangeType::removed;
        bool operator==(const ChangePosition &other) const = default;
    };

    /// One connector: a removed row on the left joined to an added row on the right.
    struct ConnectorPair {
        int leftLine = 0;
        int rightLine = 0;
        bool operator==(const ConnectorPair &other) const = default;
    };

    /// A cubic Bezier curve in the coordinates of the overlay.
    struct Curve {
        QPointF start, control1, control2, end;
        bool operator==(const Curve &other) const = default;
    };

    explicit OptimizedSideBySideModel(ProcessedDiff diff, QObject *parent = nullptr);

    const ProcessedDiff &diff() const { return m_diff; }
    const QList<ChangePosition> &changePositions() const { return m_positions; }
    /// -1 while there is no current change.
    int currentChangeIndex() const { return m_current; }

    /// Every removed line (ascending) then every added line (ascending), whatever hunk each
    /// belongs to. Unchanged lines and separators are never positions.
    static QList<ChangePosition> calculateChangePositions(const ProcessedDiff &diff);

    /// Rebuilds the positions; with at least one and no current change, change 0 becomes current.
    void shown();
    /// Forgets the positions; the next shown() starts again at the first change.
    void hidden();

    bool canGoPrevious() const { return m_current >= 1; }
    bool canGoNext() const { return m_current < int(m_positions.size()) - 1; }
    /// Steps back or forward by one; nothing at the ends (no wrap-around).
    void previousChange();
    void nextChange();

    /// Whether row `index` of the left (`isLeft`) or right column belongs to the current change.
    bool isLineHighlighted(int index, bool isLeft) const;
    /// The row of change `index` that the left or right column scrolls to the middle;
    /// empty when the index is out of range or the change lies in the other column.
    std::optional<int> scrollTarget(int index, bool isLeft) const;

    /// "3 / 12": the current position counted from 1 and the number of positions.
    QString counterText() const;
    int addedCount() const;   ///< added lines among newLines
    int removedCount() const; ///< removed lines among oldLines
    /// The counts are of the lines shown only: the diff was cut inside a hunk.
    bool countsArePartial() const;

    bool showConnectorLines() const { return m_showConnectorLines; }
    void setShowConnectorLines(bool show);
    /// The gap between the columns: 40 while connectors are shown, else 1.
    int gapWidth() const { return m_showConnectorLines ? 40 : 1; }

    /// The k-th removed line joined to the k-th added line, up to the shorter list; hunks and
    /// unchanged lines play no part.
    static QList<ConnectorPair> connectorPairs(const QList<ChangePosition> &positions);

    /// Curves for `pairs` from the rows' real rectangles (overlay coordinates, already following
    /// each column's scrolling and wrapping). A curve runs from the left edge of the gap at the
    /// vertical centre of the left row to the right edge of the gap at the centre of the right
    /// row, with control points a quarter of the gap inwards. Pairs whose row has no rectangle
    /// (`rowRect` returns empty) are skipped, and so are curves lying wholly above 0 or below
    /// `visibleHeight`.
    static QList<Curve> connectorCurves(const QList<ConnectorPair> &pairs,
                                        const std::function<std::optional<QRectF>(int row, bool isLeft)> &rowRect,
                                        double gapLeft, double gapRight, double visibleHeight);

Q_SIGNALS:
    /// Emitted whenever currentChangeIndex() changes (the first 0 on shown() included); each
    /// column then scrolls to scrollTarget() for its side.
    void currentChangeIndexChanged(int index);
    void changePositionsChanged();
    void showConnectorLinesChanged(bool show);

private:
    void setCurrent(int index);

    ProcessedDiff m_diff;
    QList<ChangePosition> m_positions;
    int m_current = -1;
    bool m_showConnectorLines = true;
};
