#include "SecretStore.h"

// Only for the types and constants: the library itself is opened on first use (below).
#include <libsecret/secret.h>

#include <dlfcn.h>
#include <optional>
#include <type_traits>

namespace {

// libsecret brings GIO, GObject, gcrypt and half a dozen more libraries with it; linked in, they
// are loaded by every run of both programs, although most runs of the tool never touch the
// keyring (a key in the environment). Opened when a secret is first asked for, they cost only
// the runs that use them.
struct LibSecret {
    decltype(&secret_password_lookup_binary_sync) lookup = nullptr;
    decltype(&secret_password_store_binary_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_bus_get_sync) busGet = nullptr;
    decltype(&g_dbus_connection_call_sync) callSync = nullptr;
    decltype(&g_variant_unref) variantUnref = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    // Optional (libsecret 0.19 and later): tells a locked item from a missing one.
    decltype(&secret_password_search_sync) search = nullptr;
    decltype(&g_list_free_full) listFreeFull = nullptr;
    decltype(&g_dbus_error_quark) dbusErrorQuark = nullptr;
    QString loadError;

    bool loaded() const { return loadError.isEmpty(); }

    static const LibSecret &get()
    {
        static const LibSecret library = open();
        return library;
    }

private:
    static LibSecret open()
    {
        LibSecret l;
        // The soname, never a bare name, so no development symlink or search of the current
        // folder decides which code runs.
        void *handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            l.loadError = QStringLiteral("the libsecret library could not be loaded (%1)").arg(QString::fromLocal8Bit(dlerror()));
            return l;
        }
        const auto resolve = [&](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
            if (!slot && l.loadError.isEmpty())
                l.loadError = QStringLiteral("the libsecret library lacks %1").arg(QLatin1String(name));
        };
        resolve(l.lookup, "secret_password_lookup_binary_sync");
        resolve(l.store, "secret_password_store_binary_sync");
        resolve(l.clear, "secret_password_clear_sync");
        resolve(l.valueNew, "secret_value_new");
        resolve(l.valueGet, "secret_value_get");
        resolve(l.valueUnref, "secret_value_unref");
        // GLib comes in with libsecret, so the handle finds it among the library's own dependencies.
        resolve(l.errorFree, "g_error_free");
        resolve(l.busGet, "g_bus_get_sync");
        resolve(l.callSync, "g_dbus_connection_call_sync");
        resolve(l.variantUnref, "g_variant_unref");
        resolve(l.objectUnref, "g_object_unref");
        resolve(l.ioErrorQuark, "g_io_error_quark");
        resolve(l.dbusErrorQuark, "g_dbus_error_quark");
        l.search = reinterpret_cast<decltype(l.search)>(dlsym(handle, "secret_password_search_sync"));
        l.listFreeFull = reinterpret_cast<decltype(l.listFreeFull)>(dlsym(handle, "g_list_free_full"));
        // The handle stays open for the life of the process: the functions are used until exit.
        return l;
    }
};

// Items are found by these two attributes only; the schema name keeps our items apart
// from other programs' items that happen to use the same attribute names.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.zeltoworks.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Words a failure for the user: what we tried, then the reason.
SecretResult failure(const char *operation, const QString &reason)
{
    return SecretResult::failure(QStringLiteral("Could not %1 the secret in the Secret Service keyring: %2")
                                     .arg(QString::fromLatin1(operation), reason));
}

// The same for the service's own error, which it takes (and frees).
SecretResult failure(const char *operation, GError *error)
{
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        LibSecret::get().errorFree(error);
    return failure(operation, reason);
}

// The call's wait ended before the service answered: what was asked may still be done when
// it does, so the outcome is not known.
bool unansweredInTime(const GError *error)
{
    const LibSecret &lib = LibSecret::get();
    return error
        && ((error->domain == lib.ioErrorQuark() && error->code == G_IO_ERROR_TIMED_OUT)
            || (error->domain == lib.dbusErrorQuark()
                && (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT
                    || error->code == G_DBUS_ERROR_TIMED_OUT)));
}

SecretResult failureOrLate(const char *operation, GError *error)
{
    const bool late = unansweredInTime(error);
    SecretResult result = failure(operation, error);
    result.unanswered = late;
    return result;
}

// Whether a Secret Service answers on the session bus, asked with a short deadline before
// every call: libsecret's own calls wait for the bus's default of 25 s, twice over, on a
// keyring that is stopped, and a missing service must not read as a missing key. The reason
// when none answers; nullopt when one does (or when the question itself could not be put,
// which libsecret's call then reports in its own words).
std::optional<QString> serviceUnavailable(bool *timedOut = nullptr)
{
    const LibSecret &lib = LibSecret::get();
    GError *error = nullptr;
    GDBusConnection *bus = lib.busGet(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            lib.errorFree(error);
        return QStringLiteral("no keyring service is running (there is no session bus)");
    }
    GVariant *reply = lib.callSync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                   "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                   LibSecretProbe::deadlineMs, nullptr, &error);
    lib.objectUnref(bus);
    if (reply) {
        lib.variantUnref(reply);
        return std::nullopt;
    }
    if (!error)
        return std::nullopt;
    std::optional<QString> reason;
    if (unansweredInTime(error)) {
        reason = QStringLiteral("the keyring did not answer within %1 seconds").arg(LibSecretProbe::deadlineMs / 1000);
        if (timedOut)
            *timedOut = true;
    } else if (error->domain == lib.dbusErrorQuark()
             && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                 || (error->code >= G_DBUS_ERROR_SPAWN_EXEC_FAILED && error->code <= G_DBUS_ERROR_SPAWN_NO_MEMORY)))
        reason = QStringLiteral("no keyring service is running");
    lib.errorFree(error);
    return reason;
}

// Whether an item of `service` and `account` is there but locked: a lookup answers "nothing"
// for one whose keyring stayed locked (its unlock prompt cancelled, or none could be shown),
// which must not read as a missing key. Asked without unlocking, so no prompt comes up again.
bool lockedItemExists(const QByteArray &service, const QByteArray &account)
{
    const LibSecret &lib = LibSecret::get();
    if (!lib.search || !lib.listFreeFull)
        return false;
    GError *error = nullptr;
    GList *found = lib.search(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service", service.constData(), "account",
                              account.constData(), nullptr);
    if (error)
        lib.errorFree(error);
    const bool exists = found != nullptr;
    if (found)
        lib.listFreeFull(found, reinterpret_cast<GDestroyNotify>(lib.objectUnref));
    return exists;
}

// Text secrets are stored as text, so other keyring tools show them; anything else
// (invalid UTF-8, embedded NUL bytes) is stored as raw bytes and read back unchanged.
const char *contentTypeFor(const QByteArray &secret)
{
    const bool text = !secret.contains('\0') && QByteArrayView(secret).isValidUtf8();
    return text ? "text/plain" : "application/octet-stream";
}

class LibSecretStore final : public SecretStore {
public:
    SecretResult read(const QString &service, const QString &account) override
    {
        const LibSecret &lib = LibSecret::get();
        if (!lib.loaded())
            return failure("read", lib.loadError);
        if (const auto unavailable = serviceUnavailable())
            return failure("read", *unavailable);
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        GError *error = nullptr;
        SecretValue *value = lib.lookup(schema(), nullptr, &error, "service", s.constData(),
                                                                "account", a.constData(), nullptr);
        if (error)
            return failure("read", error);
        if (!value) {
            if (lockedItemExists(s, a))
                return failure("read", QStringLiteral("the keyring that holds it is locked and was not unlocked (its "
                                                      "unlock prompt was cancelled or could not be shown)"));
            return SecretResult::missing();
        }
        gsize length = 0;
        const gchar *bytes = lib.valueGet(value, &length);
        QByteArray secret(bytes, qsizetype(length));
        lib.valueUnref(value);
        return SecretResult::success(std::move(secret));
    }

    SecretResult write(const QString &service, const QString &account, const QByteArray &secret,
                       const QString &label) override
    {
        const LibSecret &lib = LibSecret::get();
        if (!lib.loaded())
            return failure("save", lib.loadError);
        bool late = false;
        if (const auto unavailable = serviceUnavailable(&late)) {
            SecretResult result = failure("save", *unavailable);
            result.unanswered = late;
            return result;
        }
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        const QByteArray l = (label.isEmpty() ? service + QStringLiteral(" (") + account + QLatin1Char(')') : label).toUtf8();
        SecretValue *value = lib.valueNew(secret.constData(), secret.size(), contentTypeFor(secret));
        GError *error = nullptr;
        // Storing with the same attributes replaces the existing item's secret in place;
        // the old item is never removed first, so a failed write keeps the old secret.
        const gboolean stored = lib.store(schema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                                                  value, nullptr, &error, "service", s.constData(),
                                                                  "account", a.constData(), nullptr);
        lib.valueUnref(value);
        if (error || !stored)
            return failureOrLate("save", error);
        return SecretResult::success();
    }

    SecretResult remove(const QString &service, const QString &account) override
    {
        const LibSecret &lib = LibSecret::get();
        if (!lib.loaded())
            return failure("remove", lib.loadError);
        bool late = false;
        if (const auto unavailable = serviceUnavailable(&late)) {
            SecretResult result = failure("remove", *unavailable);
            result.unanswered = late;
            return result;
        }
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        GError *error = nullptr;
        const gboolean removed = lib.clear(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
        if (error)
            return failureOrLate("remove", error);
        return removed ? SecretResult::success() : SecretResult::missing();
    }
};

} // namespace

SecretStore &SecretStore::system()
{
    static LibSecretStore store;
    return store;
}
