/*
 * Checks the single edit that TextChange::between derives from two versions of a text. Table rows
 * give the expected start, removed length and inserted text. The loop then replays the edit on the
 * old text, which must yield the new one, and sends old positions through map.
 */
#include "ViewModels/Editor/TextChange.h"

#include <QList>

#include <gtest/gtest.h>

TEST(TextChange, FindsTheOneChangedStretchAndMapsPositionsAroundIt)
{
    const struct {
        const char *name;
        QString before, after;
        // Offsets count UTF-16 units, as QString does, so the emoji row starts at 1 and removes 2.
        qsizetype start, removed;
        QString inserted;
        // A position in `before` and where it is in `after`.
        QList<std::pair<qsizetype, qsizetype>> moves;
    } cases[] = {
        {"an append keeps every old position, the end included", "a\nb\n", "a\nb\nAGENT\n", 4, 0, "AGENT\n",
         {{0, 0}, {3, 3}, {4, 4}}},
        {"a line put in at the top moves everything after it", "a\nb\n", "top\na\nb\n", 0, 0, "top\n",
         {{1, 5}, {4, 8}}},
        {"a replaced word: before stays, after moves, inside keeps its offset", "one two three", "one 2 three", 4, 3,
         "2", {{3, 3}, {4, 4}, {5, 5}, {6, 5}, {7, 5}, {13, 11}}},
        {"a removal", "keep gone keep", "keep keep", 5, 5, "", {{2, 2}, {7, 5}, {14, 9}}},
        {"the same text", "same", "same", 4, 0, "", {{2, 2}, {4, 4}}},
        {"from nothing", "", "new", 0, 0, "new", {{0, 0}}},
        {"repeated text matched from both ends without overlap", "aaa", "aaaa", 3, 0, "a", {{3, 3}}},
        // U+1F600 twice differs in its low half only: the change takes the whole character.
        {"a surrogate pair is never split", QString::fromUtf8("x\xF0\x9F\x98\x80y"), QString::fromUtf8("x\xF0\x9F\x98\x81y"),
         1, 2, QString::fromUtf8("\xF0\x9F\x98\x81"), {{0, 0}, {3, 3}}},
    };
    for (const auto &c : cases) {
        const TextChange change = TextChange::between(c.before, c.after);
        EXPECT_EQ(change.start, c.start) << c.name;
        EXPECT_EQ(change.removed, c.removed) << c.name;
        EXPECT_EQ(change.inserted, c.inserted) << c.name;
        QString applied = c.before;
        applied.replace(change.start, change.removed, change.inserted);
        EXPECT_EQ(applied, c.after) << c.name;
        // With "two" replaced by "2" at 4, position 13 moves to 13 - 3 + 1 = 11, while 6, two
        // units into the removed word, stops at the end of the shorter insertion, 5.
        for (const auto &[from, to] : c.moves)
            EXPECT_EQ(change.map(from), to) << c.name << ": " << from;
    }
}
