#include <Platform/PlatformCompatibility.h>
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable (nullptr: unsets it) for one scope, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
                                                       m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(PlatformFoldersTest, CacheFolderFollowsAnAbsoluteXdgCacheHomeElseTheHomeFolder)
{
    struct Row {
        const char *xdgCacheHome; // nullptr: unset
        QString expected;
    };
    const Row rows[] = {
        {nullptr, "/home/ada/.cache"},
        {"", "/home/ada/.cache"},
        {"/var/cache/ada", "/var/cache/ada"},
        {"/var/cache/ada/", "/var/cache/ada"},
        // The base-directory rules call a relative path invalid: it is ignored.
        {"cache", "/home/ada/.cache"},
        {"./.cache-elsewhere", "/home/ada/.cache"},
    };
    const ScopedEnv home("HOME", "/home/ada");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.xdgCacheHome ? row.xdgCacheHome : "(unset)");
        const ScopedEnv cache("XDG_CACHE_HOME", row.xdgCacheHome);
        EXPECT_EQ(PlatformCompatibility::cacheDirectory(), row.expected);
    }
}

TEST(PlatformFoldersTest, StoresOnThePlatformAccessGroupShareItemsWithStoresThatNameNone)
{
    // Both programs' stores name no group; a store made on the platform's group must still
    // find their items, as one keychain access group would on a platform that has them.
    InMemorySecretStore secrets;
    UnifiedKeychainManager grouped(secrets, QStringLiteral("svc"), KeychainServiceIdentifiers::platformAccessGroup());
    UnifiedKeychainManager plain(secrets, QStringLiteral("svc"));
    ASSERT_TRUE(plain.saveAPIKey(QStringLiteral("k1"), QStringLiteral("acct")).ok());
    const auto loaded = grouped.loadAPIKey(QStringLiteral("acct"));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value(), std::optional<QString>(QStringLiteral("k1")));
}

} // namespace
