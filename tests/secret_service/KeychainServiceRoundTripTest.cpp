#include <Services/KeychainService.h>
#include <Services/MultiKeyKeychainService.h>

#include <Security/SecretStore.h>

#include <gtest/gtest.h>

// Both key stores against the desktop's Secret Service (a private, unlocked keyring).
TEST(KeychainServiceRoundTrip, KeysSurviveTheRealSecretService)
{
    KeychainService keychain(SecretStore::system());
    MultiKeyKeychainService multi(SecretStore::system());

    ASSERT_TRUE(keychain.deleteAPIKey().ok()); // nothing there yet: still success
    EXPECT_EQ(keychain.loadAPIKey().error().kind, KeychainError::Kind::itemNotFound);
    EXPECT_EQ(multi.loadAPIKey(MultiKeyKeychainService::APIKeyType::grok).value(), QString());

    const QString key = QStringLiteral("sk-ant-round-trip-\u00e9");
    const auto saved = keychain.saveAPIKey(key);
    ASSERT_TRUE(saved.ok()) << saved.error().description().toStdString();
    ASSERT_TRUE(keychain.saveAPIKey(key + QStringLiteral("-2")).ok());
    EXPECT_EQ(keychain.loadAPIKey().value(), key + QStringLiteral("-2"));
    // One item, shared with the provider store's anthropic key.
    EXPECT_EQ(multi.loadAPIKey(MultiKeyKeychainService::APIKeyType::anthropic).value(), key + QStringLiteral("-2"));

    const QByteArray raw("\x00\xff token", 8);
    ASSERT_TRUE(keychain.saveItem(raw, QStringLiteral("gitHubToken")).ok());
    EXPECT_EQ(keychain.loadItem(QStringLiteral("gitHubToken")).value(), raw);

    ASSERT_TRUE(keychain.deleteAPIKey().ok());
    ASSERT_TRUE(keychain.deleteItem(QStringLiteral("gitHubToken")).ok());
    EXPECT_FALSE(keychain.hasAPIKey());
    EXPECT_FALSE(keychain.hasItem(QStringLiteral("gitHubToken")));
}
