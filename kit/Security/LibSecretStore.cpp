#include "SecretStore.h"

#include <libsecret/secret.h>

namespace {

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

// Takes the error (frees it) and words it for the user: what we tried, then the service's reason.
SecretResult failure(const char *operation, GError *error)
{
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return SecretResult::failure(QStringLiteral("Could not %1 the secret in the Secret Service keyring: %2")
                                     .arg(QString::fromLatin1(operation), reason));
}

// Text secrets are stored as text, so other keyring tools show them; anything else
// (invalid UTF-8, embedded NUL bytes) is stored as raw bytes and read back unchanged.
const char *contentTypeFor(const QByteArray &secret)
{
    const bool text = !secret.contains('\0') && g_utf8_validate(secret.constData(), secret.size(), nullptr);
    return text ? "text/plain" : "application/octet-stream";
}

class LibSecretStore final : public SecretStore {
public:
    SecretResult read(const QString &service, const QString &account) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        GError *error = nullptr;
        SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                                "account", a.constData(), nullptr);
        if (error)
            return failure("read", error);
        if (!value)
            return SecretResult::missing();
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        QByteArray secret(bytes, qsizetype(length));
        secret_value_unref(value);
        return SecretResult::success(std::move(secret));
    }

    SecretResult write(const QString &service, const QString &account, const QByteArray &secret,
                       const QString &label) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        const QByteArray l = (label.isEmpty() ? service + QStringLiteral(" (") + account + QLatin1Char(')') : label).toUtf8();
        SecretValue *value = secret_value_new(secret.constData(), secret.size(), contentTypeFor(secret));
        GError *error = nullptr;
        // Storing with the same attributes replaces the existing item's secret in place;
        // the old item is never removed first, so a failed write keeps the old secret.
        const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, l.constData(),
                                                                  value, nullptr, &error, "service", s.constData(),
                                                                  "account", a.constData(), nullptr);
        secret_value_unref(value);
        if (error || !stored)
            return failure("save", error);
        return SecretResult::success();
    }

    SecretResult remove(const QString &service, const QString &account) override
    {
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
        if (error)
            return failure("remove", error);
        return removed ? SecretResult::success() : SecretResult::missing();
    }
};

} // namespace

SecretStore &SecretStore::system()
{
    static LibSecretStore store;
    return store;
}
