#include "AnthropicTestFixture.h"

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
    Logger logger{dir.filePath("Logs"), false};

    std::unique_ptr<ClaudeSettingsModel> makeModel()
    {
        return std::make_unique<ClaudeSettingsModel>(
            ClaudeSettingsModel::Dependencies{prefs, logger, keychain, *client, tracker, activity, window});
    }
};

// A typed key is a draft until saved: the stored key and the application's client change only on save.
TEST_F(ClaudeSettings, TypedKeyIsStoredOnlyWhenSavedAndEmptySaveRemovesIt)
{
    keychain.saveAPIKey("sk-ant-old");
    auto model = makeModel();
    bool loaded = false;
    QObject::connect(model.get(), &ClaudeSettingsModel::keyLoaded, [&] { loaded = true; });
    model->loadKey();
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(model->draftKey(), "sk-ant-old");
    EXPECT_FALSE(model->hasUnsavedKey());

    model->setDraftKey(kKey);
    EXPECT_TRUE(model->hasUnsavedKey());
    EXPECT_EQ(keychain.loadAPIKey().value(), "sk-ant-old");
    model->save();
    EXPECT_EQ(keychain.loadAPIKey().value(), kKey);
    EXPECT_TRUE(client->isAuthenticated());

    model->setDraftKey({});
    EXPECT_FALSE(model->canTest());
    model->save();
    EXPECT_FALSE(keychain.hasAPIKey());
    EXPECT_FALSE(client->isAuthenticated());

    secrets.setFailing(true);
    model->setDraftKey("sk-ant-new");
    QString alert;
    QObject::connect(model.get(), &ClaudeSettingsModel::alert, [&](const QString &m) { alert = m; });
    model->save();
    EXPECT_TRUE(alert.startsWith("Failed to save API key: ")) << alert.toStdString();
    EXPECT_TRUE(model->hasUnsavedKey());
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
    QObject::connect(model.get(), &ClaudeSettingsModel::alert, [&](const QString &m) { alert = m; });
    model->setDraftKey(kKey);
    model->test();
    EXPECT_TRUE(model->isTesting());
    EXPECT_FALSE(model->canTest());
    ASSERT_TRUE(waitUntil([&] { return !alert.isEmpty(); }));
    EXPECT_EQ(alert, "Connection successful! Your API key is valid.");
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value("model").toString(),
              "claude-3-opus-20240229");
    EXPECT_FALSE(keychain.hasAPIKey());
}

} // namespace
