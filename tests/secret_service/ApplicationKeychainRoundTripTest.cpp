#include <Security/APIKeyAccounts.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <gtest/gtest.h>

// The application store against the desktop's Secret Service (a private, unlocked keyring).
TEST(ApplicationKeychainRoundTrip, KeysSurviveTheRealSecretService)
{
    UnifiedKeychainManager keychain = UnifiedKeychainManager::application(SecretStore::system());
    const QString anthropic = APIKeyAccounts::rawValue(APIKeyType::anthropic);

    ASSERT_TRUE(keychain.deleteAPIKey(anthropic).ok()); // nothing there yet: still success
    EXPECT_EQ(keychain.loadAPIKey(anthropic).value(), std::nullopt);
    EXPECT_EQ(keychain.loadAPIKey(APIKeyAccounts::rawValue(APIKeyType::grok)).value(), std::nullopt);

    const QString key = QStringLiteral("sk-ant-round-trip-\u00e9");
    const auto saved = keychain.saveAPIKey(key, anthropic);
    ASSERT_TRUE(saved.ok()) << saved.error().description().toStdString();
    ASSERT_TRUE(keychain.saveAPIKey(key + QStringLiteral("-2"), anthropic).ok());
    EXPECT_EQ(keychain.loadAPIKey(anthropic).value(), key + QStringLiteral("-2"));

    // Bytes that are no token are refused by the store, and come back as they are when something
    // else left them in the keyring.
    const QByteArray raw("\x00\xff token", 8);
    EXPECT_EQ(keychain.saveItem(raw, QStringLiteral("gitHubToken")).error().kind, KeychainError::Kind::refusedValue);
    ASSERT_TRUE(SecretStore::system().write(keychain.service(), QStringLiteral("gitHubToken"), raw, QString()).ok());
    EXPECT_EQ(keychain.loadItem(QStringLiteral("gitHubToken")).value(), raw);

    ASSERT_TRUE(keychain.deleteAPIKey(anthropic).ok());
    ASSERT_TRUE(keychain.deleteItem(QStringLiteral("gitHubToken")).ok());
    EXPECT_FALSE(keychain.hasAPIKey(anthropic));
    EXPECT_EQ(keychain.loadItem(QStringLiteral("gitHubToken")).value(), std::nullopt);
}
