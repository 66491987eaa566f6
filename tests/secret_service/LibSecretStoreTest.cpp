// Runs against a real Secret Service: a private session bus with a fresh, unlocked keyring.
#include <Security/SecretStore.h>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace {

using Status = SecretResult::Status;

// The object paths of every keyring item with these attributes, whatever their schema.
QStringList itemPaths(const QString &service, const QString &account)
{
    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (!secretService)
        return {};
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    g_hash_table_insert(attributes, (gpointer) "service", (gpointer) s.constData());
    g_hash_table_insert(attributes, (gpointer) "account", (gpointer) a.constData());
    GList *items = secret_service_search_sync(secretService, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    QStringList paths;
    for (GList *i = items; i; i = i->next)
        paths << QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(i->data)));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    return paths;
}

} // namespace

TEST(LibSecretStore, NotFoundThenAddUpdateInPlaceAndRemove)
{
    SecretStore &store = SecretStore::system();
    const QString service = "zeltoworks-test", account = "api-key";

    const SecretResult missing = store.read(service, account);
    ASSERT_EQ(missing.status, Status::NotFound) << missing.error.toStdString();
    EXPECT_EQ(store.remove(service, account).status, Status::NotFound);

    const SecretResult added = store.write(service, account, "first-secret", "ZeltoWorks API key");
    ASSERT_TRUE(added.ok()) << added.error.toStdString();
    EXPECT_EQ(store.read(service, account).value, "first-secret");
    const QStringList pathsAfterAdd = itemPaths(service, account);
    ASSERT_EQ(pathsAfterAdd.size(), 1);

    ASSERT_TRUE(store.write(service, account, "second-secret").ok());
    const SecretResult updated = store.read(service, account);
    EXPECT_TRUE(updated.ok());
    EXPECT_EQ(updated.value, "second-secret");
    EXPECT_EQ(itemPaths(service, account), pathsAfterAdd) << "the item is updated in place, not replaced";

    EXPECT_EQ(store.read(service, "other-account").status, Status::NotFound);
    EXPECT_EQ(store.read("other-service", account).status, Status::NotFound);

    EXPECT_TRUE(store.remove(service, account).ok());
    EXPECT_EQ(store.read(service, account).status, Status::NotFound);
    EXPECT_TRUE(itemPaths(service, account).isEmpty());
    EXPECT_EQ(store.remove(service, account).status, Status::NotFound);
}

TEST(LibSecretStore, SecretsThatAreNotTextComeBackByteForByte)
{
    SecretStore &store = SecretStore::system();
    const QList<QByteArray> secrets = {
        QByteArray("\xff\xfe\x80 not utf-8", 13),
        QByteArray("with\0nul", 8),
        QString::fromUtf8("p\u00e4ss w\u00f6rd \U0001F511").toUtf8(),
    };
    for (const QByteArray &secret : secrets) {
        ASSERT_TRUE(store.write("zeltoworks-test", "binary", secret).ok());
        const SecretResult r = store.read("zeltoworks-test", "binary");
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.value, secret) << secret.toHex().constData();
    }
    EXPECT_TRUE(store.remove("zeltoworks-test", "binary").ok());
}

// A keyring that stays locked (its unlock prompt cancelled, or none can be shown) answers a
// lookup with nothing: that is a keyring that refused, named as such, never a missing key.
// Run in a keyring of its own (see tests/CMakeLists.txt): it leaves the keyring locked.
TEST(LibSecretStoreLocked, AnItemInALockedKeyringIsAFailureNotAMissingKey)
{
    SecretStore &store = SecretStore::system();
    const QString service = "zeltoworks-test", account = "locked-key";
    ASSERT_TRUE(store.write(service, account, "secret", "ZeltoWorks API key").ok());

    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(secretService, nullptr) << (error ? error->message : "");
    GList *collections = secret_service_get_collections(secretService);
    ASSERT_NE(collections, nullptr);
    secret_service_lock_sync(secretService, collections, nullptr, nullptr, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    g_list_free_full(collections, g_object_unref);
    g_object_unref(secretService);

    const SecretResult read = store.read(service, account);
    EXPECT_EQ(read.status, Status::Failed);
    EXPECT_TRUE(read.error.contains("locked")) << read.error.toStdString();
}
