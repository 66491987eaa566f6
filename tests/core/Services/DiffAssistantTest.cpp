/*
 * Checks how a free-text reply becomes a list of risks: a line counts when its first character
 * after any indent is a dash, and the rest of it, trimmed, is the risk.
 */
#include <Services/DiffAssistant.h>

#include <gtest/gtest.h>

TEST(DiffAssistantTest, RiskListKeepsOnlyDashLines)
{
    struct Row {
        const char *name;
        QString reply;
        QStringList risks;
    };
    const Row rows[] = {
        {"plain dash lines", "- SQL injection in login\n- Breaking API change", {"SQL injection in login", "Breaking API change"}},
        {"headings and prose ignored", "Risks found:\n\n- Missing null check\nOverall fine.", {"Missing null check"}},
        {"indented dash line", "  - word", {"word"}},
        {"tabs after the dash", "-\tcrash on empty input\t ", {"crash on empty input"}},
        {"lone dash", "-\n- real", {"", "real"}},
        {"carriage returns", "- one\r\n- two\r\n", {"one", "two"}},
        {"no risks in prose", "No risks were found in this change.", {}},
        {"numbered and bulleted lists", "1. Memory leak\n* Race\n\u2022 Deadlock", {}},
        {"double dash keeps the second", "-- flag removed", {"- flag removed"}},
        {"empty text", "", {}},
    };
    // Just one dash is taken off, so "-- flag removed" gives "- flag removed", and a lone "-"
    // still yields an entry, an empty one.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiffAssistant::parseRisks(row.reply), row.risks);
    }
}
