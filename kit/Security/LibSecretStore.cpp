#include "SecretStore.h"

// Placeholder until the libsecret backend lands: fails clearly, never falls back to plain text.
namespace {
class UnavailableStore final : public SecretStore {
    SecretResult read(const QString &, const QString &) override { return fail(); }
    SecretResult write(const QString &, const QString &, const QByteArray &, const QString &) override { return fail(); }
    SecretResult remove(const QString &, const QString &) override { return fail(); }
    static SecretResult fail() { return SecretResult::failure(QStringLiteral("No Secret Service is available.")); }
};
} // namespace

SecretStore &SecretStore::system()
{
    static UnavailableStore store;
    return store;
}
