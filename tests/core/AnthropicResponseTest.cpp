#include <Services/AnthropicResponse.h>
#include <Services/DiffAssistant.h>

#include <gtest/gtest.h>

// The reply is decoded strictly: any missing or mistyped member fails the whole reply.
TEST(AnthropicResponseTest, DecodesOnlyCompleteReplies)
{
    struct Row {
        const char *name;
        const char *json;
        bool decodes;
    };
    const Row rows[] = {
        {"complete", R"({"id":"msg_1","type":"message","content":[{"type":"text","text":"Hi"}],"model":"m",
                        "stop_reason":"end_turn","usage":{"input_tokens":12,"output_tokens":34}})",
         true},
        {"empty content", R"({"id":"a","content":[],"model":"m","usage":{"input_tokens":0,"output_tokens":0}})", true},
        {"block without text", R"({"id":"a","content":[{"type":"tool_use"}],"model":"m",
                                   "usage":{"input_tokens":1,"output_tokens":1}})",
         false},
        {"text not a string", R"({"id":"a","content":[{"type":"text","text":5}],"model":"m",
                                  "usage":{"input_tokens":1,"output_tokens":1}})",
         false},
        {"block not an object", R"({"id":"a","content":["hi"],"model":"m","usage":{"input_tokens":1,"output_tokens":1}})",
         false},
        {"missing id", R"({"content":[],"model":"m","usage":{"input_tokens":1,"output_tokens":1}})", false},
        {"missing model", R"({"id":"a","content":[],"usage":{"input_tokens":1,"output_tokens":1}})", false},
        {"missing usage", R"({"id":"a","content":[],"model":"m"})", false},
        {"tokens as text", R"({"id":"a","content":[],"model":"m","usage":{"input_tokens":"1","output_tokens":1}})", false},
        {"fractional tokens", R"({"id":"a","content":[],"model":"m","usage":{"input_tokens":1.5,"output_tokens":1}})",
         false},
        {"missing output tokens", R"({"id":"a","content":[],"model":"m","usage":{"input_tokens":1}})", false},
        {"an array", R"([])", false},
        {"not JSON", "<html>Bad gateway</html>", false},
        {"empty body", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const auto decoded = AnthropicResponse::decode(QByteArray(row.json), &error);
        EXPECT_EQ(decoded.has_value(), row.decodes);
        EXPECT_EQ(error.isEmpty(), row.decodes) << error.toStdString();
    }

    const auto reply = AnthropicResponse::decode(R"({"id":"msg_1","content":[{"type":"text","text":"first"},
        {"type":"text","text":"second"}],"model":"claude","usage":{"input_tokens":12,"output_tokens":34}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, QStringLiteral("msg_1"));
    EXPECT_EQ(reply->model, QStringLiteral("claude"));
    EXPECT_EQ(reply->usage, (AnthropicResponse::Usage{12, 34}));
    EXPECT_EQ(reply->firstText(), QStringLiteral("first"));
}

TEST(AnthropicResponseTest, RiskListKeepsOnlyDashLines)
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
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiffAssistant::parseRisks(row.reply), row.risks);
    }
}
