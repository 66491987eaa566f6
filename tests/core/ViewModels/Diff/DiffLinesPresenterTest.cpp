/*
 * Checks that over-long diff lines are drawn shortened while their full text stays available. Each
 * test turns strings into lines with linesOf, builds a presenter from them with an empty-line mode
 * and mostly a small limit, then compares the drawn text or a copied selection. Columns refer to
 * the drawn text, marker included, so a copy has to map them back to the whole line.
 */
#include "ViewModels/Diff/DiffLinesPresenter.h"

#include <gtest/gtest.h>

namespace {

using Empty = DiffLinesPresenter::EmptyLine;

QList<DiffLine> linesOf(const QStringList &contents)
{
    QList<DiffLine> lines;
    for (qsizetype i = 0; i < contents.size(); ++i)
        lines << DiffLine{i + 1, contents[i], DiffLine::ChangeType::unchanged};
    return lines;
}

} // namespace

TEST(DiffLinesPresenter, LinesPastTheLimitAreDrawnCutWithAMarker)
{
    const DiffLinesPresenter presenter(linesOf({"short", "0123456789AB", "", "exact"}), Empty::asIs, 5);
    EXPECT_EQ(presenter.displayText(),
              "short\n01234" + DiffLinesPresenter::marker(7) + "\n\nexact");
    EXPECT_EQ(presenter.cutRows(), QList<int>({1}));
    EXPECT_EQ(presenter.markerStart(1), 5);
    EXPECT_FALSE(presenter.isCut(3)) << "a line of exactly the limit is drawn whole";
    EXPECT_EQ(presenter.fullLine(1), "0123456789AB");
    EXPECT_EQ(presenter.lines()[1].content, "0123456789AB") << "the lines themselves stay whole";
    // The hidden count is written with thousands separators.
    EXPECT_EQ(DiffLinesPresenter::marker(1046576), " … [1,046,576 more characters; Copy Line copies all]");

    const DiffLinesPresenter spaced(linesOf({"", "x"}), Empty::asSpace, 5);
    EXPECT_EQ(spaced.displayText(), " \nx");

    // A cut never splits a surrogate pair: the emoji sits at columns 4 and 5.
    const QString emoji = QStringLiteral("abcd\U0001F600xyz");
    const DiffLinesPresenter pair(linesOf({emoji}), Empty::asIs, 5);
    // The limit of 5 would fall between the two halves of the emoji, so the cut moves back to 4
    // and the marker counts 9 - 4 = 5 hidden UTF-16 units.
    EXPECT_EQ(pair.markerStart(0), 4);
    EXPECT_EQ(pair.displayText(), "abcd" + DiffLinesPresenter::marker(5));
}

TEST(DiffLinesPresenter, AHugeLineDrawsOnlyItsHead)
{
    const QString huge(10 * 1000 * 1000, QLatin1Char('x'));
    const DiffLinesPresenter presenter(linesOf({"a", huge, "b"}), Empty::asIs);
    const qsizetype limit = DiffLinesPresenter::defaultLineLimit;
    // The sum is "a", its line break, the drawn head, the marker, then a line break and "b".
    EXPECT_EQ(presenter.displayText().size(), 1 + 1 + limit + DiffLinesPresenter::marker(huge.size() - limit).size() + 2);
    EXPECT_EQ(presenter.fullLine(1).size(), huge.size());
}

TEST(DiffLinesPresenter, CopyingASelectionGivesTheFullLines)
{
    // Row 1 is cut after "01234"; its marker stands for "56789AB".
    const DiffLinesPresenter presenter(linesOf({"first", "0123456789AB", "", "last"}), Empty::asSpace, 5);
    // The first column after the marker: 5 drawn characters plus the marker for the 12 - 5 = 7
    // hidden ones.
    const qsizetype markerEnd = 5 + DiffLinesPresenter::marker(7).size();
    struct Row {
        const char *name;
        int startRow;
        qsizetype startColumn;
        int endRow;
        qsizetype endColumn;
        QString expected;
    };
    // End columns are exclusive. An end past column 5 of row 1 lies in the marker and takes the
    // whole hidden part, however little of the marker is selected.
    const Row rows[] = {
        {"inside an uncut row", 0, 1, 0, 4, "irs"},
        {"inside the drawn head of a cut row", 1, 1, 1, 4, "123"},
        {"up to the marker only", 1, 0, 1, 5, "01234"},
        {"into the marker: the rest of the line", 1, 2, 1, 7, "23456789AB"},
        {"starting in the marker: the hidden part", 1, 8, 1, markerEnd, "56789AB"},
        {"across a cut row", 0, 3, 2, 0, "st\n0123456789AB\n"},
        {"an empty row drawn as a space copies empty", 2, 0, 2, 1, ""},
        {"everything", 0, 0, 3, 4, "first\n0123456789AB\n\nlast"},
        {"rows beyond the list are ignored", 3, 2, 9, 0, "st"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(presenter.copyText(row.startRow, row.startColumn, row.endRow, row.endColumn), row.expected)
            << row.name;
}
