/*
 * Turns a parsed diff into one ordered list of changed lines and moves a current index through it.
 * shown() fills the list, previousChange() and nextChange() step the index, and hidden() resets
 * both; highlighting, scroll targets and the counter read that shared state. Connectors are built
 * in two static steps, from positions to row pairs and from pairs to curves. The added and removed
 * counts come from the diff itself, so they hold while the list is empty.
 */
#include "OptimizedSideBySideModel.h"

#include "DiffViewPresenter.h"

#include <algorithm>

using Type = DiffLine::ChangeType;

OptimizedSideBySideModel::OptimizedSideBySideModel(ProcessedDiff diff, QObject *parent)
    : QObject(parent), m_diff(std::move(diff))
{
}

QList<OptimizedSideBySideModel::ChangePosition> OptimizedSideBySideModel::calculateChangePositions(
    const ProcessedDiff &diff)
{
    QList<ChangePosition> positions;
    int counter = 0;
    for (int i = 0; i < diff.oldLines.size(); ++i)
        if (diff.oldLines[i].changeType == Type::removed)
            positions.append(ChangePosition{counter++, i, std::nullopt, Type::removed});
    for (int j = 0; j < diff.newLines.size(); ++j)
        if (diff.newLines[j].changeType == Type::added)
            positions.append(ChangePosition{counter++, std::nullopt, j, Type::added});
    return positions;
}

void OptimizedSideBySideModel::shown()
{
    m_positions = calculateChangePositions(m_diff);
    Q_EMIT changePositionsChanged();
    // A repeated shown() without hidden() keeps the change already reached. The list is filled
    // first because setCurrent() signals listeners that look the index up in it.
    if (!m_positions.isEmpty() && m_current == -1)
        setCurrent(0);
}

void OptimizedSideBySideModel::hidden()
{
    m_positions.clear();
    Q_EMIT changePositionsChanged();
    setCurrent(-1);
}

void OptimizedSideBySideModel::previousChange()
{
    if (canGoPrevious())
        setCurrent(m_current - 1);
}

void OptimizedSideBySideModel::nextChange()
{
    if (canGoNext())
        setCurrent(m_current + 1);
}

void OptimizedSideBySideModel::setCurrent(int index)
{
    if (index == m_current)
        return;
    // Stored before the signal, so a slot that asks for the current change gets the new one.
    m_current = index;
    Q_EMIT currentChangeIndexChanged(index);
}

bool OptimizedSideBySideModel::isLineHighlighted(int index, bool isLeft) const
{
    // hidden() signals with the list already cleared but the old index still set, so the upper
    // bound is needed too.
    if (m_current < 0 || m_current >= m_positions.size())
        return false;
    const ChangePosition &position = m_positions[m_current];
    const std::optional<int> &line = isLeft ? position.leftLine : position.rightLine;
    return line && *line == index;
}

std::optional<int> OptimizedSideBySideModel::scrollTarget(int index, bool isLeft) const
{
    if (index < 0 || index >= m_positions.size())
        return std::nullopt;
    return isLeft ? m_positions[index].leftLine : m_positions[index].rightLine;
}

QString OptimizedSideBySideModel::counterText() const
{
    return QStringLiteral("%1 / %2").arg(m_current + 1).arg(m_positions.size());
}

int OptimizedSideBySideModel::addedCount() const
{
    return int(std::count_if(m_diff.newLines.cbegin(), m_diff.newLines.cend(),
                             [](const DiffLine &l) { return l.changeType == Type::added; }));
}

int OptimizedSideBySideModel::removedCount() const
{
    return int(std::count_if(m_diff.oldLines.cbegin(), m_diff.oldLines.cend(),
                             [](const DiffLine &l) { return l.changeType == Type::removed; }));
}

bool OptimizedSideBySideModel::countsArePartial() const
{
    return DiffViewPresenter::endsInsideAHunk(m_diff);
}

void OptimizedSideBySideModel::setShowConnectorLines(bool show)
{
    if (show == m_showConnectorLines)
        return;
    m_showConnectorLines = show;
    Q_EMIT showConnectorLinesChanged(show);
}

QList<OptimizedSideBySideModel::ConnectorPair> OptimizedSideBySideModel::connectorPairs(
    const QList<ChangePosition> &positions)
{
    QList<int> left, right;
    for (const ChangePosition &p : positions) {
        if (p.leftLine)
            left.append(*p.leftLine);
        if (p.rightLine)
            right.append(*p.rightLine);
    }
    QList<ConnectorPair> pairs;
    // Removed rows 2, 3, 7 and added rows 2, 5 give the pairs (2, 2) and (3, 5); row 7 gets no
    // connector.
    const qsizetype n = std::min(left.size(), right.size());
    pairs.reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        pairs.append(ConnectorPair{left[k], right[k]});
    return pairs;
}

QList<OptimizedSideBySideModel::Curve> OptimizedSideBySideModel::connectorCurves(
    const QList<ConnectorPair> &pairs, const std::function<std::optional<QRectF>(int, bool)> &rowRect,
    double gapLeft, double gapRight, double visibleHeight)
{
    QList<Curve> curves;
    // A gap from 0 to 40 puts the control points at x = 10 and x = 30, each level with its end, so
    // the curve leaves and arrives horizontally.
    const double inset = (gapRight - gapLeft) / 4;
    for (const ConnectorPair &pair : pairs) {
        const std::optional<QRectF> left = rowRect(pair.leftLine, true);
        const std::optional<QRectF> right = rowRect(pair.rightLine, false);
        if (!left || !right)
            continue;
        const double y1 = left->center().y();
        const double y2 = right->center().y();
        // Both ends must lie off the same side: a curve from above the view to below it still
        // crosses it.
        if ((y1 < 0 && y2 < 0) || (y1 > visibleHeight && y2 > visibleHeight))
            continue;
        curves.append(Curve{QPointF(gapLeft, y1), QPointF(gapLeft + inset, y1), QPointF(gapRight - inset, y2),
                            QPointF(gapRight, y2)});
    }
    return curves;
}

#include "moc_OptimizedSideBySideModel.cpp"
