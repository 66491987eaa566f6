#pragma once

#include <support/WaitUntil.h>

// What the Messages API client tests share: a client on a fake server, in-memory key store,
// temporary preferences and a fake clock, and helpers that wait for callbacks.
#include <Services/AnthropicClient.h>
#include <Services/Logger.h>
#include <Services/Preferences.h>

#include <Security/SecretStore.h>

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
        return AnthropicError::of(AnthropicError::Kind::transport, QStringLiteral("test: no callback"));
    return *result;
}

/// The log so far, one "LEVEL Category message" line per entry.
inline QStringList logLines()
{
    QCoreApplication::processEvents(); // the log may take its entries in from the event loop
    QStringList lines;
    for (const LogEntry &e : Logger::shared().entries())
        lines << logLevelName(e.level) + QLatin1Char(' ') + logCategoryName(e.category) + QLatin1Char(' ') + e.message;
    return lines;
}

class AnthropicFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
    FakeClock clock;
    InMemorySecretStore secrets;
    KeychainService keychain{secrets};
    TokenUsageTracker tracker{&prefs, clock};
    FakeHttpServer server;

    void SetUp() override { Logger::shared().clearEntries(); }

    /// A client on this fixture's stores, clock and server (or on `root`).
    std::unique_ptr<AnthropicClient> makeClient(std::optional<QString> root = {})
    {
        AnthropicClient::Options options;
        options.keychain = &keychain;
        options.tracker = &tracker;
        options.preferences = &prefs;
        options.clock = &clock;
        options.apiRoot = root ? root : std::optional<QString>(server.url());
        return std::make_unique<AnthropicClient>(options);
    }

    std::unique_ptr<AnthropicClient> clientWithKey()
    {
        keychain.saveAPIKey(kKey);
        return makeClient();
    }

    static AnthropicResult<AnthropicResponse> send(AnthropicClient &client, const QList<AnthropicMessage> &messages,
                                                   qint64 maxTokens = 100)
    {
        return await<AnthropicResponse>([&](auto done) {
            client.createMessage(QStringLiteral("claude-test"), messages, maxTokens, nullptr, done);
        });
    }
};

} // namespace anthropic_test
