/*
 * Exercises the read, write and remove calls of a secret store through the one result type they
 * share, which carries a status, a value and an error text. The in-memory store is driven through
 * a fixed sequence of calls and then switched into a failing mode and back. The system store is
 * pointed at a bus address that leads nowhere, so its failure path runs without touching a real
 * keyring. Throughout, a missing item must stay distinct from a store that could not answer.
 */
#include <Security/SecretStore.h>

#include <gtest/gtest.h>

using SecretStatus = SecretResult::Status;

TEST(InMemorySecretStore, ReadWriteRemoveKeepNotFoundApartFromFailure)
{
    InMemorySecretStore store;
    struct Step {
        const char *what;
        std::function<SecretResult()> call;
        SecretStatus status;
        QByteArray value;
    };
    // The steps share one store and depend on their order. Service and account must stay separate
    // parts of the key: svc with acct and sv with cacct both join to svcacct, yet the second is
    // not found. The binary value is built with its length of 3 because its zero byte would end a
    // C string.
    const QList<Step> steps = {
        {"read before any write", [&] { return store.read("svc", "acct"); }, SecretStatus::NotFound, {}},
        {"remove before any write", [&] { return store.remove("svc", "acct"); }, SecretStatus::NotFound, {}},
        {"first write adds", [&] { return store.write("svc", "acct", "one"); }, SecretStatus::Ok, {}},
        {"read finds it", [&] { return store.read("svc", "acct"); }, SecretStatus::Ok, "one"},
        {"second write updates", [&] { return store.write("svc", "acct", "two"); }, SecretStatus::Ok, {}},
        {"read sees the update", [&] { return store.read("svc", "acct"); }, SecretStatus::Ok, "two"},
        {"other account is apart", [&] { return store.read("svc", "other"); }, SecretStatus::NotFound, {}},
        {"split keys do not collide", [&] { return store.read("sv", "cacct"); }, SecretStatus::NotFound, {}},
        {"binary secret", [&] { return store.write("svc", "bin", QByteArray("\xff\x00\x01", 3)); }, SecretStatus::Ok, {}},
        {"binary read back", [&] { return store.read("svc", "bin"); }, SecretStatus::Ok, QByteArray("\xff\x00\x01", 3)},
        {"remove", [&] { return store.remove("svc", "acct"); }, SecretStatus::Ok, {}},
        {"read after remove", [&] { return store.read("svc", "acct"); }, SecretStatus::NotFound, {}},
    };
    for (const Step &step : steps) {
        const SecretResult r = step.call();
        EXPECT_EQ(r.status, step.status) << step.what;
        EXPECT_EQ(r.value, step.value) << step.what;
        // NotFound is an answer and not a failure, so it carries no error text either.
        EXPECT_TRUE(r.error.isEmpty()) << step.what;
    }
}

TEST(InMemorySecretStore, FailingStoreFailsEveryCallWithAMessageAndKeepsItsItems)
{
    InMemorySecretStore store;
    ASSERT_TRUE(store.write("svc", "acct", "kept").ok());
    store.setFailing(true);
    // The list makes all four calls before the first check runs. The missing account must give
    // Failed, not NotFound, or a caller could take an unreachable store for an empty one.
    for (const SecretResult &r : {store.read("svc", "acct"), store.write("svc", "acct", "new"),
                                  store.remove("svc", "acct"), store.read("svc", "missing")}) {
        EXPECT_EQ(r.status, SecretStatus::Failed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.value.isEmpty());
    }
    store.setFailing(false);
    EXPECT_EQ(store.read("svc", "acct").value, "kept") << "a failed write keeps the old secret";
}

TEST(SystemSecretStore, WithoutASessionBusEveryCallFailsClearly)
{
    // Points the process at a bus that does not exist, so the real keyring is never reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zeltoworks-test-bus");
    // These environment changes last for the rest of the process, and they come before system() so
    // that the store sees them on its first call here.
    qunsetenv("DISPLAY");
    SecretStore &store = SecretStore::system();
    for (const SecretResult &r : {store.read("svc", "acct"), store.write("svc", "acct", "s3cr3t-value"),
                                  store.remove("svc", "acct")}) {
        EXPECT_EQ(r.status, SecretStatus::Failed);
        EXPECT_TRUE(r.error.contains("Secret Service")) << r.error.toStdString();
        // The error may end up in a log or on screen, so it must not quote the secret that was
        // being written.
        EXPECT_FALSE(r.error.contains("s3cr3t-value"));
    }
}
