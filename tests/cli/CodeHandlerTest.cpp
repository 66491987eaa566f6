/*
 * Checks two string functions of CodeHandler: one strips Markdown code fences from a model reply,
 * the other builds the request text that carries a file along. Both are called without an object,
 * so the tests need no client or console.
 */
#include "CodeHandler.h"

#include <gtest/gtest.h>

TEST(CodeHandler, CleanCodeOutputUnwrapsFencesAndTrims)
{
    struct Case {
        const char *name;
        QString reply;
        QString code;
    };
    // Just the fences go; the newline after a closing fence stays, so a block followed by "Done."
    // on the next line ends up with a blank line between them. Trimming touches the ends of the
    // whole result.
    const Case cases[] = {
        {"one block with a language word", QStringLiteral("```python\ndef f():\n    return 1\n```\n"),
         QStringLiteral("def f():\n    return 1")},
        {"prose around a block is kept", QStringLiteral("Here:\n```js\nx()\n```\nDone."), QStringLiteral("Here:\nx()\n\nDone.")},
        {"two blocks, text between stays", QStringLiteral("```c\na;\n```\nand\n```\nb;\n```"), QStringLiteral("a;\n\nand\nb;")},
        {"info string with a plus sign", QStringLiteral("```c++\nint x;\n```"), QStringLiteral("int x;")},
        {"info string with a hyphen", QStringLiteral("```objective-c\n@end\n```"), QStringLiteral("@end")},
        {"info string with digits and attributes", QStringLiteral("```python3 title=\"a.py\"\nprint(1)\n```"),
         QStringLiteral("print(1)")},
        {"opening fence without a closing one is only trimmed", QStringLiteral("  ```py\nx = 1\n"), QStringLiteral("```py\nx = 1")},
        {"no fences: only trimmed", QStringLiteral("\n\n  int main() {}\n\t"), QStringLiteral("int main() {}")},
        {"backslash sequences inside code survive", QStringLiteral("```c\nputs(\"a\\nb\");\n```"),
         QStringLiteral("puts(\"a\\nb\");")},
        {"empty reply", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeHandler::cleanCodeOutput(c.reply), c.code);
    }
}

TEST(CodeHandler, FileRequestStartsWithThePathAsTyped)
{
    // The leading ./ must survive, and content without a final newline gets one so that the
    // closing fence starts its own line.
    EXPECT_EQ(CodeHandler::requestWithFile(QStringLiteral("./src/a.py"), QStringLiteral("x = 1"), QStringLiteral("rename x")),
              QStringLiteral("File: ./src/a.py\n\nCurrent content:\n```\nx = 1\n```\n\nRequest: rename x"));
}
