#include <Platform/Clock.h>
#include <Security/SecretStore.h>
#include <Services/KeychainService.h>
#include <Services/KitConversation.h>

#include "support/FakeHttpServer.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sends through the window's operation and runs the event loop until it has finished; the
// timer only guards against a send that never ends.
std::optional<QString> sendAndWait(KitConversation &chat, const QString &text)
{
    std::optional<QString> error;
    bool done = false;
    QEventLoop loop;
    chat.sendOperation()(text, [&](const std::optional<QString> &e) {
        error = e;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    EXPECT_TRUE(done);
    return error;
}

} // namespace

TEST(KitConversation, SendsOnTheStoredKeyAndSaysWhenThereIsNone)
{
    FakeHttpServer server;
    qputenv("ANTHROPIC_BASE_URL", server.url().toUtf8());
    InMemorySecretStore secrets;
    KeychainService keychain(secrets);
    KitConversation chat(keychain, Clock::system());

    EXPECT_EQ(sendAndWait(chat, QStringLiteral("hi")),
              QStringLiteral("No Anthropic API key is stored. Add one in Settings, then send again."));
    EXPECT_TRUE(server.requests().isEmpty());

    // Stored afterwards: the next send reads it again.
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("sk-stored-0123456789")).ok());
    server.enqueue(FakeHttpServer::sse({"data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\","
                                        "\"text\":\"Hello\"}}\n\ndata: {\"type\":\"message_stop\"}\n\n"}));
    EXPECT_EQ(sendAndWait(chat, QStringLiteral("hi")), std::nullopt);
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), "sk-stored-0123456789");
    ASSERT_EQ(chat.conversation().messages().size(), 2);
    EXPECT_EQ(chat.conversation().messages().last().content, QStringLiteral("Hello"));
    qunsetenv("ANTHROPIC_BASE_URL");
}
