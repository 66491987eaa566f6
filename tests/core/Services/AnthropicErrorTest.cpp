/*
 * Pins the error texts users read and the rule that a reply needs its usage but may have no
 * content blocks.
 */
#include "Services/AnthropicClient.h"

#include <gtest/gtest.h>

#include <type_traits>

// The client's error and reply are the kit's own types under the names the client's callers use.
static_assert(std::is_same_v<AnthropicError, ApiError>);
// If either name became a separate type, this file would stop compiling instead of failing a test.
static_assert(std::is_same_v<AnthropicResponse, MessagesResponse>);

TEST(AnthropicError, EachKindTheClientNamesReadsAsUsersSeeIt)
{
    using Kind = AnthropicError::Kind;
    // Kinds made with of() have a fixed text. The other factories add their detail: networkError
    // shows its argument raw after the prefix, and apiError puts the type in brackets before the
    // message.
    const struct {
        AnthropicError error;
        Kind kind;
        const char *description;
    } cases[] = {
        {AnthropicError::networkError(R"({"error":"overloaded"})"), Kind::networkError,
         R"(Network error: {"error":"overloaded"})"},
        {AnthropicError::of(Kind::invalidAPIKey), Kind::invalidAPIKey, "Invalid API key"},
        {AnthropicError::of(Kind::noAPIKey), Kind::noAPIKey, "No API key configured"},
        {AnthropicError::of(Kind::rateLimitExceeded), Kind::rateLimitExceeded, "Rate limit exceeded"},
        {AnthropicError::of(Kind::insufficientCredits), Kind::insufficientCredits, "Insufficient credits"},
        {AnthropicError::apiError("overloaded_error", "Try later"), Kind::apiError, "API error (overloaded_error): Try later"},
        {AnthropicError::decodingError("no usage"), Kind::decodingError, "Decoding error: no usage"},
        {AnthropicError::of(Kind::invalidURL), Kind::invalidURL, "Invalid URL"},
        {AnthropicError::of(Kind::cancelled), Kind::cancelled, "Request cancelled"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.description;
        // The expected text is decoded as UTF-8 and compared whole, so punctuation counts too.
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.description));
    }
}

TEST(AnthropicResponse, AReplyWithoutContentBlocksStillCarriesItsUsage)
{
    const std::optional<AnthropicResponse> reply = AnthropicResponse::fromJson(
        R"({"id":"msg_1","model":"m","role":"assistant","content":[],"usage":{"input_tokens":12,"output_tokens":34}})");
    // Stops the test here if parsing failed, since the lines below dereference the optional.
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->content.isEmpty());
    EXPECT_EQ(reply->usage.inputTokens, 12);
    EXPECT_EQ(reply->usage.outputTokens, 34);
    // The same reply without "usage" is refused as a whole; the missing counts are not read as
    // zero.
    EXPECT_FALSE(AnthropicResponse::fromJson(R"({"id":"msg_1","model":"m","role":"assistant","content":[]})"));
}
