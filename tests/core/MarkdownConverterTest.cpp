/*
 * Pins the HTML that MarkdownConverter makes from Markdown, including results that follow from its
 * passes running one after another over the same text. A table compares body fragments character
 * by character, and a second test checks the page built around such a body and which link schemes
 * are opened outside the application. The functions are called without an object, so the cases
 * share no state and can stand in any order.
 */
#include "ViewModels/Editor/MarkdownConverter.h"

#include <QUrl>
#include <gtest/gtest.h>

TEST(MarkdownConverter, GoldenBodies)
{
    struct Case {
        const char *name;
        QString markdown;
        QString body;
    };
    // Outside fences each line end becomes "<br>\n", even after a heading or list item; inside a
    // fence it stays a bare line feed, and <, > and & are escaped. A heading needs one to six # at
    // the very start of the line and a space after them. Pass order shows in the odd cases: in "-
    // [ ] see [docs](url)" the link text starts at the first bracket, so " ] see [docs" becomes
    // the link and no task box is left. In "* item *note*" the list's asterisk pairs with the next
    // one, leaving "note*".
    const Case cases[] = {
        {"heading, task with emphasis, link",
         QStringLiteral("# Plan\n- [ ] **Write** tests\nSee [docs](a.md)"),
         QStringLiteral("<h1>Plan</h1><br>\n<li class=\"task-list-item\">\u2610 "
                        "<strong>Write</strong> tests</li><br>\nSee <a href=\"a.md\">docs</a>")},
        {"heading levels", QStringLiteral("###### six\n## two"), QStringLiteral("<h6>six</h6><br>\n<h2>two</h2>")},
        {"not headings", QStringLiteral("#Title\n  # Title\n####### x"),
         QStringLiteral("#Title<br>\n  # Title<br>\n####### x")},
        {"emphasis", QStringLiteral("**bold** and *it* and ***both***"),
         QStringLiteral("<strong>bold</strong> and <em>it</em> and <strong><em>both</em></strong>")},
        {"emphasis runs before code spans", QStringLiteral("`a*b*c`"), QStringLiteral("<code>a<em>b</em>c</code>")},
        {"image syntax is a link", QStringLiteral("![alt](pic.png)"), QStringLiteral("!<a href=\"pic.png\">alt</a>")},
        {"task items", QStringLiteral("- [x] done\n- [X] done"),
         QStringLiteral("<li class=\"task-list-item\">\u2611 done</li><br>\n<li>[X] done</li>")},
        {"the link pass swallows a task's brackets", QStringLiteral("- [ ] see [docs](url)"),
         QStringLiteral("<li><a href=\"url\"> ] see [docs</a></li>")},
        {"emphasis takes a list's asterisk", QStringLiteral("* item *note*"),
         QStringLiteral("<em> item </em>note*")},
        {"ordered items", QStringLiteral("12. step\n12.step"), QStringLiteral("<li>step</li><br>\n12.step")},
        {"blank line", QStringLiteral("first\n\nsecond"), QStringLiteral("first<br>\n<br>\nsecond")},
        {"CRLF is one line end", QStringLiteral("a\r\nb\rc"), QStringLiteral("a<br>\nb<br>\nc")},
        {"raw HTML passes through", QStringLiteral("a <b>c</b> & d"), QStringLiteral("a <b>c</b> & d")},
        {"fence with an info string keeps its text literal",
         QStringLiteral("before\n```c++ {.numberLines}\nint *p = a<b> && *q*;\n# not a heading\n```\nafter"),
         QStringLiteral("before<br>\n<pre><code>int *p = a&lt;b&gt; &amp;&amp; *q*;\n# not a heading</code></pre><br>\n"
                        "after")},
        {"fence without info string", QStringLiteral("```\n- x\n```"), QStringLiteral("<pre><code>- x</code></pre>")},
        {"a fence never closed runs to the end", QStringLiteral("```js\nlet a = `t`;"),
         QStringLiteral("<pre><code>let a = `t`;</code></pre>")},
        {"an opening fence inside a block is its text", QStringLiteral("```\n```js\n```"),
         QStringLiteral("<pre><code>```js</code></pre>")},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(MarkdownConverter::bodyHtml(c.markdown), c.body) << c.name;
}

TEST(MarkdownConverter, PageWrapsTheBodyAndOnlyWebAndMailLinksLeave)
{
    const QString page = MarkdownConverter::pageHtml(QStringLiteral("# T"), MarkdownConverter::Theme::dark);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n")));
    // The body is indented by four spaces, and nothing, not even a line feed, follows the closing
    // html tag.
    EXPECT_TRUE(page.endsWith(QStringLiteral("<body>\n    <h1>T</h1>\n</body>\n</html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("#1e1e1e")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));

    // The upper-case scheme passes because QUrl stores schemes in lower case, so a comparison with
    // "https" is enough.
    for (const char *url : {"http://x.org", "HTTPS://x.org/a", "mailto:a@b.c"})
        EXPECT_TRUE(MarkdownConverter::opensExternally(QUrl(QString::fromLatin1(url)))) << url;
    // A relative link such as "a.md" has no scheme at all and is refused just like file,
    // javascript, ftp and smb.
    for (const char *url : {"file:///etc/passwd", "a.md", "javascript:alert(1)", "ftp://x.org", "smb://host/share", ""})
        EXPECT_FALSE(MarkdownConverter::opensExternally(QUrl(QString::fromLatin1(url)))) << url;
}
