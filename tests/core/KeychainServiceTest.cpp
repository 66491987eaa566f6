#include <Services/KeychainService.h>
#include <Services/MultiKeyKeychainService.h>

#include <Security/SecretStore.h>

#include <gtest/gtest.h>

using APIKeyType = MultiKeyKeychainService::APIKeyType;
using Kind = KeychainError::Kind;

namespace {

const QString kService = QStringLiteral("com.northmeadow.ZeltoWorks");

// Reads and removals work, writes fail: shows whether a save ever removes the old item.
class WriteFailingStore final : public SecretStore {
public:
    InMemorySecretStore inner;
    bool failWrites = false;

    SecretResult read(const QString &s, const QString &a) override { return inner.read(s, a); }
    SecretResult write(const QString &s, const QString &a, const QByteArray &v, const QString &l) override
    {
        return failWrites ? SecretResult::failure(QStringLiteral("The keyring is locked.")) : inner.write(s, a, v, l);
    }
    SecretResult remove(const QString &s, const QString &a) override { return inner.remove(s, a); }
};

struct StoredState {
    const char *name;
    std::optional<QByteArray> stored; // nullopt: no item
    bool storeFails;
};

} // namespace

// Every load form against one stored state: the fixed-account store fails on a missing item,
// the provider store answers "", named items come back as raw bytes.
TEST(KeychainServiceTest, LoadsAnswerEachStoredState)
{
    struct Row {
        StoredState state;
        std::optional<Kind> apiKeyError; // KeychainService::loadAPIKey
        QString apiKey;
        bool hasAPIKey;
        std::optional<Kind> providerError; // MultiKeyKeychainService::loadAPIKey(.anthropic)
        QString providerKey;
        bool providerHasKey;
        bool hasItem;
    };
    const QByteArray notUtf8("\xff\xfe\x80sk", 5);
    const Row rows[] = {
        {{"missing", std::nullopt, false}, Kind::itemNotFound, {}, false, std::nullopt, {}, false, false},
        {{"empty", QByteArray(""), false}, std::nullopt, {}, true, std::nullopt, {}, false, true},
        {{"key", QByteArray("sk-ant-\xc3\xa9"), false}, std::nullopt, QStringLiteral("sk-ant-\u00e9"), true, std::nullopt,
         QStringLiteral("sk-ant-\u00e9"), true, true},
        {{"not UTF-8", notUtf8, false}, Kind::unexpectedData, {}, false, Kind::unexpectedData, {}, false, true},
        {{"store unavailable", QByteArray("sk"), true}, Kind::unhandledError, {}, false, Kind::unhandledError, {}, false,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.state.name);
        InMemorySecretStore secrets;
        if (row.state.stored)
            secrets.write(kService, QStringLiteral("anthropicAPIKey"), *row.state.stored);
        secrets.setFailing(row.state.storeFails);
        KeychainService keychain(secrets);
        MultiKeyKeychainService multi(secrets);

        const auto loaded = keychain.loadAPIKey();
        EXPECT_EQ(loaded.ok(), !row.apiKeyError);
        if (row.apiKeyError)
            EXPECT_EQ(loaded.error().kind, *row.apiKeyError);
        else
            EXPECT_EQ(loaded.value(), row.apiKey);
        EXPECT_EQ(keychain.hasAPIKey(), row.hasAPIKey);

        const auto provider = multi.loadAPIKey(APIKeyType::anthropic);
        EXPECT_EQ(provider.ok(), !row.providerError);
        if (row.providerError)
            EXPECT_EQ(provider.error().kind, *row.providerError);
        else
            EXPECT_EQ(provider.value(), row.providerKey);
        EXPECT_EQ(multi.hasAPIKey(APIKeyType::anthropic), row.providerHasKey);

        // Named items are bytes: undecodable data comes back unchanged.
        const auto item = keychain.loadItem(QStringLiteral("anthropicAPIKey"));
        if (row.state.storeFails) {
            ASSERT_FALSE(item.ok());
            EXPECT_EQ(item.error().kind, Kind::unhandledError);
            EXPECT_EQ(item.error().description(), QStringLiteral("The keyring could not be used: The secret store is unavailable."));
        } else {
            ASSERT_TRUE(item.ok());
            EXPECT_EQ(item.value(), row.state.stored);
        }
        EXPECT_EQ(keychain.hasItem(QStringLiteral("anthropicAPIKey")), row.hasItem);
    }
}

TEST(KeychainServiceTest, SavesUnderTheServiceAndTheAccountOfEachKey)
{
    InMemorySecretStore secrets;
    KeychainService keychain(secrets);
    MultiKeyKeychainService multi(secrets);

    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("anthropic-key")).ok());
    ASSERT_TRUE(keychain.saveItem(QByteArray("ghp_token"), QStringLiteral("gitHubToken")).ok());
    ASSERT_TRUE(multi.saveAPIKey(QStringLiteral("zelto-key"), APIKeyType::anthropicZelto).ok());
    ASSERT_TRUE(multi.saveAPIKey(QStringLiteral("openai-key"), APIKeyType::openAI).ok());
    ASSERT_TRUE(multi.saveAPIKey(QStringLiteral("grok-key"), APIKeyType::grok).ok());

    EXPECT_EQ(secrets.read(kService, QStringLiteral("anthropicAPIKey")).value, QByteArray("anthropic-key"));
    EXPECT_EQ(secrets.read(kService, QStringLiteral("gitHubToken")).value, QByteArray("ghp_token"));
    EXPECT_EQ(secrets.read(kService, QStringLiteral("anthropicZeltoAPIKey")).value, QByteArray("zelto-key"));
    EXPECT_EQ(secrets.read(kService, QStringLiteral("openAIAPIKey")).value, QByteArray("openai-key"));
    EXPECT_EQ(secrets.read(kService, QStringLiteral("grokAPIKey")).value, QByteArray("grok-key"));
    // The provider store's anthropic case is the same item as the fixed-account key.
    EXPECT_EQ(multi.loadAPIKey(APIKeyType::anthropic).value(), QStringLiteral("anthropic-key"));
    EXPECT_EQ(multi.loadAPIKey(APIKeyType::anthropicZelto).value(), QStringLiteral("zelto-key"));
}

TEST(KeychainServiceTest, EmptyValuesAreStoredItems)
{
    InMemorySecretStore secrets;
    KeychainService keychain(secrets);
    MultiKeyKeychainService multi(secrets);

    ASSERT_TRUE(multi.saveAPIKey(QString(), APIKeyType::openAI).ok());
    EXPECT_EQ(multi.loadAPIKey(APIKeyType::openAI).value(), QString());
    EXPECT_FALSE(multi.hasAPIKey(APIKeyType::openAI));
    EXPECT_TRUE(secrets.read(kService, QStringLiteral("openAIAPIKey")).ok());

    EXPECT_FALSE(keychain.hasItem(QStringLiteral("gitHubToken")));
    ASSERT_TRUE(keychain.saveItem(QByteArray(), QStringLiteral("gitHubToken")).ok());
    EXPECT_TRUE(keychain.hasItem(QStringLiteral("gitHubToken")));
}

TEST(KeychainServiceTest, SavingTwiceKeepsTheSecondValueAndDeletingMissingItemsSucceeds)
{
    InMemorySecretStore secrets;
    KeychainService keychain(secrets);
    MultiKeyKeychainService multi(secrets);

    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("first")).ok());
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("second")).ok());
    EXPECT_EQ(keychain.loadAPIKey().value(), QStringLiteral("second"));

    ASSERT_TRUE(keychain.deleteAPIKey().ok());
    EXPECT_EQ(keychain.loadAPIKey().error().kind, Kind::itemNotFound);
    EXPECT_TRUE(keychain.deleteAPIKey().ok());
    EXPECT_TRUE(keychain.deleteItem(QStringLiteral("gitHubToken")).ok());
    EXPECT_TRUE(multi.deleteAPIKey(APIKeyType::grok).ok());

    secrets.setFailing(true);
    const auto refused = keychain.deleteAPIKey();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, Kind::unhandledError);
}

// A save replaces the item in place: when the keyring refuses the write, the old key stays.
TEST(KeychainServiceTest, FailingWriteKeepsTheStoredValue)
{
    WriteFailingStore secrets;
    KeychainService keychain(secrets);
    MultiKeyKeychainService multi(secrets);
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("old-anthropic")).ok());
    ASSERT_TRUE(keychain.saveItem(QByteArray("old-token"), QStringLiteral("gitHubToken")).ok());
    ASSERT_TRUE(multi.saveAPIKey(QStringLiteral("old-grok"), APIKeyType::grok).ok());

    secrets.failWrites = true;
    const auto saved = keychain.saveAPIKey(QStringLiteral("new-anthropic"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), KeychainError::unhandled(QStringLiteral("The keyring is locked.")));
    EXPECT_FALSE(saved.error().description().contains(QStringLiteral("new-anthropic")));
    EXPECT_FALSE(keychain.saveItem(QByteArray("new-token"), QStringLiteral("gitHubToken")).ok());
    EXPECT_FALSE(multi.saveAPIKey(QStringLiteral("new-grok"), APIKeyType::grok).ok());

    EXPECT_EQ(keychain.loadAPIKey().value(), QStringLiteral("old-anthropic"));
    EXPECT_EQ(keychain.loadItem(QStringLiteral("gitHubToken")).value(), QByteArray("old-token"));
    EXPECT_EQ(multi.loadAPIKey(APIKeyType::grok).value(), QStringLiteral("old-grok"));
}

TEST(KeychainServiceTest, KeyTypesAreBuiltOnlyFromTheirExactRawValues)
{
    const std::pair<const char *, std::optional<APIKeyType>> rows[] = {
        {"anthropicAPIKey", APIKeyType::anthropic},
        {"anthropicZeltoAPIKey", APIKeyType::anthropicZelto},
        {"openAIAPIKey", APIKeyType::openAI},
        {"grokAPIKey", APIKeyType::grok},
        {"AnthropicAPIKey", std::nullopt},
        {"openAIAPIKey ", std::nullopt},
        {"gitHubToken", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[raw, expected] : rows) {
        SCOPED_TRACE(raw);
        const auto type = MultiKeyKeychainService::fromRawValue(QString::fromUtf8(raw));
        EXPECT_EQ(type, expected);
        if (type) {
            EXPECT_EQ(MultiKeyKeychainService::rawValue(*type), QString::fromUtf8(raw));
        }
    }
}
