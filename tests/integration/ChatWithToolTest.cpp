// The chat window's model driving the real `zelto` against a scripted Messages server.
#include <Security/UnifiedKeychainManager.h>
#include <Services/ZeltoCliBridge.h>
#include <ViewModels/Chat/ChatWindowModel.h>

#include <Security/SecretStore.h>

#include "support/FakeClock.h"
#include "support/FakeMessages.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>
#include <algorithm>

TEST(ChatWithTool, EachTurnCarriesTheConversationSoFarAndTheWindowsKey)
{
    const QString zelto = qEnvironmentVariable("ZW_ZELTO", QStringLiteral(ZW_BINARY_DIR "/zelto"));
    ASSERT_TRUE(QFileInfo(zelto).isExecutable()) << zelto.toStdString();
    FakeHttpServer server;
    server.enqueue(FakeMessages::stream(QStringLiteral("Hi, how can I help?")));
    // A reply that would retitle and clear a terminal and turn a name around, among a line
    // break, a tab and an emoji.
    const QString hostile = QStringLiteral("You said \x1b]0;PWNED\x07\x1b[2Jx\u202egnp.exe\nline two\t\U0001F600 \u009b1m");
    server.enqueue(FakeMessages::stream(hostile));

    ScratchFolder scratch;
    InMemorySecretStore secrets;
    UnifiedKeychainManager keychain = UnifiedKeychainManager::application(secrets);
    FakeClock clock;
    ZeltoCliBridge::Options options;
    options.applicationDir = QFileInfo(zelto).absolutePath();
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.remove(QStringLiteral("ANTHROPIC_API_KEY"));
    options.environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), server.url());
    options.environment.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
    ChatWindowModel model(std::make_unique<ZeltoCliBridge>(options, clock), keychain, scratch.prefs());

    bool saved = false;
    model.saveKey(QStringLiteral("sk-ant-chat-window"), [&](const std::optional<QString> &) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    model.startOrStop();
    ASSERT_TRUE(waitUntil([&] { return model.inputEnabled(); }));

    const auto replies = [&] {
        return std::count_if(model.bridge().rows().cbegin(), model.bridge().rows().cend(),
                             [](const ZeltoCliBridge::Row &row) { return row.kind == ZeltoCliBridge::Row::Kind::assistant; });
    };
    ASSERT_TRUE(model.send(QStringLiteral("hello")));
    ASSERT_TRUE(waitUntil([&] { return replies() == 1; }));
    ASSERT_TRUE(model.send(QStringLiteral("what did I say?")));
    ASSERT_TRUE(waitUntil([&] { return replies() == 2; }));

    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(1).headers.value("x-api-key"), QByteArray("sk-ant-chat-window"));
    const QJsonArray messages = FakeMessages::body(requests.at(1)).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 3);
    const QStringList expected[] = {
        {QStringLiteral("user"), QStringLiteral("hello")},
        {QStringLiteral("assistant"), QStringLiteral("Hi, how can I help?")},
        {QStringLiteral("user"), QStringLiteral("what did I say?")},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject turn = messages.at(i).toObject();
        EXPECT_EQ(turn.value(QStringLiteral("role")).toString(), expected[i].at(0));
        // Content may be a string or a list of text blocks.
        const QJsonValue content = turn.value(QStringLiteral("content"));
        const QString text = content.isString()
                                 ? content.toString()
                                 : content.toArray().at(0).toObject().value(QStringLiteral("text")).toString();
        EXPECT_EQ(text, expected[i].at(1));
    }
    // The tool carried the reply escaped and the window read back exactly what was sent; it
    // shows it with its lines, its tab and its emoji, and every control as an escape.
    const ZeltoCliBridge::Row &last = model.bridge().rows().last();
    EXPECT_EQ(last.kind, ZeltoCliBridge::Row::Kind::assistant);
    EXPECT_EQ(last.text, hostile);
    EXPECT_EQ(model.shownRow(int(model.bridge().rows().size() - 1)).text,
              QStringLiteral("You said \\x1b]0;PWNED\\x07\\x1b[2Jx\\u202egnp.exe\nline two\t\U0001F600 \\u009b1m"));
}
