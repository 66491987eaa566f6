/*
 * Checks how git's diff text becomes three line lists, for the old side, the new side and a
 * unified view, and how hunk headers are read. Small builders make the expected lines, and one
 * table runs each diff through processGitDiff and compares all three lists. The old and new lists
 * mark a hunk's start with "...", while the unified list keeps the header's own text. Separate
 * tests call the header parser directly and try a start number at the limit of 64 bits.
 */
#include <Models/DiffParser.h>

#include <gtest/gtest.h>

namespace {

using LineType = DiffLine::ChangeType;

// The separator and the header share a change type and have no line number; only their text
// differs.
DiffLine sep() { return DiffLine{std::nullopt, QStringLiteral("..."), LineType::contextSeparator}; }
DiffLine header(const char *text) { return DiffLine{std::nullopt, QString::fromUtf8(text), LineType::contextSeparator}; }
DiffLine ctx(qint64 n, const char *text) { return DiffLine{n, QString::fromUtf8(text), LineType::unchanged}; }
// A removed line is numbered in the old file and an added line in the new one, so the two can
// carry the same number side by side in a unified list.
DiffLine del(qint64 n, const char *text) { return DiffLine{n, QString::fromUtf8(text), LineType::removed}; }
DiffLine add(qint64 n, const char *text) { return DiffLine{n, QString::fromUtf8(text), LineType::added}; }

// Gives failure messages a readable form of a list: the number or "-" when there is none, the text
// in quotes, then the change type as its integer value.
std::string describe(const QList<DiffLine> &lines)
{
    std::string out;
    for (const DiffLine &l : lines) {
        out += "(" + (l.lineNumber ? std::to_string(*l.lineNumber) : std::string("-")) + ",\"" +
               l.content.toStdString() + "\"," + std::to_string(int(l.changeType)) + ") ";
    }
    return out;
}

// The current text is what the lists are filled from when the diff has no hunk. Cases with hunks
// leave it empty, so their expected lines can only come from the diff.
struct ParseCase {
    const char *name;
    const char *diff;
    const char *current;
    QList<DiffLine> oldLines;
    QList<DiffLine> newLines;
    QList<DiffLine> unifiedLines; ///< empty: same as expected for a whole-text result
};

} // namespace

TEST(DiffParser, ProcessesDiffTextIntoThreeLists)
{
    const QList<DiffLine> abWhole{ctx(1, "a"), ctx(2, "b")};
    const QList<DiffLine> fourWhole{ctx(1, "1"), ctx(2, "2"), ctx(3, "3"), ctx(4, "4")};
    const ParseCase cases[] = {
        // A final line feed ends the last line; it does not start another.
        {"empty diff gives the whole text", "", "a\nb\n", abWhole, abWhole, abWhole},
        {"the whole text without a final line feed", "", "a\nb", abWhole, abWhole, abWhole},
        {"a renamed file with its content unchanged",
         "diff --git a/old.txt b/new.txt\nsimilarity index 100%\nrename from old.txt\nrename to new.txt\n",
         "1\n2\n3\n4\n", fourWhole, fourWhole, fourWhole},
        {"an empty line at the end is a line", "", "a\n\n", {ctx(1, "a"), ctx(2, "")}, {ctx(1, "a"), ctx(2, "")},
         {ctx(1, "a"), ctx(2, "")}},
        {"a file of one line feed has one empty line", "", "\n", {ctx(1, "")}, {ctx(1, "")}, {ctx(1, "")}},
        {"an empty file has no lines", "", "", {}, {}, {}},
        {"one hunk",
         "@@ -3,2 +3,3 @@\n x\n-y\n+z\n+w\n", "",
         {sep(), ctx(3, "x"), del(4, "y")},
         {sep(), ctx(3, "x"), add(4, "z"), add(5, "w")},
         {header("@@ -3,2 +3,3 @@"), ctx(3, "x"), del(4, "y"), add(4, "z"), add(5, "w")}},
        {"full git output with file headers and function context",
         "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n@@ -10,1 +10,1 @@ int main()\n-old\n+new\n", "",
         {sep(), del(10, "old")},
         {sep(), add(10, "new")},
         {header("@@ -10,1 +10,1 @@ int main()"), del(10, "old"), add(10, "new")}},
        {"header without counts starts at 1", "@@ -1 +1 @@\n-a\n+b\n", "",
         {sep(), del(1, "a")}, {sep(), add(1, "b")}, {header("@@ -1 +1 @@"), del(1, "a"), add(1, "b")}},
        {"unparsable header keeps counters; lines before it count from 1", " p\n@@ something else\n q\n", "",
         {ctx(1, "p"), sep(), ctx(2, "q")},
         {ctx(1, "p"), sep(), ctx(2, "q")},
         {ctx(1, "p"), header("@@ something else"), ctx(2, "q")}},
        {"a start that overflows 64 bits is no header", "@@ -99999999999999999999,1 +5,1 @@\n x\n", "",
         {sep(), ctx(1, "x")}, {sep(), ctx(1, "x")},
         {header("@@ -99999999999999999999,1 +5,1 @@"), ctx(1, "x")}},
        {"only headers (mode change) gives the whole text",
         "diff --git a/s b/s\nold mode 100644\nnew mode 100755\n", "x", {ctx(1, "x")}, {ctx(1, "x")}, {ctx(1, "x")}},
        {"binary report gives the whole text", "Binary files a/i.png and b/i.png differ\n", "\xc3\xa9",
         {ctx(1, "\xc3\xa9")}, {ctx(1, "\xc3\xa9")}, {ctx(1, "\xc3\xa9")}},
        {"--- and +++ inside a hunk are content",
         "--- a/q.sql\n+++ b/q.sql\n@@ -1,2 +1,2 @@\n--- x\n+++i\n same\n", "",
         {sep(), del(1, "-- x"), ctx(2, "same")},
         {sep(), add(1, "++i"), ctx(2, "same")},
         {header("@@ -1,2 +1,2 @@"), del(1, "-- x"), add(1, "++i"), ctx(2, "same")}},
        {"after a hunk's counted lines, --- starts the next file",
         "@@ -1 +1 @@\n-a\n+b\n--- a/g\n+++ b/g\n@@ -7 +7 @@\n-c\n+d\n", "",
         {sep(), del(1, "a"), sep(), del(7, "c")},
         {sep(), add(1, "b"), sep(), add(7, "d")},
         {header("@@ -1 +1 @@"), del(1, "a"), add(1, "b"), header("@@ -7 +7 @@"), del(7, "c"), add(7, "d")}},
        {"markers only, no-newline note and empty lines",
         "@@ -1,2 +1,2 @@\n-\n+\n \n\\ No newline at end of file\n\n", "",
         {sep(), del(1, ""), ctx(2, "")},
         {sep(), add(1, ""), ctx(2, "")},
         {header("@@ -1,2 +1,2 @@"), del(1, ""), add(1, ""), ctx(2, "")}},
        {"CRLF line ends parse like LF", "@@ -1 +1 @@\r\n-a\r\n+b\r\n", "",
         {sep(), del(1, "a")}, {sep(), add(1, "b")}, {header("@@ -1 +1 @@"), del(1, "a"), add(1, "b")}},
        {"CRLF in the whole text adds no empty lines", "", "a\r\nb\r\n", {ctx(1, "a"), ctx(2, "b")},
         {ctx(1, "a"), ctx(2, "b")}, {ctx(1, "a"), ctx(2, "b")}},
        {"form feed and Unicode separators stay inside a line", "@@ -1 +1 @@\n-a\fb\n+c\xe2\x80\xa8" "d\n", "",
         {sep(), del(1, "a\fb")}, {sep(), add(1, "c\xe2\x80\xa8" "d")},
         {header("@@ -1 +1 @@"), del(1, "a\fb"), add(1, "c\xe2\x80\xa8" "d")}},
        {"a new file (synthetic untracked diff)", "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1,2 @@\n+one\n+\n", "",
         {sep()}, {sep(), add(1, "one"), add(2, "")}, {header("@@ -0,0 +1,2 @@"), add(1, "one"), add(2, "")}},
    };
    for (const ParseCase &c : cases) {
        // The trace adds the case's name to any failure below, as the three comparisons don't name
        // it themselves.
        SCOPED_TRACE(c.name);
        const ProcessedDiff got = DiffParser::processGitDiff(QString::fromUtf8(c.diff), QString::fromUtf8(c.current));
        // EXPECT is used for all three lists so that one run shows which of them differ.
        EXPECT_EQ(got.oldLines, c.oldLines) << describe(got.oldLines);
        EXPECT_EQ(got.newLines, c.newLines) << describe(got.newLines);
        EXPECT_EQ(got.unifiedLines, c.unifiedLines) << describe(got.unifiedLines);
    }
}

TEST(DiffParser, ReadsHunkHeaders)
{
    using H = DiffParser::HunkStart;
    // The fields are old start, new start, old count, new count, so "-3,2 +4,5" reads as 3, 4, 2,
    // 5 and not in the order of the text. A count that is left out means 1.
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -3,2 +4,5 @@ fn"), (H{3, 4, 2, 5}));
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -1 +1 @@"), (H{1, 1, 1, 1}));
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -0,0 +1 @@"), (H{0, 1, 0, 1}));
    EXPECT_EQ(DiffParser::parseHunkHeader("x @@ -7,1 +8,1 @@"), (H{7, 8, 1, 1})); // found anywhere
    // The closing "@@" must be complete and both starts must be digits; otherwise there is no
    // result rather than a partly filled one.
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -1,2 +3 @"), std::nullopt);
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -a +1 @@"), std::nullopt);
    // This is 2^63, one more than a signed 64-bit integer holds. The number is rejected, not
    // wrapped or clamped.
    EXPECT_EQ(DiffParser::parseHunkHeader("@@ -9223372036854775808 +1 @@"), std::nullopt);
}

// The start is the largest value that still parses, so the header is accepted and the danger moves
// to the counting after it. Going past the maximum of a signed integer is undefined behaviour in
// C++ and in practice tends to give a negative number.
TEST(DiffParser, AHunkStartingAtTheTopOfTheRangeDoesNotOverflowItsLineNumbers)
{
    // Two removed lines after a start of INT64_MAX would count past it.
    const ProcessedDiff diff =
        DiffParser::processGitDiff("--- a/x\n+++ b/x\n@@ -9223372036854775807 +1 @@\n-a\n-b\n", "");
    // The separator and the two removed lines make three. Without this check the loop below could
    // pass on an empty list.
    ASSERT_GE(diff.oldLines.size(), 3);
    for (const DiffLine &line : diff.oldLines)
        if (line.lineNumber) {
            // Lines without a number are skipped, so this holds for whatever numbers are given,
            // and a wrapped one would fail as negative.
            EXPECT_GT(*line.lineNumber, 0);
        }
}
