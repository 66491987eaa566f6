/*
 * Feeds literal JSON bodies to MessagesResponse::fromJson and checks what comes back. The first
 * test asks whether a body decodes at all and whether the error text agrees; the second takes
 * bodies that do decode and compares the two text accessors. Both walk a table whose row name goes
 * into the failure trace, so a new case needs only a new row.
 */
#include <Http/MessagesResponse.h>

#include <gtest/gtest.h>

// A reply is read only when every member callers rely on is there with its type; anything else
// fails the whole reply, with a reason.
TEST(MessagesResponseTest, ReadsOnlyCompleteReplies)
{
    struct Row {
        const char *name;
        const char *json;
        bool decodes;
    };
    const Row rows[] = {
        {"complete", R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":"Hi"}],
                        "model":"m","stop_reason":"end_turn","usage":{"input_tokens":12,"output_tokens":34}})",
         true},
        {"empty content", R"({"id":"a","role":"assistant","content":[],"model":"m","usage":{"input_tokens":0,"output_tokens":0}})",
         true},
        // A block of another kind (a tool call) has no text; the reply is still a reply.
        {"block without text", R"({"id":"a","role":"assistant","content":[{"type":"tool_use"}],"model":"m",
                                   "usage":{"input_tokens":1,"output_tokens":1}})",
         true},
        {"block without type", R"({"id":"a","role":"assistant","content":[{"text":"hi"}],"model":"m",
                                   "usage":{"input_tokens":1,"output_tokens":1}})",
         false},
        {"block not an object", R"({"id":"a","role":"assistant","content":["hi"],"model":"m","usage":{"input_tokens":1,"output_tokens":1}})",
         false},
        {"missing id", R"({"role":"assistant","content":[],"model":"m","usage":{"input_tokens":1,"output_tokens":1}})", false},
        {"missing role", R"({"id":"a","content":[],"model":"m","usage":{"input_tokens":1,"output_tokens":1}})", false},
        {"missing model", R"({"id":"a","role":"assistant","content":[],"usage":{"input_tokens":1,"output_tokens":1}})", false},
        {"missing usage", R"({"id":"a","role":"assistant","content":[],"model":"m"})", false},
        {"tokens as text", R"({"id":"a","role":"assistant","content":[],"model":"m","usage":{"input_tokens":"1","output_tokens":1}})",
         false},
        {"fractional tokens", R"({"id":"a","role":"assistant","content":[],"model":"m","usage":{"input_tokens":1.5,"output_tokens":1}})",
         false},
        {"missing output tokens", R"({"id":"a","role":"assistant","content":[],"model":"m","usage":{"input_tokens":1}})", false},
        {"an array", R"([])", false},
        {"not JSON", "<html>Bad gateway</html>", false},
        {"empty body", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop so that a reason left by one refused row cannot reach the next
        // row's check.
        QString error;
        const auto decoded = MessagesResponse::fromJson(QByteArray(row.json), &error);
        EXPECT_EQ(decoded.has_value(), row.decodes);
        // Checked in both directions: a decoded reply must leave the error empty, and a refused
        // one must fill it. For "missing id", decodes is false, so an empty error fails here.
        EXPECT_EQ(error.isEmpty(), row.decodes) << error.toStdString();
    }
}

// Callers put their own words in place of a missing first text, and only the first block counts.
TEST(MessagesResponseTest, FirstTextIsTheFirstBlocksOnly)
{
    struct Row {
        const char *name;
        const char *content;
        // nullopt means there is no first text; a present but empty string means the text is there
        // and has no characters.
        std::optional<QString> firstText;
    };
    const Row rows[] = {
        {"two blocks", R"([{"type":"text","text":"first"},{"type":"text","text":"second"}])", QStringLiteral("first")},
        {"an empty text", R"([{"type":"text","text":""}])", QString()},
        {"no block", "[]", std::nullopt},
        {"first block without text", R"([{"type":"tool_use"},{"type":"text","text":"later"}])", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Everything but the content is fixed and complete, so a row can differ only through its
        // blocks.
        const auto reply = MessagesResponse::fromJson(QByteArray(R"({"id":"m","role":"assistant","model":"c","content":)")
                                                      + row.content + R"(,"usage":{"input_tokens":1,"output_tokens":2}})");
        // Stops the whole test, since dereferencing an empty optional below would be undefined
        // behaviour.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->firstText(), row.firstText);
        // text() turns a missing first text into an empty string: for "first block without text"
        // it must give "", not "later".
        EXPECT_EQ(reply->text(), row.firstText.value_or(QString()));
    }
}
