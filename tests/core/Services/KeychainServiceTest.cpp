#include "Services/APIKeyState.h"
#include "Services/KeychainService.h"
#include "Services/MultiKeyKeychainService.h"

#include <Security/SecretStore.h>

#include <gtest/gtest.h>

#include <vector>
#include <Security/SendableKey.h>

namespace {

using KeychainKind = KeychainService::Error::Kind;

class KeychainServiceTest : public ::testing::Test {
protected:
    InMemorySecretStore secrets;
    UnifiedKeychainManager store = UnifiedKeychainManager::application(secrets);
    KeychainService keys{store};
    MultiKeyKeychainService providers{store};
};

} // namespace

TEST_F(KeychainServiceTest, TheAnthropicKeyIsTheApplicationsAnthropicItemAndItsAbsenceIsItemNotFound)
{
    const KeychainService::Result<QString> none = keys.loadAPIKey();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, KeychainKind::itemNotFound);
    EXPECT_FALSE(keys.hasAPIKey());

    ASSERT_TRUE(keys.saveAPIKey("first"));
    ASSERT_TRUE(keys.saveAPIKey("sk-second"));
    EXPECT_EQ(keys.loadAPIKey().value(), "sk-second");
    EXPECT_EQ(secrets.read("com.northmeadow.ZeltoWorks", "anthropicAPIKey").value, QByteArray("sk-second"));
    // The same item as the provider store's anthropic key.
    EXPECT_EQ(providers.loadAPIKey(APIKeyType::anthropic).value(), "sk-second");

    ASSERT_TRUE(keys.deleteAPIKey());
    ASSERT_TRUE(keys.deleteAPIKey()) << "removing a missing item is no error";
    EXPECT_FALSE(keys.hasAPIKey());
}

// Whether a text is a key is one rule, SendableKey: every face that
// decides it answers as the rule does for the same item. The two faces kept with another
// documented answer (whether an item exists at all) say exactly that, blank items included.
TEST_F(KeychainServiceTest, EveryFaceThatDecidesWhetherThereIsAKeyAnswersByTheOneRule)
{
    struct Case {
        const char *name;
        QString text;
        bool isKey;
        QString why; ///< the reason the rule gives for refusing it
    };
    const std::vector<Case> cases = {
        {"a key", "sk-ant-1", true, ""},
        {"a key with a line feed after it, as pasted from a file", "sk-ant-1\n", true, ""},
        {"a key with a line end after it", "sk-ant-1\r\n", true, ""},
        {"a key with a line break inside", "sk-ant-1\nsk-ant-2", false, "it holds a line break"},
        {"a key with two line feeds after it", "sk-ant-1\n\n", false, "it holds a line break"},
        {"a key with a carriage return after it", "sk-ant-1\r", false, "it holds a line break"},
        {"empty", "", false, "it is empty"},
        {"only white space", " \t\n", false, "it is blank"},
        {"three spaces", "   ", false, "it is blank"},
        {"a lone line feed", "\n", false, "it is blank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SendableKey> sendable = SendableKey::from(c.text);
        EXPECT_EQ(sendable.has_value(), c.isKey);
        EXPECT_EQ(SendableKey::whyUnusable(c.text), c.why);
        if (sendable) {
            EXPECT_EQ(sendable->text(), QStringLiteral("sk-ant-1")) << "a single line end after it is no part of it";
        }
        // Left so by anyone who writes the keyring: this program's store refuses what is no key.
        ASSERT_TRUE(secrets.write(store.service(), KeychainService::account(), c.text.toUtf8()).ok());
        EXPECT_EQ(bool(keys.saveAPIKey(c.text)), c.isKey);
        EXPECT_EQ(providers.hasAPIKey(APIKeyType::anthropic), c.isKey);
        EXPECT_EQ(APIKeyState::presenceOf(store.loadAPIKey(KeychainService::account())),
                  c.isKey ? APIKeyState::Presence::present : APIKeyState::Presence::absent);
        APIKeyState state(store);
        state.recordStored(KeychainService::account(), c.text);
        EXPECT_EQ(state.has(APIKeyType::anthropic), c.isKey);
        EXPECT_EQ(APIKeyState::read(store, KeychainService::account()) == APIKeyState::Presence::present, c.isKey);
        // Kept faces: an item is there, whatever its text.
        EXPECT_TRUE(keys.hasAPIKey());
        EXPECT_TRUE(store.hasAPIKey(KeychainService::account()));
    }
}

TEST_F(KeychainServiceTest, ProviderKeysLoadEmptyWhenMissing)
{
    for (const APIKeyType type : APIKeyAccounts::allTypes) {
        EXPECT_EQ(providers.loadAPIKey(type).value(), "");
        EXPECT_FALSE(providers.hasAPIKey(type));
    }
    EXPECT_FALSE(providers.saveAPIKey("", APIKeyType::openAI)) << "an empty key is no key to store";
    EXPECT_TRUE(secrets.read("com.northmeadow.ZeltoWorks", "openAIAPIKey").notFound());
    ASSERT_TRUE(secrets.write("com.northmeadow.ZeltoWorks", "openAIAPIKey", QByteArray()).ok());
    EXPECT_EQ(providers.loadAPIKey(APIKeyType::openAI).value(), "");
    EXPECT_FALSE(providers.hasAPIKey(APIKeyType::openAI));

    ASSERT_TRUE(providers.saveAPIKey("xai-1", APIKeyType::grok));
    EXPECT_TRUE(providers.hasAPIKey(APIKeyType::grok));
    EXPECT_EQ(secrets.read("com.northmeadow.ZeltoWorks", "grokAPIKey").value, QByteArray("xai-1"));
    ASSERT_TRUE(providers.deleteAPIKey(APIKeyType::grok));
    ASSERT_TRUE(providers.deleteAPIKey(APIKeyType::grok));
    EXPECT_FALSE(providers.hasAPIKey(APIKeyType::grok));
}

TEST_F(KeychainServiceTest, NamedItemsKeepTheirBytesAndTextLoadsRefuseWhatIsNotText)
{
    EXPECT_FALSE(keys.hasItem("gitHubToken"));
    EXPECT_EQ(keys.loadItem("gitHubToken").value(), std::nullopt);
    ASSERT_TRUE(secrets.write(store.service(), "gitHubToken", QByteArray()).ok());
    EXPECT_TRUE(keys.hasItem("gitHubToken")) << "empty data is still an item";

    const QByteArray notText("\xff\xfe\x00k", 4);
    EXPECT_FALSE(keys.saveItem(notText, "anthropicAPIKey")) << "bytes that are no text are no key to store";
    ASSERT_TRUE(secrets.write(store.service(), "anthropicAPIKey", notText).ok());
    ASSERT_TRUE(secrets.write(store.service(), "anthropicZeltoAPIKey", notText).ok());
    EXPECT_EQ(keys.loadItem("anthropicAPIKey").value(), std::optional<QByteArray>(notText));
    for (const KeychainService::Result<QString> &loaded :
         {keys.loadAPIKey(), providers.loadAPIKey(APIKeyType::anthropicZelto)}) {
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, KeychainKind::unexpectedData);
        EXPECT_EQ(loaded.error().description(), "The keyring item does not hold valid text.");
    }
    EXPECT_FALSE(keys.hasAPIKey());
    EXPECT_FALSE(providers.hasAPIKey(APIKeyType::anthropicZelto));

    ASSERT_TRUE(keys.deleteItem("gitHubToken"));
    ASSERT_TRUE(keys.deleteItem("gitHubToken"));
    EXPECT_FALSE(keys.hasItem("gitHubToken"));
}

TEST_F(KeychainServiceTest, AStoreThatFailsGivesUnhandledErrorWithItsReasonAndNothingCountsAsPresent)
{
    ASSERT_TRUE(keys.saveItem("token", "gitHubToken"));
    secrets.setFailing(true);
    const std::vector<KeychainService::Error> errors{
        keys.saveAPIKey("k").error(),        keys.loadAPIKey().error(),
        keys.deleteAPIKey().error(),         keys.saveItem("t", "gitHubToken").error(),
        keys.loadItem("gitHubToken").error(), keys.deleteItem("gitHubToken").error(),
        providers.saveAPIKey("k", APIKeyType::grok).error(), providers.loadAPIKey(APIKeyType::grok).error(),
        providers.deleteAPIKey(APIKeyType::grok).error(),
    };
    for (const KeychainService::Error &error : errors) {
        EXPECT_EQ(error.kind, KeychainKind::unhandledError);
        EXPECT_TRUE(error.description().startsWith("The keyring could not be used")) << error.description().toStdString();
        EXPECT_EQ(error.description(), error.store.description());
    }
    EXPECT_FALSE(keys.hasAPIKey());
    EXPECT_FALSE(keys.hasItem("gitHubToken"));
    EXPECT_FALSE(providers.hasAPIKey(APIKeyType::grok));
    secrets.setFailing(false);
    EXPECT_TRUE(keys.hasItem("gitHubToken")) << "a failed save keeps the old value";
}
