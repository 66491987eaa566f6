#include "ViewModels/Diff/OptimizedSideBySideModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using LineType = DiffLine::ChangeType;
using SideBySideModel = OptimizedSideBySideModel;

// Lines of one side from a pattern: 'u' unchanged, 'r' removed, 'a' added, 's' separator.
QList<DiffLine> side(const char *pattern)
{
    QList<DiffLine> lines;
    for (const char *p = pattern; *p; ++p) {
        const LineType t = *p == 'r' ? LineType::removed : *p == 'a' ? LineType::added : *p == 's' ? LineType::contextSeparator
                                                                                       : LineType::unchanged;
        lines.append(DiffLine{t == LineType::contextSeparator ? std::nullopt : std::optional<qint64>(lines.size() + 1),
                              QStringLiteral("x"), t});
    }
    return lines;
}

ProcessedDiff diffOf(const char *oldPattern, const char *newPattern)
{
    return ProcessedDiff{side(oldPattern), side(newPattern), {}};
}

} // namespace

TEST(OptimizedSideBySideModel, RemovalsComeBeforeAdditionsAndPairInOrder)
{
    // Removed lines at old indices 4, 5, 9; one added line at new index 5.
    const ProcessedDiff diff = diffOf("suuurruuur", "suuuua");
    const QList<SideBySideModel::ChangePosition> positions = SideBySideModel::calculateChangePositions(diff);
    const QList<SideBySideModel::ChangePosition> expected{
        {0, 4, std::nullopt, LineType::removed},
        {1, 5, std::nullopt, LineType::removed},
        {2, 9, std::nullopt, LineType::removed},
        {3, std::nullopt, 5, LineType::added},
    };
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(SideBySideModel::connectorPairs(positions), (QList<SideBySideModel::ConnectorPair>{{4, 5}}));

    // Two hunks, the first only removing and the second only adding: still joined.
    const ProcessedDiff twoHunks = diffOf("surrsu", "susuaa");
    EXPECT_EQ(SideBySideModel::connectorPairs(SideBySideModel::calculateChangePositions(twoHunks)),
              (QList<SideBySideModel::ConnectorPair>{{2, 4}, {3, 5}}));
    // Additions only: no connectors.
    EXPECT_TRUE(SideBySideModel::connectorPairs(SideBySideModel::calculateChangePositions(diffOf("", "saaa"))).isEmpty());
}

TEST(OptimizedSideBySideModel, NavigationIsClampedAndMovesTheHighlightBetweenColumns)
{
    SideBySideModel model(diffOf("sur", "saa"));
    QSignalSpy current(&model, &SideBySideModel::currentChangeIndexChanged);
    EXPECT_EQ(model.currentChangeIndex(), -1);
    EXPECT_FALSE(model.isLineHighlighted(2, true));

    model.shown();
    ASSERT_EQ(current.size(), 1); // the first change becomes current and scrolls
    EXPECT_EQ(model.currentChangeIndex(), 0);
    EXPECT_EQ(model.counterText(), "1 / 3");
    EXPECT_FALSE(model.canGoPrevious());
    model.previousChange();
    EXPECT_EQ(model.currentChangeIndex(), 0);
    EXPECT_TRUE(model.isLineHighlighted(2, true));
    EXPECT_FALSE(model.isLineHighlighted(2, false));
    EXPECT_EQ(model.scrollTarget(0, true), 2);
    EXPECT_EQ(model.scrollTarget(0, false), std::nullopt); // a removal moves only the left column

    model.nextChange(); // from the last removal to the first addition
    EXPECT_FALSE(model.isLineHighlighted(2, true));
    EXPECT_TRUE(model.isLineHighlighted(1, false));
    model.nextChange();
    EXPECT_EQ(model.counterText(), "3 / 3");
    EXPECT_FALSE(model.canGoNext());
    model.nextChange();
    EXPECT_EQ(model.currentChangeIndex(), 2);
    EXPECT_EQ(current.size(), 3);
    EXPECT_EQ(model.scrollTarget(3, false), std::nullopt);
    EXPECT_EQ(model.scrollTarget(-1, false), std::nullopt);

    // Coming back on screen starts again at the first change.
    model.hidden();
    EXPECT_EQ(model.currentChangeIndex(), -1);
    EXPECT_TRUE(model.changePositions().isEmpty());
    model.shown();
    EXPECT_EQ(model.currentChangeIndex(), 0);
}

TEST(OptimizedSideBySideModel, SingleOrNoChangeAndLegendCounts)
{
    SideBySideModel single(diffOf("sr", "su"));
    single.shown();
    EXPECT_EQ(single.counterText(), "1 / 1");
    EXPECT_FALSE(single.canGoPrevious());
    EXPECT_FALSE(single.canGoNext());

    SideBySideModel none(diffOf("suu", "suu"));
    none.shown();
    EXPECT_EQ(none.currentChangeIndex(), -1);
    EXPECT_TRUE(none.changePositions().isEmpty());
    EXPECT_EQ(none.addedCount(), 0);
    EXPECT_EQ(none.removedCount(), 0);
    EXPECT_EQ(none.gapWidth(), 40); // the gap stays wide while connectors are on
    none.setShowConnectorLines(false);
    EXPECT_EQ(none.gapWidth(), 1);

    SideBySideModel counts(diffOf("surrsr", "saua"));
    EXPECT_EQ(counts.removedCount(), 3);
    EXPECT_EQ(counts.addedCount(), 2);
}

TEST(OptimizedSideBySideModel, ConnectorCurvesFollowTheRowsRealPositions)
{
    const double c = 500;
    // Rows 24 high below a 40 high header: the fixed layout, in which row 4 centres at 148.
    auto fixedRows = [](int row, bool) -> std::optional<QRectF> { return QRectF(0, row * 24 + 40, 300, 24); };
    const QList<SideBySideModel::Curve> fixed = SideBySideModel::connectorCurves({{4, 5}}, fixedRows, c - 20, c + 20, 1000);
    ASSERT_EQ(fixed.size(), 1);
    EXPECT_EQ(fixed[0], (SideBySideModel::Curve{{c - 20, 148}, {c - 10, 148}, {c + 10, 172}, {c + 20, 172}}));

    // Scrolled and wrapped columns: each end follows its own column's rectangle.
    auto realRows = [](int row, bool isLeft) -> std::optional<QRectF> {
        if (isLeft)
            return row == 1 ? std::optional<QRectF>(QRectF(0, 100, 300, 60)) : std::nullopt; // wrapped row
        return QRectF(0, row * 20 - 300, 300, 20); // scrolled down by 300
    };
    const QList<SideBySideModel::Curve> real = SideBySideModel::connectorCurves({{1, 20}, {7, 3}}, realRows, 310, 330, 400);
    ASSERT_EQ(real.size(), 1); // the row without a rectangle has no curve
    EXPECT_EQ(real[0].start, QPointF(310, 130));
    EXPECT_EQ(real[0].end, QPointF(330, 110));
    EXPECT_EQ(real[0].control1, QPointF(315, 130));
    EXPECT_EQ(real[0].control2, QPointF(325, 110));

    // Curves wholly outside the visible height are dropped; one crossing the edge is kept.
    auto rows = [](int row, bool) -> std::optional<QRectF> { return QRectF(0, row, 10, 0); };
    const QList<SideBySideModel::Curve> culled = SideBySideModel::connectorCurves({{-50, -10}, {-10, 50}, {500, 600}}, rows, 0, 40, 400);
    ASSERT_EQ(culled.size(), 1);
    EXPECT_EQ(culled[0].start.y(), -10);
}
