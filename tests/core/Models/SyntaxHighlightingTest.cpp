/*
 * Checks syntax colouring by painting each text as a string of letters, one per character unit,
 * and comparing it with an expected string. The paint helper also verifies on each call that the
 * spans follow one another without gaps and reach the end of the text. Two tables cover the order
 * of the rules and the handling of quotes in many languages. The remaining tests clip spans to one
 * block of text and map file extensions to languages.
 */
#include <Models/SyntaxHighlighting.h>

#include <gtest/gtest.h>

namespace {

// One letter per UTF-16 unit: '.' base, K keyword, T type name, C comment, S string, N number.
std::string paint(const QString &text, SyntaxLanguage language)
{
    const QList<SyntaxSpan> spans = SyntaxHighlighting::computeSpans(text, language);
    std::string out;
    // Holds where the previous span ended. Each span must start there, and the check after the
    // loop makes sure the last one reaches the end.
    int expectedStart = 0;
    for (const SyntaxSpan &span : spans) {
        EXPECT_EQ(span.start, expectedStart) << "spans must cover the text without gaps";
        expectedStart = span.start + span.length;
        // The role's integer value picks the letter, so SyntaxRole must keep the order base,
        // keyword, type name, comment, string, number. Reordering the enum would change the
        // letters without a compile error.
        const char letter = ".KTCSN"[int(span.role)];
        out.append(size_t(span.length), letter);
    }
    EXPECT_EQ(expectedStart, text.size());
    return out;
}

// One text of a language and the letters its colouring gives.
struct Row {
    const char *name;
    SyntaxLanguage language;
    const char *text;
    const char *expected;
};

// Taking the array by reference lets the compiler deduce N, so rows can be added without keeping a
// count.
template <size_t N>
void expectPainted(const Row (&rows)[N])
{
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(paint(QString::fromUtf8(row.text), row.language), row.expected);
    }
}

} // namespace

TEST(SyntaxHighlighting, PaintsRulesInOrderOverTheWholeText)
{
    using L = SyntaxLanguage;
    // Expected strings count UTF-16 units: the emoji takes two, so "...CCCCCCC" is emoji and
    // space, then a comment of seven units. In "1.2.3" the number ends at 1.2, the second dot is
    // base and 3 starts a new number. An unclosed quote colours nothing, so in "\"a\nb\" 1" only
    // the final digit is marked. The carriage return of a CRLF is not part of the comment before
    // it.
    const Row rows[] = {
        {"keywords are whole words", L::swift, "iffy = elseif", "............."},
        {"keywords around a dot", L::swift, "self.init()", "KKKK.KKKK.."},
        {"matching is case-sensitive", L::swift, "Self", "...."},
        {"type names in Swift", L::swift, "String", "TTTTTT"},
        {"no type names in JavaScript", L::javascript, "String", "......"},
        {"a string hides keywords and numbers", L::swift, "let s = \"for 42\"", "KKK.....SSSSSSSS"},
        {"a comment hides numbers", L::swift, "// return 3", "CCCCCCCCCCC"},
        {"keyword inside a block comment", L::swift, "/* if\nfor */ x", "CCCCCCCCCCCC.."},
        {"comment marker inside a string", L::swift, "\"a // b\" c", "SSSSSSSS.."},
        {"an unclosed quote ends at its line", L::swift, "\"a\nb\" 1", "......N"},
        {"python hash inside triple quotes", L::python, "'''a # b\nc'''", "SSSSSSSSSSSSS"},
        {"python comment after a string", L::python, "x = 'a' # is", "....SSS.CCCC"},
        {"python keywords", L::python, "elif None", "KKKK.KKKK"},
        {"generic: no keywords", L::cpp, "return 1; // x", ".......N..CCCC"},
        {"apostrophes of prose", L::plain, "don't and isn't", "..............."},
        {"template strings in JavaScript", L::typescript, "`a ${b}`", "SSSSSSSS"},
        {"numbers", L::go, "3.14 x2 1.2.3", "NNNN....NNN.N"},
        {"a number at a word boundary after letters is not one", L::go, "v1 _9", "....."},
        {"CRLF line ends", L::swift, "// a\r\nlet", "CCCC..KKK"},
        {"text outside the BMP", L::javascript, "\xF0\x9F\x98\x80 // \xF0\x9F\x98\x80 1",
         "...CCCCCCC"},
        {"combining sequences", L::swift, "\"e\xCC\x81\" 1", "SSSS.N"},
        {"Unicode line separator ends a comment", L::swift, "// a\xE2\x80\xA8" "let", "CCCC.KKK"},
    };
    expectPainted(rows);
    // Empty text gives no spans at all, not one of length zero.
    EXPECT_TRUE(SyntaxHighlighting::computeSpans(QString(), L::swift).isEmpty());
}

TEST(SyntaxHighlighting, ACommentOrALiteralNeverOpensAStringThatRunsOn)
{
    using L = SyntaxLanguage;
    // An apostrophe means something different in each language. In C++ it may separate digits, so
    // 1'000'000 is one number. In Rust, pairing the two lifetimes of "<'a>(x: &'a str)" would
    // wrongly colour "'a>(x: &'" as a string. In plain text it is just a letter of prose, though
    // double quotes still mark a string. Go's backquotes and Java's triple quotes may run over
    // several lines.
    const Row rows[] = {
        {"apostrophe in a line comment", L::cpp, "// login's\nint x = 'a';", "CCCCCCCCCC.........SSS."},
        {"apostrophe in a block comment", L::cpp, "/* it's */ 'b'", "CCCCCCCCCC.SSS"},
        {"quote in a comment", L::cpp, "// say \"hi\nx = 1", "CCCCCCCCCC.....N"},
        {"escaped character literal", L::cpp, "'\\'' + 1", "SSSS...N"},
        {"digit separators", L::cpp, "1'000'000 + 'x'", "NNNNNNNNN...SSS"},
        {"escaped quote inside a string", L::cpp, "\"a\\\"b\" 1", "SSSSSS.N"},
        {"comment marker inside a string", L::cpp, "\"//\" 2", "SSSS.N"},
        {"Objective-C as C", L::objectiveC, "// don't\n@\"s\"", "CCCCCCCC..SSS"},
        {"Java character and text block", L::java, "'x' // it's\n\"\"\"a\nb\"\"\"",
         "SSS.CCCCCCC.SSSSSSSSS"},
        {"Rust lifetimes are no literals", L::rust, "fn f<'a>(x: &'a str) // it's", ".....................CCCCCCC"},
        {"Rust character literal", L::rust, "let c = '\\n';", "........SSSS."},
        {"Go rune and raw string", L::go, "r := 'x' // it's\ns := `a\nb`", ".....SSS.CCCCCCC......SSSSS"},
        {"Swift apostrophe in a comment", L::swift, "// it's\nlet x = 1_000", "CCCCCCC.KKK.....NNNNN"},
        {"JavaScript apostrophe in a comment", L::javascript, "// it's\nx = 'a'", "CCCCCCC.....SSS"},
        {"JavaScript escaped quote", L::javascript, "'it\\'s' 1", "SSSSSSS.N"},
        {"Python apostrophe in a comment", L::python, "# it's\nx = 'a'", "CCCCCC.....SSS"},
        {"Python hash in a string", L::python, "'#' 1", "SSS.N"},
        {"Ruby apostrophe in a comment", L::ruby, "# it's\nx = 'a'", "CCCCCC.....SSS"},
        {"plain prose", L::plain, "the agent's work\n\"quoted\"", ".................SSSSSSSS"},
    };
    expectPainted(rows);
}

TEST(SyntaxHighlighting, SpansInClipsToOneBlock)
{
    // "a /* b\nc */ d" -> base "a ", comment "/* b\nc */", base " d".
    const QString text = QStringLiteral("a /* b\nc */ d");
    // The comment covers units 2 to 10 of 13, crossing the line feed at 6, so both blocks below
    // have to cut it.
    const QList<SyntaxSpan> spans = SyntaxHighlighting::computeSpans(text, SyntaxLanguage::cpp);
    // The first line is six units long, which leaves four of the comment's nine.
    EXPECT_EQ(SyntaxHighlighting::spansIn(spans, 0, 6),
              (QList<SyntaxSpan>{{0, 2, SyntaxRole::base}, {2, 4, SyntaxRole::comment}}));
    // Starts are relative to the block: the second line begins at 7, so the rest of the comment is
    // at 0 with length 4 and the base text at 11 becomes 4.
    EXPECT_EQ(SyntaxHighlighting::spansIn(spans, 7, 6),
              (QList<SyntaxSpan>{{0, 4, SyntaxRole::comment}, {4, 2, SyntaxRole::base}}));
    // A block wholly past the last span gives an empty list.
    EXPECT_TRUE(SyntaxHighlighting::spansIn(spans, 20, 3).isEmpty());
}

TEST(SyntaxLanguage, FromFileExtension)
{
    using L = SyntaxLanguage;
    // Extensions come without the dot and in either case. The ambiguous "h" counts as C++ and "m"
    // as Objective-C, while an extension without a language of its own, such as "txt", gives
    // plain.
    const std::pair<const char *, L> rows[] = {
        {"SWIFT", L::swift}, {"Swift", L::swift}, {"h", L::cpp},        {"m", L::objectiveC},
        {"tsx", L::typescript}, {"jsx", L::javascript}, {"hpp", L::cpp}, {"rs", L::rust},
        {"txt", L::plain}, {"", L::plain},
    };
    for (const auto &[ext, language] : rows) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(syntaxLanguageFromFileExtension(QString::fromLatin1(ext)), language);
    }
}
