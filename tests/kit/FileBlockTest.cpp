/*
 * Feeds whole reply strings to FileBlock::parseAll and compares the path and content pairs it
 * returns with a table, covering fences that yield blocks as well as near misses that yield none.
 */
#include <Execution/FileBlock.h>

#include <gtest/gtest.h>

TEST(FileBlock, ParsesRepliesAsWritten)
{
    struct Case {
        const char *name;
        QString reply;
        QList<FileBlock> expected;
    };
    // An empty expected list means the reply must give no block at all, which is different from a
    // block with empty content.
    const Case cases[] = {
        {"one block keeps the line end before the fence", QStringLiteral("x\n```file:src/a.txt\nhello\n```\ny"),
         {{QStringLiteral("src/a.txt"), QStringLiteral("hello\n")}}},
        {"two blocks in order",
         QStringLiteral("```file:a\n1\n```\ntext\n```file:b/c.h\n2\n```"),
         {{QStringLiteral("a"), QStringLiteral("1\n")}, {QStringLiteral("b/c.h"), QStringLiteral("2\n")}}},
        {"a trailing space stays in the name", QStringLiteral("```file:a.txt \nx\n```"),
         {{QStringLiteral("a.txt "), QStringLiteral("x\n")}}},
        {"a CRLF line end does not put a CR in the name", QStringLiteral("```file:a.txt\r\nx\r\n```"),
         {{QStringLiteral("a.txt"), QStringLiteral("x\r\n")}}},
        {"the prompt's own example",
         QStringLiteral("```file:path/to/file.ext\nfile content here\n```"),
         {{QStringLiteral("path/to/file.ext"), QStringLiteral("file content here\n")}}},
        {"three backticks inside end the block there", QStringLiteral("```file:a\nbefore```after\n```"),
         {{QStringLiteral("a"), QStringLiteral("before")}}},
        {"a single backtick leaves the block unmatched", QStringLiteral("```file:a\nuse `x` here\n```"), {}},
        {"an ordinary code fence is no file", QStringLiteral("```cpp\nint x;\n```"), {}},
        {"no path", QStringLiteral("```file:\nx\n```"), {}},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed row name tells
    // which reply was parsed wrongly.
    for (const Case &c : cases)
        EXPECT_EQ(FileBlock::parseAll(c.reply), c.expected) << c.name;
}
