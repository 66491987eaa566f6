/*
 * Checks how VisibleText turns control characters, invisible characters and bytes that are not
 * UTF-8 into backslash escapes that a reader can see. One table feeds the same inputs through of,
 * hasHidden, escape and unescape, so a new row has to satisfy the display rules and the round trip
 * together. The tests after it cover raw bytes, malformed escapes and names shortened to a limit.
 * FileName::decode supplies the texts that hold foreign bytes, so these results also depend on how
 * it represents such a byte.
 */
#include <Platform/FileName.h>
#include <Platform/VisibleText.h>

#include <gtest/gtest.h>

using VisibleText::Lines;

namespace {

// Characters that drive a terminal or reorder text, written out for the table.
const QString esc = QStringLiteral("\x1b");
const QString rlo = QString(QChar(0x202e));

} // namespace

TEST(VisibleText, ShowsEveryControlAndForeignByteAsAnEscapeAndKeepsOrdinaryText)
{
    // The two expected forms differ in just one row, the one with line breaks, where the kept form
    // leaves tabs, CR LF and U+2028 as they are.
    struct Case {
        const char *name;
        QString text;
        QString oneLine; ///< Lines::escaped
        QString kept;    ///< Lines::kept
    };
    const Case cases[] = {
        {"plain ASCII", QStringLiteral("src/main.cpp"), QStringLiteral("src/main.cpp"), QStringLiteral("src/main.cpp")},
        {"Unicode of several scripts", QStringLiteral("caf\u00e9 \u6f22\u5b57 \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"),
         QStringLiteral("caf\u00e9 \u6f22\u5b57 \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"),
         QStringLiteral("caf\u00e9 \u6f22\u5b57 \u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627")},
        {"emoji, a joined sequence and a real U+FFFD", QStringLiteral("\U0001F600 \U0001F468\u200D\U0001F469 \uFFFD"),
         QStringLiteral("\U0001F600 \U0001F468\u200D\U0001F469 \uFFFD"),
         QStringLiteral("\U0001F600 \U0001F468\u200D\U0001F469 \uFFFD")},
        {"a backslash is left alone", QStringLiteral("C:\\dir\\x1b"), QStringLiteral("C:\\dir\\x1b"),
         QStringLiteral("C:\\dir\\x1b")},
        {"title, bell and clear screen", QStringLiteral("e") + esc + QStringLiteral("]0;PWNED\x07") + esc + QStringLiteral("[2Jx"),
         QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx"), QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx")},
        {"NUL, DEL and the last C0", QStringLiteral("a") + QChar(0) + QStringLiteral("b\x7f\x1f"),
         QStringLiteral("a\\x00b\\x7f\\x1f"), QStringLiteral("a\\x00b\\x7f\\x1f")},
        {"C1 controls (the one-unit CSI)", QStringLiteral("a\u009b2Jb\u0085"), QStringLiteral("a\\u009b2Jb\\u0085"),
         QStringLiteral("a\\u009b2Jb\\u0085")},
        {"right-to-left override", QStringLiteral("x") + rlo + QStringLiteral("gnp.exe"), QStringLiteral("x\\u202egnp.exe"),
         QStringLiteral("x\\u202egnp.exe")},
        {"every other bidirectional control",
         QStringLiteral("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069"),
         QStringLiteral("\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"),
         QStringLiteral("\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069")},
        {"line breaks: one line escapes them, a multi-line view keeps them",
         QStringLiteral("a\nb\tc\r\nd\u2028e"), QStringLiteral("a\\nb\\tc\\r\\nd\\u2028e"),
         QStringLiteral("a\nb\tc\r\nd\u2028e")},
        {"a carriage return not ending a line is escaped in both", QStringLiteral("100%\rdone\r"),
         QStringLiteral("100%\\rdone\\r"), QStringLiteral("100%\\rdone\\r")},
        {"bytes that are not UTF-8", FileName::decode("caf\xe9\xff.txt"), QStringLiteral("caf\\xe9\\xff.txt"),
         QStringLiteral("caf\\xe9\\xff.txt")},
        {"a foreign byte right after an emoji", FileName::decode("\xf0\x9f\x98\x80\x80"),
         QStringLiteral("\U0001F600\\x80"), QStringLiteral("\U0001F600\\x80")},
        {"zero-width and other invisible format characters",
         QStringLiteral("release\u200b \u2060\ufeff\u00ad\u3164 ma\u200din \u200c"),
         QStringLiteral("release\\u200b \\u2060\\ufeff\\u00ad\\u3164 ma\\u200din \\u200c"),
         QStringLiteral("release\\u200b \\u2060\\ufeff\\u00ad\\u3164 ma\\u200din \\u200c")},
        {"a tag character past U+FFFF, as its two halves", QStringLiteral("main\U000E0041"),
         QStringLiteral("main\\udb40\\udc41"), QStringLiteral("main\\udb40\\udc41")},
        {"a non-joiner inside a Persian word stays", QStringLiteral("\u0645\u06cc\u200c\u062e"),
         QStringLiteral("\u0645\u06cc\u200c\u062e"), QStringLiteral("\u0645\u06cc\u200c\u062e")},
        {"a lone surrogate that is no kept byte", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"),
         QStringLiteral("a\\ud800b"), QStringLiteral("a\\ud800b")},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the checks below are the same lines for every
        // row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VisibleText::of(c.text), c.oneLine);
        EXPECT_EQ(VisibleText::of(c.text, Lines::kept), c.kept);
        // Hidden is measured against the one-line form, so a text whose sole special character is
        // a newline counts as having something hidden.
        EXPECT_EQ(VisibleText::hasHidden(c.text), c.oneLine != c.text);
        // Already visible text is its own visible form, so a text shown twice is not escaped twice.
        EXPECT_EQ(VisibleText::of(c.oneLine), c.oneLine);
        // A carrier gets back exactly what was sent, whatever it held.
        const QString carried = VisibleText::escape(c.text);
        // escape cannot simply be of: the row C:\dir\x1b passes through of unchanged, and unescape
        // would then read its last four characters as an escape. The carried form has to keep such
        // a backslash distinct and still hold nothing hidden itself.
        EXPECT_FALSE(VisibleText::hasHidden(carried));
        EXPECT_EQ(VisibleText::unescape(carried), c.text);
    }
}

TEST(VisibleText, BytesAreReadAsFileNamesAreSoAForeignByteIsNeverTheReplacementCharacter)
{
    const QByteArray name = "e\x1b]0;PWNED\x07\x1b[2Jx\xe2\x80\xaegnp.exe\xff";
    const QString shown = VisibleText::ofBytes(name);
    EXPECT_EQ(shown, QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx\\u202egnp.exe\\xff"));
    // A genuine U+FFFD in the input is shown unescaped, so using it for a bad byte as well would
    // make the two indistinguishable.
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(VisibleText::ofBytes("line one\nline two", Lines::kept), QStringLiteral("line one\nline two"));
}

TEST(VisibleText, UnescapeLeavesWhatIsNoEscapeAsItStands)
{
    const struct {
        QString escaped;
        QString text;
    } cases[] = {
        {QStringLiteral("ends in a backslash\\"), QStringLiteral("ends in a backslash\\")},
        {QStringLiteral("\\q \\x1 \\xzz \\u12"), QStringLiteral("\\q \\x1 \\xzz \\u12")},
        {QStringLiteral("\\X41\\x41\\u00e9"), QStringLiteral("\\X41A\u00e9")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VisibleText::unescape(c.escaped), c.text) << c.escaped.toStdString();
}

TEST(VisibleText, ANameIsCutInTheMiddleAndItsWholeVisibleFormKept)
{
    const struct {
        const char *name;
        QString text;
        qsizetype limit;
        QString shown;
    } cases[] = {
        {"short: whole", QStringLiteral("main"), 10, QStringLiteral("main")},
        {"at the limit: whole", QStringLiteral("0123456789"), 10, QStringLiteral("0123456789")},
        {"past it: start and end", QStringLiteral("feature/0123456789-end"), 11, QStringLiteral("featu\u20269-end")},
        {"escapes count as shown", QStringLiteral("\u202eniam"), 10, QStringLiteral("\\u202eniam")},
        {"a character past U+FFFF is never split", QStringLiteral("ab\U0001F600cdefgh\U0001F600yz"), 7,
         QStringLiteral("ab\u2026yz")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VisibleText::Name name = VisibleText::name(c.text, c.limit);
        EXPECT_EQ(name.shown, c.shown);
        // The full escaped text stays available beside the shortened one, and isCut is true
        // exactly when the two differ.
        EXPECT_EQ(name.whole, VisibleText::of(c.text));
        EXPECT_EQ(name.isCut(), c.shown != name.whole);
        EXPECT_LE(name.shown.size(), c.limit);
    }
    // A 241-character branch fits a menu.
    EXPECT_EQ(VisibleText::name(QString(241, QLatin1Char('b'))).shown.size(), VisibleText::kNameLimit);
}
