/*
 * Pins the exact HTML that the Markdown converter gives for short inputs, the page wrapped around
 * it, and the rule for which links leave the app. The converter is called through static
 * functions, so the tests share no state and can run in any order. Expected bodies are compared as
 * whole strings, so a changed space, line end or escape fails a case. Several cases fix side
 * effects of the order of the inline passes, not what a general Markdown parser would give.
 */
#include "ViewModels/Editor/MarkdownConverter.h"

#include <QUrl>
#include <gtest/gtest.h>

// The cases document pass order. In "- [ ] see [docs](url)" the link pass takes everything from
// the first bracket as link text, so no "[ ]" is left to mark a task and the line falls back to a
// plain bullet. In "* item *note*" emphasis pairs the first two asterisks, which removes the list
// marker. Reordering the passes changes these results.
TEST(MarkdownConverter, GoldenBodies)
{
    struct Case {
        const char *name;
        QString markdown;
        QString body;
    };
    // Inputs are written with bare line feeds except in the CRLF case, where "a\r\nb\rc" must give
    // two breaks, not three. Blocks in the expected text are joined by one line feed, with none
    // after the last.
    const Case cases[] = {
        {"heading, task with emphasis, link",
         QStringLiteral("# Plan\n- [ ] **Write** tests\nSee [docs](a.md)"),
         QStringLiteral("<h1>Plan</h1>\n<ul class=\"tasks\"><li class=\"task-list-item\">\u2610 "
                        "<strong>Write</strong> tests</li></ul>\n<p>See <a href=\"a.md\">docs</a></p>")},
        {"heading levels", QStringLiteral("###### six\n## two"), QStringLiteral("<h6>six</h6>\n<h2>two</h2>")},
        {"not headings: one paragraph, its line breaks kept", QStringLiteral("#Title\n  # Title\n####### x"),
         QStringLiteral("<p>#Title<br>  # Title<br>####### x</p>")},
        {"emphasis", QStringLiteral("**bold** and *it* and ***both***"),
         QStringLiteral("<p><strong>bold</strong> and <em>it</em> and <strong><em>both</em></strong></p>")},
        {"emphasis runs before code spans", QStringLiteral("`a*b*c`"), QStringLiteral("<p><code>a<em>b</em>c</code></p>")},
        {"image syntax is a link", QStringLiteral("![alt](pic.png)"), QStringLiteral("<p>!<a href=\"pic.png\">alt</a></p>")},
        {"task items, and a capital X is a bullet", QStringLiteral("- [x] done\n- [X] done"),
         QStringLiteral("<ul class=\"tasks\"><li class=\"task-list-item\">\u2611 done</li></ul>\n<ul><li>[X] done</li></ul>")},
        {"the link pass swallows a task's brackets", QStringLiteral("- [ ] see [docs](url)"),
         QStringLiteral("<ul><li><a href=\"url\"> ] see [docs</a></li></ul>")},
        {"emphasis takes a list's asterisk", QStringLiteral("* item *note*"),
         QStringLiteral("<p><em> item </em>note*</p>")},
        {"numbered items that count from one, blank lines between them",
         QStringLiteral("1. one\n2. two\n\n3. three\nafter"),
         QStringLiteral("<ol><li>one</li><li>two</li><li>three</li></ol>\n<p>after</p>")},
        {"other numbers are kept as written", QStringLiteral("12. step\n12.step"),
         QStringLiteral("<ul class=\"numbered\"><li>12. step</li></ul>\n<p>12.step</p>")},
        {"a blank line ends a paragraph", QStringLiteral("first\n\nsecond"), QStringLiteral("<p>first</p>\n<p>second</p>")},
        {"CRLF is one line end", QStringLiteral("a\r\nb\rc"), QStringLiteral("<p>a<br>b<br>c</p>")},
        {"raw HTML is text", QStringLiteral("a <b>c</b> & d"), QStringLiteral("<p>a &lt;b&gt;c&lt;/b&gt; &amp; d</p>")},
        {"a picture in raw HTML is text",
         QStringLiteral("<img src=\"/dev/zero\" width=30000 height=30000>"),
         QStringLiteral("<p>&lt;img src=&quot;/dev/zero&quot; width=30000 height=30000&gt;</p>")},
        {"markup in a heading and a list item is text", QStringLiteral("# <table>\n- <td>x"),
         QStringLiteral("<h1>&lt;table&gt;</h1>\n<ul><li>&lt;td&gt;x</li></ul>")},
        {"a link address cannot leave its attribute", QStringLiteral("[x](a\" onclick=\"b) [y](<c>)"),
         QStringLiteral("<p><a href=\"a&quot; onclick=&quot;b\">x</a> <a href=\"&lt;c&gt;\">y</a></p>")},
        {"emphasis inside a link address is taken out again", QStringLiteral("[x](a*b*c) [y](**d**)"),
         QStringLiteral("<p><a href=\"abc\">x</a> <a href=\"d\">y</a></p>")},
        {"fence with an info string keeps its text literal",
         QStringLiteral("before\n```c++ {.numberLines}\nint *p = a<b> && *q*;\n# not a heading\n```\nafter"),
         QStringLiteral("<p>before</p>\n<pre><code>int *p = a&lt;b&gt; &amp;&amp; *q*;\n# not a heading</code></pre>\n"
                        "<p>after</p>")},
        {"fence without info string", QStringLiteral("```\n- x\n```"), QStringLiteral("<pre><code>- x</code></pre>")},
        {"a fence never closed runs to the end", QStringLiteral("```js\nlet a = `t`;"),
         QStringLiteral("<pre><code>let a = `t`;</code></pre>")},
        {"an opening fence inside a block is its text", QStringLiteral("```\n```js\n```"),
         QStringLiteral("<pre><code>```js</code></pre>")},
    };
    // EXPECT keeps the loop going after a mismatch, so one run lists all failing cases by name.
    for (const Case &c : cases)
        EXPECT_EQ(MarkdownConverter::bodyHtml(c.markdown), c.body) << c.name;
}

// The page test checks the frame, not the whole style sheet, so styles can change without touching
// it.
TEST(MarkdownConverter, PageWrapsTheBodyAndOnlyWebAndMailLinksLeave)
{
    const QString page = MarkdownConverter::pageHtml(QStringLiteral("# T"), MarkdownConverter::Theme::dark);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n")));
    // The body is indented by four spaces inside the page, unlike the plain result of bodyHtml.
    EXPECT_TRUE(page.endsWith(QStringLiteral("<body>\n    <h1>T</h1>\n</body>\n</html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("#1e1e1e")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));

    // The upper-case scheme passes because QUrl stores schemes in lower case.
    for (const char *url : {"http://x.org", "HTTPS://x.org/a", "mailto:a@b.c"})
        EXPECT_TRUE(MarkdownConverter::opensExternally(QUrl(QString::fromLatin1(url)))) << url;
    // The relative address "a.md" has no scheme at all, so it must be refused like the schemes
    // that are not web or mail.
    for (const char *url : {"file:///etc/passwd", "a.md", "javascript:alert(1)", "ftp://x.org", "smb://host/share", ""})
        EXPECT_FALSE(MarkdownConverter::opensExternally(QUrl(QString::fromLatin1(url)))) << url;
}

// No clock is read here. With two million brackets, trying each against the rest of the line is
// about 2,000,000 x 2,000,000 / 2 = 2 trillion steps, so a slow pass shows up as a run that hardly
// ends.
TEST(MarkdownConverter, APathologicalLineCostsLinearTime)
{
    // Every "[" would be tried against the rest of the line: quadratic, minutes for this line.
    const QString brackets = QString(2'000'000, QLatin1Char('['));
    // Brackets that form no link must come back unchanged, in a single paragraph.
    EXPECT_EQ(MarkdownConverter::bodyHtml(brackets), QStringLiteral("<p>") + brackets + QStringLiteral("</p>"));
    // Nested tables that once took minutes to lay out are now characters.
    const QString tables = QStringLiteral("<table><tr><td>").repeated(500);
    // Escaping turns each "<" into "&lt;", so a literal "<table" can no longer occur in the body.
    EXPECT_FALSE(MarkdownConverter::bodyHtml(tables).contains(QLatin1String("<table")));
}
