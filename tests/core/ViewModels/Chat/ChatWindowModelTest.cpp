#include <Services/APIKeyState.h>
#include <Services/ChatKeyStore.h>
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/UnifiedKeychainManager.h>
#include <Security/APIKeyAccounts.h>
#include <Services/Preferences.h>
#include <Services/ZeltoCliBridge.h>
#include <ViewModels/Chat/ChatWindowModel.h>

#include <Security/SecretStore.h>

#include "support/FakeClock.h"
#include "support/HeldSecretStore.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <Platform/Background.h>

#include <gtest/gtest.h>

namespace {

struct ChatWindowFixture {
    ScratchFolder scratch;
    InMemorySecretStore secrets;
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
    FakeClock clock;

    /// No tool to find; a key in the environment unless told otherwise, as the tool may find one there.
    ZeltoCliBridge::Options noTool(bool keyInEnvironment = true)
    {
        ZeltoCliBridge::Options options;
        options.applicationDir = scratch.filePath(QStringLiteral("none"));
        options.environment = QProcessEnvironment();
        options.environment.insert(QStringLiteral("PATH"), scratch.filePath(QStringLiteral("none")));
        if (keyInEnvironment)
            options.environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-environment"));
        return options;
    }

    std::unique_ptr<ZeltoCliBridge> bridge(ZeltoCliBridge::Options options)
    {
        return std::make_unique<ZeltoCliBridge>(std::move(options), clock);
    }

    std::optional<QByteArray> stored()
    {
        const SecretResult read = secrets.read(KeychainServiceIdentifiers::application(), ChatKeyStore::account());
        return read.ok() ? std::optional<QByteArray>(read.value) : std::nullopt;
    }
};

} // namespace

TEST(ChatWindowModel, KeyKeptAsAPreferenceMovesIntoTheKeyringOnce)
{
    for (const bool keyringWorks : {true, false}) {
        SCOPED_TRACE(keyringWorks ? "keyring works" : "keyring refuses");
        ChatWindowFixture f;
        f.scratch.prefs().setValue(ChatKeyStore::legacyPreferenceKey(), QStringLiteral("sk-ant-old"));
        f.secrets.setFailing(!keyringWorks);
        {
            ChatWindowModel model(f.bridge(f.noTool()), f.keychain, f.scratch.prefs());
            model.loadKey();
            ASSERT_TRUE(waitUntil([&] { return model.isKeyLoaded(); }));
            // Either way this window chats with the key it had.
            EXPECT_EQ(model.apiKey(), QStringLiteral("sk-ant-old"));
            // Removed only once the keyring holds it, so a refusal loses nothing.
            EXPECT_EQ(f.scratch.prefs().contains(ChatKeyStore::legacyPreferenceKey()), !keyringWorks);
            EXPECT_EQ(model.keyProblem().has_value(), !keyringWorks);
        }
        f.secrets.setFailing(false);
        if (!keyringWorks) {
            EXPECT_EQ(f.stored(), std::nullopt);
            continue;
        }
        EXPECT_EQ(f.stored(), QByteArray("sk-ant-old"));
        // The next window reads it from the keyring; the file holds no key any more.
        ChatWindowModel next(f.bridge(f.noTool()), f.keychain, f.scratch.prefs());
        next.loadKey();
        ASSERT_TRUE(waitUntil([&] { return next.isKeyLoaded(); }));
        EXPECT_EQ(next.apiKey(), QStringLiteral("sk-ant-old"));
        f.scratch.prefs().sync();
        QFile file(f.scratch.filePath(QStringLiteral("prefs.json")));
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("sk-ant-old"));
        }
    }
}

TEST(ChatWindowModel, SavedKeyGoesToTheKeyringOrTheRefusalIsReported)
{
    ChatWindowFixture f;
    ChatWindowModel model(f.bridge(f.noTool()), f.keychain, f.scratch.prefs());
    std::optional<std::optional<QString>> answer;
    model.saveKey(QStringLiteral("sk-ant-new"), [&](const std::optional<QString> &error) { answer = error; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(model.apiKey(), QStringLiteral("sk-ant-new"));
    EXPECT_EQ(f.stored(), QByteArray("sk-ant-new"));
    EXPECT_FALSE(f.scratch.prefs().contains(ChatKeyStore::legacyPreferenceKey()));

    f.secrets.setFailing(true);
    answer.reset();
    model.saveKey(QStringLiteral("sk-ant-newer"), [&](const std::optional<QString> &error) { answer = error; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_TRUE((*answer)->startsWith(QStringLiteral("The chat key could not be saved in the keyring.")));
    EXPECT_EQ(model.apiKey(), QStringLiteral("sk-ant-new"));
}

TEST(ChatWindowModel, StartFailureIsShownAndTheWindowCanStartAgain)
{
    ChatWindowFixture f;
    ChatWindowModel model(f.bridge(f.noTool()), f.keychain, f.scratch.prefs());
    EXPECT_EQ(model.startStopTitle(), QStringLiteral("Start Chat"));
    // Pressed before the key has been read: the start follows once it is.
    model.startOrStop();
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    EXPECT_TRUE(model.errorMessage()->contains(QStringLiteral("no executable \"zelto\" was found")));
    EXPECT_EQ(model.startStopTitle(), QStringLiteral("Start Chat"));
    EXPECT_FALSE(model.inputEnabled());
    EXPECT_FALSE(model.canSend(QStringLiteral("hi")));
    model.dismissError();
    EXPECT_EQ(model.errorMessage(), std::nullopt);

    // Built-ins only: PATH holds nothing here, and a tool that ended at once would make the
    // "running" state below last only for a moment.
    QDir().mkpath(f.scratch.filePath(QStringLiteral("bin")));
    const QString path = f.scratch.write(QStringLiteral("bin/zelto"), "#!/bin/sh\nwhile IFS= read -r line; do :; done\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ZeltoCliBridge::Options options = f.noTool();
    options.applicationDir = QFileInfo(path).absolutePath();
    model.bridge().setOptions(options);
    model.startOrStop();
    ASSERT_TRUE(waitUntil([&] { return model.inputEnabled(); }));
    EXPECT_EQ(model.startStopTitle(), QStringLiteral("Stop"));
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST(ChatWindowModel, SendsWhatWasTypedOnlyWhileTheToolRuns)
{
    ChatWindowFixture f;
    QDir().mkpath(f.scratch.filePath(QStringLiteral("bin")));
    const QString path = f.scratch.write(QStringLiteral("bin/zelto"),
                                         "#!/bin/sh\nwhile IFS= read -r line; do printf 'ZELTO-CIL:USER:[%s]\\n' \"$line\"; done\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ZeltoCliBridge::Options options = f.noTool();
    options.applicationDir = QFileInfo(path).absolutePath();
    ChatWindowModel model(f.bridge(options), f.keychain, f.scratch.prefs());
    EXPECT_FALSE(model.send(QStringLiteral("too early")));
    model.startOrStop();
    ASSERT_TRUE(waitUntil([&] { return model.inputEnabled(); }));
    EXPECT_FALSE(model.canSend(QString()));
    EXPECT_FALSE(model.send(QString()));
    // Spaces are a message, sent as typed.
    EXPECT_TRUE(model.send(QStringLiteral("  ")));
    EXPECT_TRUE(model.send(QStringLiteral("two\nlines")));
    ASSERT_TRUE(waitUntil([&] { return model.bridge().rows().size() == 2; }));
    EXPECT_EQ(model.bridge().rows().at(0).text, QStringLiteral("[  ]"));
    EXPECT_EQ(model.bridge().rows().at(1).text, QStringLiteral("[two lines]"));
    model.startOrStop();
    EXPECT_EQ(model.startStopTitle(), QStringLiteral("Start Chat"));
    EXPECT_FALSE(model.send(QStringLiteral("after the stop")));
    EXPECT_EQ(model.bridge().rows().size(), 2);
}

// The chat asks for the model the settings sheet shows (the same default when none was chosen),
// read at each start, never the tool's own default.
TEST(ChatWindowModel, TheToolAsksForTheModelTheSettingsShow)
{
    ChatWindowFixture f;
    QDir().mkpath(f.scratch.filePath(QStringLiteral("bin")));
    const QString path = f.scratch.write(QStringLiteral("bin/zelto"),
                                         "#!/bin/sh\nprintf 'ZELTO-CIL:USER:[%s]\\n' \"$*\"\nwhile IFS= read -r line; do :; done\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ZeltoCliBridge::Options options = f.noTool();
    options.applicationDir = QFileInfo(path).absolutePath();
    ChatWindowModel model(f.bridge(options), f.keychain, f.scratch.prefs());
    const struct {
        const char *chosen; // nullptr: nothing chosen
        const char *asked;
    } cases[] = {{nullptr, "claude-3-haiku-20240307"}, {"claude-3-sonnet-20240229", "claude-3-sonnet-20240229"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        if (c.chosen)
            f.scratch.prefs().setValue(QStringLiteral("claudeModel"), QString::fromLatin1(c.chosen));
        model.startOrStop();
        ASSERT_TRUE(waitUntil([&] { return model.isRunning() && model.bridge().rows().size() == 1; }));
        EXPECT_EQ(model.bridge().rows().at(0).text.toStdString(),
                  "[chat --output-format app --model=" + std::string(c.asked) + "]");
        model.startOrStop();
        ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    }
}

// Without a key of its own the window chats with the Anthropic key the settings sheet keeps:
// the CLI Tools one first, then the application's. None anywhere: nothing starts, and the
// model asks for a key instead.
TEST(ChatWindowModel, UsesTheSettingsSheetsKeysWhenItHasNoneOfItsOwn)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, QByteArray>> stored;
        QString key;
        QString source;
    };
    const QString own = ChatKeyStore::account();
    const QString cliTools = APIKeyAccounts::rawValue(APIKeyType::anthropicZelto);
    const QString claude = APIKeyAccounts::rawValue(APIKeyType::anthropic);
    const Case cases[] = {
        {"own key wins", {{own, "sk-own"}, {cliTools, "sk-cli"}, {claude, "sk-app"}}, "sk-own", "this window's settings"},
        {"empty own key falls back", {{own, ""}, {cliTools, "sk-cli"}, {claude, "sk-app"}}, "sk-cli",
         "Settings \u25b8 CLI Tools"},
        {"application key last", {{claude, "sk-app"}}, "sk-app", "Settings \u25b8 Claude AI"},
        {"none", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatWindowFixture f;
        for (const auto &[account, bytes] : c.stored)
            f.secrets.write(KeychainServiceIdentifiers::application(), account, bytes);
        ChatWindowModel model(f.bridge(f.noTool(false)), f.keychain, f.scratch.prefs());
        int asked = 0;
        QObject::connect(&model, &ChatWindowModel::keyNeeded, [&] { ++asked; });
        model.startOrStop();
        ASSERT_TRUE(waitUntil([&] { return !model.isActive() && (model.needsKey() || model.errorMessage()); }));
        EXPECT_EQ(model.apiKey(), c.key);
        EXPECT_EQ(model.keySource(), c.source);
        EXPECT_EQ(model.needsKey(), c.key.isEmpty());
        EXPECT_EQ(asked, c.key.isEmpty() ? 1 : 0);
        // With a key the tool was looked for (and is missing here); without one it never was.
        EXPECT_EQ(model.errorMessage().has_value(), !c.key.isEmpty());
    }
}

// A key in the environment is one the tool finds by itself: the start goes ahead.
TEST(ChatWindowModel, AKeyInTheEnvironmentIsEnoughToStart)
{
    ChatWindowFixture f;
    ChatWindowModel model(f.bridge(f.noTool(true)), f.keychain, f.scratch.prefs());
    model.startOrStop();
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    EXPECT_FALSE(model.needsKey());
}

// A read that found the window without a key of its own answers only after a key was saved: the
// saved key stays the window's, and the key presence keeps the item as stored, not as that read
// found it. A save of an empty key leaves the window to the settings sheet's keys, read anew.
TEST(ChatWindowModel, AReadThatAnswersAfterASaveNeverUndoesIt)
{
    for (const QString &saved : {QStringLiteral("sk-ant-new"), QString()}) {
        SCOPED_TRACE(saved.isEmpty() ? "empty key saved" : "key saved");
        ChatWindowFixture f;
        const QString cliTools = APIKeyAccounts::rawValue(APIKeyType::anthropicZelto);
        f.secrets.write(KeychainServiceIdentifiers::application(), cliTools, "sk-cli");
        HeldSecretStore late(f.secrets, HeldSecretStore::Held::answers);
        UnifiedKeychainManager lateKeychain = UnifiedKeychainManager::application(late);
        APIKeyState keyState(f.keychain);
        ChatWindowModel model(f.bridge(f.noTool()), lateKeychain, f.scratch.prefs(), &keyState);

        model.loadKey(); // has read "no key of its own", and holds the answer
        std::optional<std::optional<QString>> answer;
        model.saveKey(saved, [&](const std::optional<QString> &error) { answer = error; });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        ASSERT_EQ(*answer, std::nullopt);
        late.release();
        ASSERT_TRUE(waitUntil([&] { return model.isKeyLoaded(); }));
        Background::finish();
        QCoreApplication::processEvents();

        EXPECT_EQ(model.apiKey(), saved.isEmpty() ? QStringLiteral("sk-cli") : saved);
        EXPECT_EQ(model.keySource(),
                  saved.isEmpty() ? QStringLiteral("Settings \u25b8 CLI Tools") : QStringLiteral("this window's settings"));
        EXPECT_EQ(keyState.presence(ChatKeyStore::account()),
                  saved.isEmpty() ? APIKeyState::Presence::absent : APIKeyState::Presence::present);
    }
}
