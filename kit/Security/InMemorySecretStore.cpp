/*
 * Keeps secrets in a container in memory and can be switched to act like a store that fails or
 * does not answer in time. While m_failing is set, reads, writes and removals return a failure
 * before the items are looked at; otherwise they work on the items under m_mutex. The unanswered
 * state affects writes and removals but not reads, so a caller can read back what really happened.
 */
#include "SecretStore.h"

namespace {
QString keyOf(const QString &service, const QString &account)
{
    // The NUL keeps the two parts apart: joined directly, "ab" with "c" and "a" with "bc" would
    // share one key.
    return service + QChar(0) + account;
}
} // namespace

SecretResult InMemorySecretStore::read(const QString &service, const QString &account)
{
    if (m_failing)
        return SecretResult::failure(QStringLiteral("The secret store is unavailable."));
    const QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(keyOf(service, account));
    if (it == m_items.constEnd())
        return SecretResult::missing();
    return SecretResult::success(*it);
}

SecretResult InMemorySecretStore::write(const QString &service, const QString &account,
                                        const QByteArray &secret, const QString &)
{
    if (m_failing)
        return SecretResult::failure(QStringLiteral("The secret store is unavailable."));
    const QMutexLocker lock(&m_mutex);
    if (m_unanswered && !m_unansweredLands)
        return SecretResult::noAnswer(QStringLiteral("The secret store did not answer in time."));
    ++m_writes;
    m_items.insert(keyOf(service, account), secret);
    // The secret is already stored here, yet the caller hears no answer: a timeout does not prove
    // that nothing changed.
    if (m_unanswered)
        return SecretResult::noAnswer(QStringLiteral("The secret store did not answer in time."));
    return SecretResult::success();
}

SecretResult InMemorySecretStore::remove(const QString &service, const QString &account)
{
    if (m_failing)
        return SecretResult::failure(QStringLiteral("The secret store is unavailable."));
    const QMutexLocker lock(&m_mutex);
    if (m_unanswered && !m_unansweredLands)
        return SecretResult::noAnswer(QStringLiteral("The secret store did not answer in time."));
    const bool removed = m_items.remove(keyOf(service, account));
    if (m_unanswered)
        return SecretResult::noAnswer(QStringLiteral("The secret store did not answer in time."));
    return removed ? SecretResult::success() : SecretResult::missing();
}

void InMemorySecretStore::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_items.clear();
    m_failing = false;
    m_unanswered = false;
    m_unansweredLands = false;
    m_writes = 0;
}
