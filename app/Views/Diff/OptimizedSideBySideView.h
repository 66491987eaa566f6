#pragma once

#include "ViewModels/Diff/OptimizedSideBySideModel.h"

#include <QWidget>

class DiffCountLabel;
class DiffLinesView;
class QCheckBox;
class QLabel;
class QToolButton;

/// The enhanced side-by-side diff: a header bar with the file name, change navigation
/// (Ctrl+[ / Ctrl+]) and its counter, the connector switch and the added and removed counts;
/// two titled columns joined by curves drawn from the real positions of the paired rows,
/// redrawn whenever either column scrolls or re-wraps.
class OptimizedSideBySideView : public QWidget {
    Q_OBJECT
public:
    OptimizedSideBySideView(const ProcessedDiff &diff, const QString &filePath, QWidget *parent = nullptr);

    OptimizedSideBySideModel *model() const { return m_model; }
    DiffLinesView *leftColumn() const { return m_left; }
    DiffLinesView *rightColumn() const { return m_right; }
    /// The curves the gap shows now, in the gap's coordinates.
    QList<OptimizedSideBySideModel::Curve> visibleCurves() const;
    /// Where the gap draws curves: beside the rows, below the column titles (gap coordinates).
    QRect curveArea() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateHeader();
    void followCurrentChange(int index);

    OptimizedSideBySideModel *m_model;
    DiffLinesView *m_left;
    DiffLinesView *m_right;
    QWidget *m_gap;
    QLabel *m_name;
    QWidget *m_navigation; ///< previous, counter, next and their divider; only with changes
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_counter;
    QCheckBox *m_connectors;
    DiffCountLabel *m_added;
    DiffCountLabel *m_removed;
    QList<OptimizedSideBySideModel::ConnectorPair> m_pairs;
};
