#include "core/Services/AnthropicTestFixture.h"
#include "support/HeldSecretStore.h"

#include "WindowManagement/WindowState.h"
#include "Services/NetworkActivityTracker.h"
#include "ViewModels/Settings/ClaudeSettingsModel.h"

#include <QUuid>

namespace {

using namespace anthropic_test;

class ClaudeSettings : public AnthropicFixture {
protected:
    NetworkActivityTracker activity{clock};
    WindowState window{QUuid::createUuid(), prefs};
    std::unique_ptr<AnthropicClient> client = makeClient();

    std::unique_ptr<ClaudeSettingsModel> makeModel()
    {
        return std::make_unique<ClaudeSettingsModel>(
            ClaudeSettingsModel::Dependencies{prefs, logger, keychain, *client, tracker, activity, window});
    }
};

// A keyring that refuses (locked with its prompt cancelled, stopped) is named where the key
// would show; a key the application read from it before stays shown, held and sent.
TEST_F(ClaudeSettings, AnUnreadableKeyringIsNamedAndTheKeyReadBeforeItStays)
{
    struct Case {
        const char *name;
        bool readBefore;
        QString shown;
        const char *problem;
    };
    const Case cases[] = {
        {"a key read before", true, kKey, "The keyring could not be read just now ("},
        {"nothing read before", false, "", "The key could not be read from the keyring: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        secrets.setFailing(false);
        keychain.saveAPIKey(kKey, anthropicAccount());
        secrets.setFailing(!c.readBefore);
        client = makeClient();
        EXPECT_EQ(client->isAuthenticated(), c.readBefore);
        secrets.setFailing(true);
        auto model = makeModel();
        bool loaded = false;
        QObject::connect(model.get(), &ClaudeSettingsModel::keyLoaded, [&] { loaded = true; });
        model->loadKey();
        ASSERT_TRUE(waitUntil([&] { return loaded; }));
        EXPECT_EQ(model->draftKey(), c.shown);
        EXPECT_TRUE(model->keyProblem().startsWith(c.problem)) << model->keyProblem().toStdString();
        EXPECT_TRUE(model->keyProblem().contains("unavailable")) << model->keyProblem().toStdString();
        EXPECT_EQ(client->isAuthenticated(), c.readBefore) << "opening the settings dropped the key";
    }
    secrets.setFailing(false);
}

// A typed key is a draft until saved: the stored key and the application's client change only
// on save, and only Remove Key removes it.
TEST_F(ClaudeSettings, TypedKeyIsStoredOnlyWhenSavedAndOnlyRemoveKeyRemovesIt)
{
    keychain.saveAPIKey("sk-ant-old", anthropicAccount());
    auto model = makeModel();
    bool loaded = false;
    QObject::connect(model.get(), &ClaudeSettingsModel::keyLoaded, [&] { loaded = true; });
    model->loadKey();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(model->draftKey(), "sk-ant-old");
    EXPECT_FALSE(model->hasUnsavedKey());

    model->setDraftKey(kKey);
    EXPECT_TRUE(model->hasUnsavedKey());
    EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), "sk-ant-old");
    model->save();
    ASSERT_TRUE(waitUntil([&] { return !model->isSaving(); }));
    EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), kKey);
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_FALSE(model->hasUnsavedKey());

    // A draft that is no key is refused where it was typed: the stored key and the client's
    // stay, nothing is logged as removed, and the refusal says why without the text.
    struct Refused {
        const char *name;
        QString draft;
        QString said;
    };
    const Refused refused[] = {
        {"emptied", "", "Not saved: this is no usable key (it is empty). The stored key is kept."},
        {"three spaces", "   ", "Not saved: this is no usable key (it is blank). The stored key is kept."},
        {"a line break inside", "sk-ant-a\nsk-ant-b",
         "Not saved: this is no usable key (it holds a line break). The stored key is kept."},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        model->setDraftKey(r.draft);
        EXPECT_EQ(model->draftRefusal(), r.said);
        EXPECT_EQ(model->refusal(), "") << "said only once Save is asked for";
        model->save();
        EXPECT_FALSE(model->isSaving());
        EXPECT_EQ(model->refusal(), r.said);
        Background::finish();
        EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), kKey);
        EXPECT_TRUE(client->isAuthenticated());
        EXPECT_TRUE(model->hasUnsavedKey());
        EXPECT_TRUE(model->canRemove());
    }
    model->setDraftKey(kKey);
    EXPECT_EQ(model->refusal(), "") << "a new draft takes the refusal back";
    for (const LogEntry &entry : logger.entries())
        EXPECT_FALSE(entry.message.contains("removed")) << entry.message.toStdString();

    model->removeKey();
    ASSERT_TRUE(waitUntil([&] { return !model->isSaving(); }));
    EXPECT_FALSE(keychain.hasAPIKey(anthropicAccount()));
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_EQ(model->draftKey(), "") << "the field no longer shows a key that is gone";
    EXPECT_FALSE(model->canRemove());
    EXPECT_FALSE(model->canTest());
    model->setDraftKey("  ");
    EXPECT_EQ(model->draftRefusal(), "Not saved: this is no usable key (it is blank). No key is stored.");

    secrets.setFailing(true);
    model->setDraftKey("sk-ant-new");
    QString alert;
    QString title;
    QObject::connect(model.get(), &ClaudeSettingsModel::alert, [&](const QString &t, const QString &m) {
        title = t;
        alert = m;
    });
    model->save();
    ASSERT_TRUE(waitUntil([&] { return !alert.isEmpty(); }));
    // Titled as the save that failed, not as a connection test.
    EXPECT_EQ(title, "API Key Not Saved");
    EXPECT_TRUE(alert.startsWith("Failed to save API key: ")) << alert.toStdString();
    EXPECT_TRUE(model->hasUnsavedKey());
    EXPECT_TRUE(model->canSave());
}

// A keyring that does not answer within its wait may still carry the save out later: the tab
// says the save is not confirmed, reads the key back, and then says what the keyring really did
// (and the client sends the key only once it is there).
TEST_F(ClaudeSettings, ASaveTheKeyringDidNotAnswerInTimeIsCheckedAndReportedAsItWent)
{
    const struct {
        const char *name;
        bool lands;
        const char *finalTitle;
        bool authenticated;
    } cases[] = {
        {"the save went through later", true, "API Key Saved", true},
        {"the save never happened", false, "API Key Not Saved", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        secrets.clear();
        client = makeClient();
        auto model = makeModel();
        QStringList titles;
        QStringList messages;
        QObject::connect(model.get(), &ClaudeSettingsModel::alert, [&](const QString &t, const QString &m) {
            titles << t;
            messages << m;
        });
        secrets.setUnanswered(true, c.lands);
        model->setDraftKey(kKey);
        model->save();
        ASSERT_TRUE(waitUntil([&] { return titles.size() == 2; }));
        secrets.setUnanswered(false, false);
        EXPECT_EQ(titles, (QStringList{"API Key Save Not Confirmed", c.finalTitle}));
        EXPECT_TRUE(messages.first().contains("may still go through")) << messages.first().toStdString();
        EXPECT_FALSE(messages.first().startsWith("Failed"));
        ASSERT_TRUE(waitUntil([&] { return client->isAuthenticated() == c.authenticated; }));
        EXPECT_EQ(keychain.hasAPIKey(anthropicAccount()), c.lands);
    }
}

// The late word on a save the keyring did not answer is about that save alone: once the user
// has saved another key and the keyring took it, reading that key back is no failure of the
// first, and no alert says so.
TEST_F(ClaudeSettings, ALaterSaveTheKeyringTookSilencesTheCheckOfAnEarlierOne)
{
    // Only the check's reads wait; the client saves through the keyring as it is.
    HeldSecretStore held(secrets, HeldSecretStore::Held::reads);
    UnifiedKeychainManager heldKeychain = UnifiedKeychainManager::application(held);
    ClaudeSettingsModel model(
        ClaudeSettingsModel::Dependencies{prefs, logger, heldKeychain, *client, tracker, activity, window});
    QStringList titles;
    QObject::connect(&model, &ClaudeSettingsModel::alert, [&](const QString &t, const QString &) { titles << t; });

    secrets.setUnanswered(true, false);
    model.setDraftKey("sk-ant-first");
    model.save();
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 1; })); // its check now waits on the read
    EXPECT_EQ(titles.first(), "API Key Save Not Confirmed");
    secrets.setUnanswered(false, false);
    model.setDraftKey(kKey);
    model.save();
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));

    held.release();
    Background::finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(titles, QStringList{"API Key Save Not Confirmed"});
    EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), kKey);
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_FALSE(model.hasUnsavedKey());
}

// The tab shows the key through the client's one read of it: the client then holds what is
// shown and the key presence the toolbar asks agrees. A key stored behind the client's back
// (another program, a restored keyring) is what the tab shows, and a key the user types while
// the read is on its way is kept.
TEST_F(ClaudeSettings, TheShownKeyIsTheClientsReadAndATypedKeyWinsOverALateOne)
{
    auto model = makeModel();
    keychain.saveAPIKey("sk-ant-behind", anthropicAccount());
    bool loaded = false;
    QObject::connect(model.get(), &ClaudeSettingsModel::keyLoaded, [&] { loaded = true; });
    model->loadKey();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(model->draftKey(), "sk-ant-behind");
    EXPECT_EQ(keyState.presence(anthropicAccount()), APIKeyState::Presence::present);
    EXPECT_TRUE(client->isAuthenticated());

    // A keyring that refuses now takes nothing from the key read before it: shown, held, present.
    secrets.setFailing(true);
    loaded = false;
    model->loadKey();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(model->draftKey(), "sk-ant-behind");
    EXPECT_EQ(keyState.presence(anthropicAccount()), APIKeyState::Presence::present);
    EXPECT_TRUE(client->isAuthenticated());
    secrets.setFailing(false);

    loaded = false;
    model->loadKey();
    model->setDraftKey("sk-ant-typed");
    Background::finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(model->draftKey(), "sk-ant-typed");
}

// A keyring that holds its answer (its unlock prompt is open) never holds the window: Save
// returns at once, says it is saving, and takes no second click until the store has answered.
TEST_F(ClaudeSettings, SavingAKeyNeverWaitsForTheKeyringAndShowsThatItIsSaving)
{
    HeldSecretStore held(secrets, HeldSecretStore::Held::writes);
    UnifiedKeychainManager slowKeychain = UnifiedKeychainManager::application(held);
    AnthropicClient::Options slow = options(server.url());
    slow.keychain = &slowKeychain;
    AnthropicClient slowClient(slow);
    ClaudeSettingsModel model(
        ClaudeSettingsModel::Dependencies{prefs, logger, slowKeychain, slowClient, tracker, activity, window});
    int changes = 0;
    QObject::connect(&model, &ClaudeSettingsModel::changed, [&] { ++changes; });

    model.setDraftKey(kKey);
    ASSERT_TRUE(model.canSave());
    changes = 0;
    model.save(); // returns while the keyring has not answered
    EXPECT_TRUE(model.isSaving());
    EXPECT_FALSE(model.canSave());
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(slowClient.isAuthenticated());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.isSaving());

    held.release();
    ASSERT_TRUE(waitUntil([&] { return !model.isSaving(); }));
    EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), kKey);
    EXPECT_TRUE(slowClient.isAuthenticated());
    EXPECT_FALSE(model.hasUnsavedKey());
}

TEST_F(ClaudeSettings, ModelPickerWritesTheWindowsModelAndTheTestUsesIt)
{
    auto model = makeModel();
    model->setModel("claude-3-opus-20240229");
    EXPECT_EQ(window.claudeModel(), "claude-3-opus-20240229");
    // The application's own AI requests follow the picker too.
    EXPECT_EQ(AnthropicClient::selectedModel(prefs), "claude-3-opus-20240229");
    QCoreApplication::processEvents();
    ASSERT_FALSE(logger.entries().isEmpty());
    EXPECT_EQ(logger.entries().last().message, "Claude model changed to: claude-3-opus-20240229");
    EXPECT_EQ(logger.entries().last().category, LogCategory::ui);

    server.enqueue(FakeHttpServer::json(200, textReply("ok")));
    QString alert;
    QString title;
    QObject::connect(model.get(), &ClaudeSettingsModel::alert, [&](const QString &t, const QString &m) {
        title = t;
        alert = m;
    });
    model->setDraftKey(kKey);
    model->test();
    EXPECT_TRUE(model->isTesting());
    EXPECT_FALSE(model->canTest());
    ASSERT_TRUE(waitUntil([&] { return !alert.isEmpty(); }));
    EXPECT_EQ(alert, "Connection successful! Your API key is valid.");
    EXPECT_EQ(title, "API Connection Test");
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value("model").toString(),
              "claude-3-opus-20240229");
    EXPECT_FALSE(keychain.hasAPIKey(anthropicAccount()));
}

} // namespace
