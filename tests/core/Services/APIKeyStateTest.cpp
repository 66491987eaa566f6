#include <algorithm>
// The one answer to "is a key stored": read off the UI thread, told by saves, asked by every part.
#include "core/Services/AnthropicTestFixture.h"
#include "support/HeldSecretStore.h"

#include <Services/APIKeyState.h>
#include <ViewModels/MainWindow/AIProviderSettings.h>

#include <Platform/Background.h>

#include <QSignalSpy>

using namespace anthropic_test;

namespace {

using Presence = APIKeyState::Presence;

const QString kZelto = APIKeyAccounts::rawValue(APIKeyType::anthropicZelto);

/// Lets every worker end and every answer they sent reach (or be dropped by) its receiver.
void settle()
{
    Background::finish();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class APIKeyStateTest : public AnthropicFixture {
protected:
    // A read held in the store below ends before the store goes.
    ~APIKeyStateTest() override
    {
        held.release();
        Background::finish();
    }

    /// A key store whose reads wait until the test lets them, as a keyring behind its unlock prompt.
    HeldSecretStore held{secrets};
    UnifiedKeychainManager heldKeychain{UnifiedKeychainManager::application(held)};
};

// A keyring that does not answer never holds the caller: the question is answered at once with
// what is known, and the answer comes with one changed() once the store has spoken.
TEST_F(APIKeyStateTest, AReadThatBlocksNeverHoldsTheCallerAndSignalsOnceWhenIn)
{
    ASSERT_TRUE(keychain.saveAPIKey("sk-zelto", kZelto).ok());
    APIKeyState keys(heldKeychain);
    QSignalSpy changed(&keys, &APIKeyState::changed);

    EXPECT_EQ(keys.presence(kZelto), Presence::unknown); // returns while the store holds the read
    EXPECT_FALSE(keys.has(kZelto));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(keys.presence(kZelto), Presence::unknown);
    EXPECT_EQ(changed.count(), 0);

    held.release();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_TRUE(keys.has(APIKeyType::anthropicZelto));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), kZelto);
    EXPECT_EQ(changed.at(0).at(1).value<Presence>(), Presence::present);
}

// Only a non-empty key that the store hands over is "present"; a refused read (a locked or
// missing keyring) is its own answer and is never taken for a key.
TEST_F(APIKeyStateTest, WhatAReadFindsAndWhatItMeans)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> item; ///< nullopt: no item
        bool failing;
        Presence expected;
    };
    const Case cases[] = {
        {"a key", QByteArray("sk-zelto"), false, Presence::present},
        {"no item", std::nullopt, false, Presence::absent},
        {"an empty item", QByteArray(), false, Presence::absent},
        {"an item that is not text", QByteArray("\xff\xfe\xfd"), false, Presence::unreadable},
        {"a keyring that refuses", QByteArray("sk-zelto"), true, Presence::unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        secrets.clear();
        if (c.item) {
            ASSERT_TRUE(secrets.write(keychain.service(), kZelto, *c.item).ok());
        }
        secrets.setFailing(c.failing);
        APIKeyState keys(keychain);
        EXPECT_EQ(APIKeyState::read(keychain, kZelto), c.expected);
        keys.presence(kZelto);
        ASSERT_TRUE(waitUntil([&] { return keys.presence(kZelto) != Presence::unknown; }));
        EXPECT_EQ(keys.presence(kZelto), c.expected);
        EXPECT_EQ(keys.has(kZelto), c.expected == Presence::present);
        secrets.setFailing(false);
    }
}

// A save or a removal made through the settings reaches every part that asks at once, each with
// one signal, and a read that started before it cannot undo it when it answers late.
TEST_F(APIKeyStateTest, ASaveOrRemovalReachesEveryAskerOnceAndBeatsAnOlderRead)
{
    ASSERT_TRUE(keychain.saveAPIKey("sk-zelto", kZelto).ok());
    HeldSecretStore late(secrets, HeldSecretStore::Held::answers);
    UnifiedKeychainManager lateKeychain = UnifiedKeychainManager::application(late);
    APIKeyState keys(lateKeychain);
    prefs.setValue(AIProviderSettings::providerKey(), QStringLiteral("anthropic-api"));
    AIProviderSettings toolbar(prefs, keys);
    QSignalSpy toolbarChanged(&toolbar, &AIProviderSettings::changed);
    QSignalSpy changed(&keys, &APIKeyState::changed);
    EXPECT_FALSE(toolbar.hasConfiguration()); // starts the read, which will answer "present" late

    // The settings remove the key while that read is still out.
    ASSERT_TRUE(keychain.deleteAPIKey(kZelto).ok());
    keys.recordRemoved(kZelto);
    EXPECT_EQ(keys.presence(kZelto), Presence::absent);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toolbarChanged.count(), 1);
    late.release();
    settle();
    EXPECT_FALSE(toolbar.hasConfiguration()) << "a read older than the removal was applied";
    // The Claude AI tab's key is asked too (the tool runs with it when this one is absent).
    const auto changesOf = [&](const QString &account) {
        return std::count_if(changed.begin(), changed.end(),
                             [&](const QList<QVariant> &args) { return args.at(0).toString() == account; });
    };
    EXPECT_EQ(changesOf(kZelto), 1);

    changed.clear();
    toolbarChanged.clear();
    keys.recordStored(kZelto, QStringLiteral("sk-new"));
    keys.recordStored(kZelto, QStringLiteral("sk-newer")); // still present: nothing new to say
    EXPECT_TRUE(toolbar.hasConfiguration());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(toolbarChanged.count(), 1);
}

// A client built when the key presence already knows the key tells its listeners when the key
// goes, and when it comes back: its "authenticated" changes with the presence, whatever it
// started from.
TEST_F(APIKeyStateTest, AClientBuiltOverAKnownKeyTellsWhenItGoes)
{
    ASSERT_TRUE(keychain.saveAPIKey(kKey, anthropicAccount()).ok());
    keyState.recordStored(anthropicAccount(), kKey);
    auto client = makeClient();
    ASSERT_TRUE(client->isAuthenticated());
    QSignalSpy authenticated(client.get(), &AnthropicClient::isAuthenticatedChanged);

    ASSERT_TRUE(keychain.deleteAPIKey(anthropicAccount()).ok());
    keyState.recordRemoved(anthropicAccount());
    EXPECT_FALSE(client->isAuthenticated());
    ASSERT_EQ(authenticated.count(), 1);
    EXPECT_FALSE(authenticated.at(0).at(0).toBool());

    keyState.recordRead(anthropicAccount(), Presence::unreadable, QStringLiteral("no keyring service is running"));
    EXPECT_EQ(authenticated.count(), 1); // still no key: nothing to tell

    ASSERT_TRUE(client->setAPIKey(SendableKey::from(kKey)).ok());
    ASSERT_EQ(authenticated.count(), 2);
    EXPECT_TRUE(authenticated.at(1).at(0).toBool());
}

// The AI client's "authenticated" is the key presence's answer: its save is told there, and a
// key that appears or goes behind its back (another window, a fresh read) is read again.
TEST_F(APIKeyStateTest, TheClientFollowsTheKeyPresence)
{
    auto client = makeClient();
    ASSERT_TRUE(waitUntil([&] { return keyState.presence(anthropicAccount()) == Presence::absent; }));
    QSignalSpy authenticated(client.get(), &AnthropicClient::isAuthenticatedChanged);
    QSignalSpy changed(&keyState, &APIKeyState::changed);

    ASSERT_TRUE(client->setAPIKey(SendableKey::from(kKey)).ok());
    EXPECT_TRUE(keyState.has(APIKeyType::anthropic));
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_EQ(authenticated.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    // The key is removed elsewhere and a fresh read finds it gone: the client stops sending it.
    ASSERT_TRUE(keychain.deleteAPIKey(anthropicAccount()).ok());
    keyState.refresh(anthropicAccount());
    ASSERT_TRUE(waitUntil([&] { return !client->isAuthenticated(); }));
    EXPECT_EQ(authenticated.count(), 2);
    const auto result = await<MessagesResponse>(
        [&](auto done) { client->createMessage({"claude-test", {{"user", "Hi"}}, 10}, nullptr, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::noAPIKey);

    // A keyring that refuses is no key, and is shown as none.
    secrets.setFailing(true);
    keyState.refresh(anthropicAccount());
    ASSERT_TRUE(waitUntil([&] { return keyState.presence(anthropicAccount()) == Presence::unreadable; }));
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_EQ(authenticated.count(), 2);
}

} // namespace
