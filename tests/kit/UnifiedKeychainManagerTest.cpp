#include <Security/APIKeyAccounts.h>
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/SecretStore.h>
#include <Security/SendableKey.h>
#include <Security/UnifiedKeychainManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

using ErrorKind = UnifiedKeychainManager::KeychainError::Kind;

namespace {

const QString kService = QStringLiteral("svc.new");
const QString kOld = QStringLiteral("svc.old");
const QString kAccount = QStringLiteral("acct");

// Reads and removals pass through; writes can be made to fail, per service.
class WriteFailingStore final : public SecretStore {
public:
    InMemorySecretStore inner;
    QString failWritesTo;
    QString lastLabel;
    int writes = 0;

    SecretResult read(const QString &s, const QString &a) override { return inner.read(s, a); }
    SecretResult write(const QString &s, const QString &a, const QByteArray &v, const QString &l) override
    {
        lastLabel = l;
        ++writes;
        if (s == failWritesTo)
            return SecretResult::failure(QStringLiteral("The keyring is locked."));
        return inner.write(s, a, v, l);
    }
    SecretResult remove(const QString &s, const QString &a) override { return inner.remove(s, a); }
};

} // namespace

// Every read form against one stored state: the byte form never judges the bytes, the text
// forms refuse what is not UTF-8, only the checked forms tell a failure from absence, and an
// empty item is an item but never a key to send.
TEST(UnifiedKeychainManager, ReadFormsAnswerEachStoredState)
{
    struct Row {
        const char *name;
        std::optional<QByteArray> stored; // nullopt: no item
        bool storeFails;
        std::optional<ErrorKind> loadItemError;
        std::optional<ErrorKind> loadAPIKeyError;
        std::optional<QString> text; // loadAPIKey's value when it succeeds
        bool has;
        bool sendable; // SendableKey takes the text as a key
        std::optional<QString> getString;
    };
    const QByteArray notUtf8("\xff\xfe\x80sk", 5);
    const QByteArray bomKey("\xef\xbb\xbfsk-1", 7);
    const Row rows[] = {
        {"no item", std::nullopt, false, {}, {}, std::nullopt, false, false, std::nullopt},
        {"empty value", QByteArray(""), false, {}, {}, QString(""), true, false, QString("")},
        {"UTF-8 key", QByteArray("sk-\xc3\xa9"), false, {}, {}, QStringLiteral("sk-\u00e9"), true, true,
         QStringLiteral("sk-\u00e9")},
        {"leading byte-order mark kept", bomKey, false, {}, {}, QStringLiteral("\ufeffsk-1"), true, true,
         QStringLiteral("\ufeffsk-1")},
        {"not UTF-8", notUtf8, false, {}, ErrorKind::dataConversionFailed, std::nullopt, false, false, std::nullopt},
        {"store unavailable", QByteArray("sk"), true, ErrorKind::loadFailed, ErrorKind::loadFailed, std::nullopt, false, false,
         std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        InMemorySecretStore secrets;
        if (row.stored)
            secrets.write(kService, kAccount, *row.stored);
        secrets.setFailing(row.storeFails);
        UnifiedKeychainManager store(secrets, kService);

        const auto item = store.loadItem(kAccount);
        ASSERT_EQ(item.ok(), !row.loadItemError);
        if (item)
            EXPECT_EQ(item.value(), row.stored);
        else
            EXPECT_EQ(item.error().callDescription(),
                      QStringLiteral("Failed to load from keychain: The secret store is unavailable."));

        const auto key = store.loadAPIKey(kAccount);
        ASSERT_EQ(key.ok(), !row.loadAPIKeyError);
        if (key)
            EXPECT_EQ(key.value(), row.text);
        else
            EXPECT_EQ(key.error().kind, *row.loadAPIKeyError);
        EXPECT_EQ(store.hasAPIKey(kAccount), row.has);
        if (key) {
            const std::optional<SendableKey> sendable = SendableKey::from(key.value());
            EXPECT_EQ(sendable ? std::optional<QString>(sendable->text()) : std::nullopt,
                      row.sendable ? row.text : std::nullopt);
        }
        EXPECT_EQ(store.getString(kAccount), row.getString);
    }
}

TEST(UnifiedKeychainManager, SavesInPlaceUnderItsOwnServiceAndReportsStoreFailures)
{
    WriteFailingStore secrets;
    UnifiedKeychainManager store(secrets, kService, std::nullopt, [](const QString &a) { return "label " + a; });

    ASSERT_TRUE(store.saveAPIKey(QStringLiteral("one"), kAccount).ok());
    ASSERT_TRUE(store.saveAPIKey(QStringLiteral("two"), kAccount).ok());
    EXPECT_EQ(secrets.inner.read(kService, kAccount).value, "two");
    EXPECT_TRUE(secrets.inner.read(kOld, kAccount).notFound());

    secrets.failWritesTo = kService;
    const auto refused = store.saveItem("three", kAccount);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().callDescription(), QStringLiteral("Failed to save to keychain: The keyring is locked."));
    EXPECT_EQ(store.loadAPIKey(kAccount).value(), QStringLiteral("two")); // the old value survives
    store.setString(QStringLiteral("four"), kAccount); // swallowed, not thrown or half-done
    EXPECT_EQ(store.getString(kAccount), QStringLiteral("two"));

    ASSERT_TRUE(store.deleteAPIKey(kAccount).ok());
    EXPECT_TRUE(store.deleteItem(kAccount).ok()); // a missing item is no error
    EXPECT_FALSE(store.hasAPIKey(kAccount));

    secrets.inner.setFailing(true);
    const auto removed = store.deleteItem(kAccount);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().kind, ErrorKind::deleteFailed);
}

// Whoever writes (a settings tab, the GitHub sheet, the chat window, the tool), text that is no
// key or token never replaces the one stored: refused with its reason, the keyring untouched.
TEST(UnifiedKeychainManager, AWriteOfTextThatIsNoKeyIsRefusedAndLeavesTheItemAsItWas)
{
    const struct {
        const char *name;
        QByteArray data;
        const char *reason;
    } refused[] = {
        {"empty", "", "it is empty"},
        {"blanks", "   ", "it is blank"},
        {"a line end alone", "\n", "it is blank"},
        {"two tokens on two lines", "ghp_one\nghp_two", "it holds a line break"},
        {"a carriage return inside", "ghp_one\rghp_two", "it holds a line break"},
        {"not UTF-8", QByteArray("ghp_\xff", 5), "it is not valid text"},
    };
    for (const auto &row : refused) {
        SCOPED_TRACE(row.name);
        WriteFailingStore secrets;
        UnifiedKeychainManager store(secrets, kService);
        ASSERT_TRUE(store.saveItem("ghp_good", kAccount).ok());
        const int writes = secrets.writes;
        const auto saved = store.saveItem(row.data, kAccount);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().kind, ErrorKind::refusedValue);
        EXPECT_EQ(saved.error().reason, QString::fromLatin1(row.reason));
        // The text forms are the same write (text cannot hold a byte that is not UTF-8).
        if (const QString text = QString::fromUtf8(row.data); text.toUtf8() == row.data) {
            EXPECT_EQ(store.saveAPIKey(text, kAccount).error().kind, ErrorKind::refusedValue);
            store.setString(text, kAccount);
        }
        EXPECT_EQ(secrets.writes, writes);
        EXPECT_EQ(secrets.inner.read(kService, kAccount).value, "ghp_good");
    }

    WriteFailingStore secrets;
    UnifiedKeychainManager store(secrets, kService);
    const auto blank = store.saveItem("   ", kAccount);
    EXPECT_EQ(blank.error().description(),
              QStringLiteral("This is no usable key or token (it is blank): nothing was stored or removed."));
    EXPECT_TRUE(secrets.inner.read(kService, kAccount).notFound());
    // A token pasted from a file keeps its text and loses the line end, as SendableKey reads it.
    ASSERT_TRUE(store.saveItem("ghp_pasted\n", kAccount).ok());
    EXPECT_EQ(secrets.inner.read(kService, kAccount).value, "ghp_pasted");
}

TEST(UnifiedKeychainManager, MigrationMovesTheItemOnlyOnceTheCopyIsSaved)
{
    WriteFailingStore secrets;
    UnifiedKeychainManager store(secrets, kService);

    // Nothing under the old service: nothing happens, nothing is reported.
    EXPECT_TRUE(store.migrateAPIKey(kOld, kAccount).ok());
    EXPECT_TRUE(secrets.inner.read(kService, kAccount).notFound());

    secrets.inner.write(kOld, kAccount, "sk-old");
    secrets.failWritesTo = kService;
    const auto failed = store.migrateAPIKey(kOld, kAccount);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::saveFailed);
    EXPECT_EQ(secrets.inner.read(kOld, kAccount).value, "sk-old");

    secrets.failWritesTo.clear();
    ASSERT_TRUE(store.migrateAPIKey(kOld, kAccount).ok());
    EXPECT_EQ(store.loadAPIKey(kAccount).value(), QStringLiteral("sk-old"));
    EXPECT_TRUE(secrets.inner.read(kOld, kAccount).notFound());

    secrets.inner.write(kOld, kAccount, QByteArray("\xff", 1));
    EXPECT_EQ(store.migrateAPIKey(kOld, kAccount).error().kind, ErrorKind::dataConversionFailed);
}

// Both wordings of every kind: the application's alerts name the keyring, the GitHub
// sign-in's messages name the call. Neither may carry anything but the store's own reason.
TEST(UnifiedKeychainManager, ErrorsReadTheSameInEveryMessageThatShowsThem)
{
    using KeychainError = UnifiedKeychainManager::KeychainError;
    const QString locked = QStringLiteral("The keyring is locked.");
    struct Row {
        KeychainError error;
        const char *description;
        const char *callDescription;
    };
    const Row rows[] = {
        {{ErrorKind::saveFailed, locked}, "The keyring could not be used: The keyring is locked.",
         "Failed to save to keychain: The keyring is locked."},
        {{ErrorKind::loadFailed, locked}, "The keyring could not be used: The keyring is locked.",
         "Failed to load from keychain: The keyring is locked."},
        {{ErrorKind::deleteFailed, locked}, "The keyring could not be used: The keyring is locked.",
         "Failed to delete from keychain: The keyring is locked."},
        {{ErrorKind::saveFailed, {}}, "The keyring could not be used.", "Failed to save to keychain: "},
        {{ErrorKind::dataConversionFailed, {}}, "The keyring item does not hold valid text.", "Failed to convert data"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.callDescription);
        EXPECT_EQ(row.error.description(), QString::fromUtf8(row.description));
        EXPECT_EQ(row.error.callDescription(), QString::fromUtf8(row.callDescription));
    }

    // A refused save reports the store's words, never the key it was handed.
    WriteFailingStore secrets;
    secrets.failWritesTo = kService;
    const auto refused = UnifiedKeychainManager(secrets, kService).saveAPIKey(QStringLiteral("sk-secret"), kAccount);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().description().contains(QStringLiteral("sk-secret")));
    EXPECT_FALSE(refused.error().callDescription().contains(QStringLiteral("sk-secret")));
}

// The application's store: one service for all its keys, each provider's key under its own
// account, and the Anthropic provider's key the very item of the application's key.
TEST(UnifiedKeychainManager, ApplicationStoreKeepsEachProviderKeyUnderItsAccount)
{
    WriteFailingStore secrets;
    UnifiedKeychainManager store = UnifiedKeychainManager::application(secrets);
    const QString service = KeychainServiceIdentifiers::application();
    EXPECT_EQ(store.service(), QStringLiteral("com.northmeadow.ZeltoWorks"));

    const std::pair<APIKeyType, const char *> accounts[] = {
        {APIKeyType::anthropic, "anthropicAPIKey"},
        {APIKeyType::anthropicZelto, "anthropicZeltoAPIKey"},
        {APIKeyType::openAI, "openAIAPIKey"},
        {APIKeyType::grok, "grokAPIKey"},
    };
    for (const auto &[type, account] : accounts) {
        SCOPED_TRACE(account);
        const QString value = QStringLiteral("key-of-") + QString::fromUtf8(account);
        ASSERT_TRUE(store.saveAPIKey(value, APIKeyAccounts::rawValue(type)).ok());
        EXPECT_EQ(secrets.inner.read(service, QString::fromUtf8(account)).value, value.toUtf8());
        // What keyring managers list names the item, never its value.
        EXPECT_EQ(secrets.lastLabel, QStringLiteral("ZeltoWorks: ") + QString::fromUtf8(account));
    }
    EXPECT_EQ(store.loadAPIKey(QStringLiteral("anthropicAPIKey")).value(), QStringLiteral("key-of-anthropicAPIKey"));
}

TEST(UnifiedKeychainManager, KeyTypesAreBuiltOnlyFromTheirExactRawValues)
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
        const auto type = APIKeyAccounts::fromRawValue(QString::fromUtf8(raw));
        EXPECT_EQ(type, expected);
        if (type) {
            EXPECT_EQ(APIKeyAccounts::rawValue(*type), QString::fromUtf8(raw));
        }
    }
}

// A keyring call handed to a worker holds its store: the store, destroyed while the call is
// still inside the secret store, waits for it, so the call never runs on what went (a crash
// that came and went when a sheet and its store were closed before their work ended). The call
// stays inside until the test lets it go, and the destroying side says which came first: the
// store starting to wait, or the store gone. Nothing is timed.
TEST(UnifiedKeychainManager, AStoreDestroyedWhileWorkUsesItWaitsForThatWork)
{
    class BlockingStore final : public SecretStore {
    public:
        std::binary_semaphore entered{0};
        std::binary_semaphore release{0};
        SecretResult read(const QString &s, const QString &a) override
        {
            entered.release();
            release.acquire();
            return inner.read(s, a);
        }
        SecretResult write(const QString &s, const QString &a, const QByteArray &v, const QString &l) override
        {
            return inner.write(s, a, v, l);
        }
        SecretResult remove(const QString &s, const QString &a) override { return inner.remove(s, a); }

    private:
        InMemorySecretStore inner;
    };
    // Released once by whichever happens first of the two, and once more by the other.
    std::counting_semaphore<2> happened{0};
    std::atomic<bool> waited{false};
    std::atomic<bool> storeGone{false};
    // Destroyed after the store in it: set once the store's destructor has returned.
    struct Gone {
        std::atomic<bool> &flag;
        std::counting_semaphore<2> &happened;
        ~Gone()
        {
            flag = true;
            happened.release();
        }
    };
    struct Owner {
        Owner(std::atomic<bool> &flag, std::counting_semaphore<2> &happened, SecretStore &secrets,
              std::function<void()> onWait)
            : gone{flag, happened}, keychain(secrets, kService, std::nullopt, {}, std::move(onWait))
        {
        }
        Gone gone;
        UnifiedKeychainManager keychain;
    };

    BlockingStore secrets;
    auto owner = std::make_unique<Owner>(storeGone, happened, secrets, [&] {
        waited = true;
        happened.release();
    });
    std::atomic<bool> sawStoreGone{false};
    std::thread worker([held = owner->keychain.held(), &sawStoreGone, &storeGone]() mutable {
        const auto loaded = held->loadItem(kAccount);
        EXPECT_TRUE(loaded);
        sawStoreGone = storeGone.load();
    });
    secrets.entered.acquire();
    std::thread closer([&owner] { owner.reset(); });
    happened.acquire();
    EXPECT_TRUE(waited) << "the store went while a call was inside it";
    EXPECT_FALSE(storeGone);
    secrets.release.release();
    worker.join();
    closer.join();
    EXPECT_FALSE(sawStoreGone);
    EXPECT_TRUE(storeGone);
}
