#include <Models/SyntaxHighlighting.h>

#include <gtest/gtest.h>

namespace {

// One letter per UTF-16 unit: '.' base, K keyword, T type name, C comment, S string, N number.
std::string paint(const QString &text, SyntaxLanguage language)
{
    const QList<SyntaxSpan> spans = SyntaxHighlighting::computeSpans(text, language);
    std::string out;
    int expectedStart = 0;
    for (const SyntaxSpan &span : spans) {
        EXPECT_EQ(span.start, expectedStart) << "spans must cover the text without gaps";
        expectedStart = span.start + span.length;
        const char letter = ".KTCSN"[int(span.role)];
        out.append(size_t(span.length), letter);
    }
    EXPECT_EQ(expectedStart, text.size());
    return out;
}

} // namespace

TEST(SyntaxHighlighting, PaintsRulesInOrderOverTheWholeText)
{
    using L = SyntaxLanguage;
    struct Row {
        const char *name;
        L language;
        const char *text;
        const char *expected;
    };
    const Row rows[] = {
        {"keywords are whole words", L::swift, "iffy = elseif", "............."},
        {"keywords around a dot", L::swift, "self.init()", "KKKK.KKKK.."},
        {"matching is case-sensitive", L::swift, "Self", "...."},
        {"type names in Swift", L::swift, "String", "TTTTTT"},
        {"no type names in JavaScript", L::javascript, "String", "......"},
        {"strings over keywords, numbers over strings", L::swift, "let s = \"for 42\"",
         "KKK.....SSSSSNNS"},
        {"numbers inside a comment", L::swift, "// return 3", "CCCCCCCCCCN"},
        {"keyword inside a block comment", L::swift, "/* if\nfor */ x", "CCCCCCCCCCCC.."},
        {"comment marker inside a string", L::swift, "\"a // b\" c", "SSSSSSSSCC"},
        {"an unclosed quote pairs with the next one, across lines", L::swift, "\"a\nb\" 1", "SSSSS.N"},
        {"python hash inside triple quotes", L::python, "'''a # b\nc'''", "SSSSSSSSSSSSS"},
        {"python comment after a string", L::python, "x = 'a' # is", "....SSS.CCCC"},
        {"python keywords", L::python, "elif None", "KKKK.KKKK"},
        {"generic: no keywords", L::cpp, "return 1; // x", ".......N..CCCC"},
        {"generic apostrophes", L::plain, "don't and isn't", "...SSSSSSSSSSS."},
        {"template strings in JavaScript", L::typescript, "`a ${b}`", "SSSSSSSS"},
        {"numbers", L::go, "3.14 x2 1.2.3", "NNNN....NNN.N"},
        {"a number at a word boundary after letters is not one", L::go, "v1 _9", "....."},
        {"CRLF line ends", L::swift, "// a\r\nlet", "CCCC..KKK"},
        {"text outside the BMP", L::javascript, "\xF0\x9F\x98\x80 // \xF0\x9F\x98\x80 1",
         "...CCCCCCN"},
        {"combining sequences", L::swift, "\"e\xCC\x81\" 1", "SSSS.N"},
        {"Unicode line separator ends a comment", L::swift, "// a\xE2\x80\xA8" "let", "CCCC.KKK"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(paint(QString::fromUtf8(row.text), row.language), row.expected);
    }
    EXPECT_TRUE(SyntaxHighlighting::computeSpans(QString(), L::swift).isEmpty());
}

TEST(SyntaxHighlighting, SpansInClipsToOneBlock)
{
    // "a /* b\nc */ d" -> base "a ", comment "/* b\nc */", base " d".
    const QString text = QStringLiteral("a /* b\nc */ d");
    const QList<SyntaxSpan> spans = SyntaxHighlighting::computeSpans(text, SyntaxLanguage::cpp);
    EXPECT_EQ(SyntaxHighlighting::spansIn(spans, 0, 6),
              (QList<SyntaxSpan>{{0, 2, SyntaxRole::base}, {2, 4, SyntaxRole::comment}}));
    EXPECT_EQ(SyntaxHighlighting::spansIn(spans, 7, 6),
              (QList<SyntaxSpan>{{0, 4, SyntaxRole::comment}, {4, 2, SyntaxRole::base}}));
    EXPECT_TRUE(SyntaxHighlighting::spansIn(spans, 20, 3).isEmpty());
}

TEST(SyntaxLanguage, FromFileExtension)
{
    using L = SyntaxLanguage;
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
