#include <Platform/AnthropicEndpoint.h>

#include <gtest/gtest.h>

TEST(AnthropicEndpoint, OneRuleForEveryBaseUrl)
{
    struct Row {
        const char *value;
        const char *messagesUrl; // nullptr: refused
        const char *reason = ""; // a word of the refusal
    };
    const Row rows[] = {
        {"", "https://api.anthropic.com/v1/messages"},
        {"   ", "https://api.anthropic.com/v1/messages"},
        {"https://api.anthropic.com", "https://api.anthropic.com/v1/messages"},
        {" https://proxy.example.com/anthropic/ ", "https://proxy.example.com/anthropic/v1/messages"},
        {"HTTPS://Proxy.Example.com//", "https://proxy.example.com/v1/messages"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/messages"},
        {"http://localhost:9000/", "http://localhost:9000/v1/messages"},
        {"http://127.3.4.5", "http://127.3.4.5/v1/messages"},
        {"http://[::1]:8080", "http://[::1]:8080/v1/messages"},
        {"http://example.com", nullptr, "plain http"},
        {"http://10.0.0.2:8080", nullptr, "plain http"},
        {"http://localhost.example.com", nullptr, "plain http"},
        {"ftp://127.0.0.1", nullptr, "absolute https"},
        {"https://", nullptr, "absolute https"},
        {"api.anthropic.com", nullptr, "absolute https"},
        {"/v1", nullptr, "absolute https"},
        {"https://proxy.example.com/?key=1", nullptr, "query"},
        {"https://proxy.example.com?", nullptr, "query"},
        {"http://127.0.0.1:8080/#top", nullptr, "fragment"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        const AnthropicEndpoint::Resolution root = AnthropicEndpoint::resolveRoot(QString::fromUtf8(row.value));
        ASSERT_EQ(root.ok(), row.messagesUrl != nullptr) << root.error().toStdString();
        if (root) {
            EXPECT_EQ(AnthropicEndpoint::messagesUrl(root.value()).toString(), QString::fromUtf8(row.messagesUrl));
            EXPECT_EQ(AnthropicEndpoint::apiBase(root.value()) + QStringLiteral("/messages"),
                      QString::fromUtf8(row.messagesUrl));
        } else {
            EXPECT_TRUE(root.error().startsWith(QStringLiteral("ANTHROPIC_BASE_URL is not usable: ")));
            EXPECT_TRUE(root.error().contains(QLatin1String(row.reason))) << root.error().toStdString();
        }
    }
}

TEST(AnthropicEndpoint, NeverRepeatsCredentialsOfTheValue)
{
    // A refused value is not repeated: it may carry credentials.
    const auto refused = AnthropicEndpoint::resolveRoot(QStringLiteral("http://user:hunter2@example.com"));
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().contains(QStringLiteral("hunter2")));

    // An accepted one is shown without them.
    const auto accepted = AnthropicEndpoint::resolveRoot(QStringLiteral("https://user:hunter2@proxy.example.com/a"));
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(AnthropicEndpoint::forDisplay(AnthropicEndpoint::messagesUrl(accepted.value())),
              QStringLiteral("https://proxy.example.com/a/v1/messages"));
}
