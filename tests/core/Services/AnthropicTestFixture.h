#pragma once

#include <support/WaitUntil.h>

// What the Messages API client tests share: a client on a fake server, in-memory key store,
// temporary preferences and log, a fake clock, and helpers that wait for callbacks.
#include <Services/APIKeyState.h>
#include <Services/AnthropicClient.h>
#include <Services/Logger.h>
#include <Services/Preferences.h>

#include <Platform/Background.h>
#include <Security/APIKeyAccounts.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace anthropic_test {

inline const QString kKey = QStringLiteral("sk-ant-test-0123456789");

/// A 200 body with the given usage and content array.
inline QByteArray okReply(qint64 in, qint64 out, const QByteArray &content = R"([{"type":"text","text":"Hello"}])")
{
    return R"({"id":"msg_01","type":"message","role":"assistant","model":"claude-3-haiku-20240307","content":)" + content
        + R"(,"stop_reason":"end_turn","usage":{"input_tokens":)" + QByteArray::number(in) + R"(,"output_tokens":)"
        + QByteArray::number(out) + "}}";
}

/// A 200 body whose one content block holds `text`.
inline QByteArray textReply(const QString &text)
{
    const QJsonArray content{QJsonObject{{"type", "text"}, {"text", text}}};
    return okReply(1, 2, QJsonDocument(content).toJson(QJsonDocument::Compact));
}

/// Starts an operation with a callback and waits for it to run.
template <typename T, typename Start>
AnthropicResult<T> await(Start start)
{
    std::optional<AnthropicResult<T>> result;
    start([&](const AnthropicResult<T> &r) { result = r; });
    if (!waitUntil([&] { return result.has_value(); }))
        return ApiError::networkError(QStringLiteral("test: no callback"));
    return *result;
}

class AnthropicFixture : public ::testing::Test {
protected:
    // A key read the client or the key presence started may still be on a worker: it ends
    // before the stores it reads go.
    ~AnthropicFixture() override { Background::finish(); }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
    FakeClock clock;
    InMemorySecretStore secrets;
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
    /// The key presence the fixture's clients tell and ask, as the application's do.
    APIKeyState keyState{keychain};

    /// The keyring account of the key the application's client sends.
    static QString anthropicAccount() { return APIKeyAccounts::rawValue(APIKeyType::anthropic); }
    TokenUsageTracker tracker{prefs, clock};
    FakeHttpServer server;
    Logger logger{dir.filePath(QStringLiteral("Logs")), false};

    /// The log so far, one "LEVEL Category message" line per entry.
    QStringList logLines()
    {
        QCoreApplication::processEvents(); // the log may take its entries in from the event loop
        QStringList lines;
        for (const LogEntry &e : logger.entries())
            lines << logLevelName(e.level) + QLatin1Char(' ') + logCategoryName(e.category) + QLatin1Char(' ') + e.message;
        return lines;
    }

    /// A client on this fixture's stores, clock and server (or on `root`).
    std::unique_ptr<AnthropicClient> makeClient(std::optional<QString> root = {})
    {
        return std::make_unique<AnthropicClient>(options(root ? root : std::optional<QString>(server.url())));
    }

    /// What a client of this fixture is built on (`root` unset: the environment's).
    AnthropicClient::Options options(std::optional<QString> root = {})
    {
        return {.keychain = &keychain,
                .tracker = tracker,
                .preferences = prefs,
                .clock = clock,
                .logger = logger,
                .apiRoot = std::move(root),
                .keyState = &keyState};
    }

    std::unique_ptr<AnthropicClient> clientWithKey()
    {
        keychain.saveAPIKey(kKey, anthropicAccount());
        return makeClient();
    }

    static AnthropicResult<MessagesResponse> send(AnthropicClient &client, const QList<Message> &messages,
                                                  int maxTokens = 100, std::optional<QString> system = {})
    {
        return await<MessagesResponse>([&](auto done) {
            client.createMessage({QStringLiteral("claude-test"), messages, maxTokens, system}, nullptr, done);
        });
    }
};

} // namespace anthropic_test
