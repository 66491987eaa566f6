#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>

/// Outcome of one secret-store call. `NotFound` is kept apart from every other
/// failure so callers can tell "no key saved" from "the keyring is unavailable".
struct SecretResult {
    enum class Status { Ok, NotFound, Failed };
    Status status = Status::Failed;
    QByteArray value;   ///< the secret, for a successful read
    QString error;      ///< what went wrong, for Failed; never contains the secret
    /// Failed because the store did not answer within its wait: the call may still be carried
    /// out when it answers, so only reading the item back tells what happened.
    bool unanswered = false;

    bool ok() const { return status == Status::Ok; }
    bool notFound() const { return status == Status::NotFound; }
    static SecretResult success(QByteArray v = {}) { return {Status::Ok, std::move(v), {}}; }
    static SecretResult missing() { return {Status::NotFound, {}, {}}; }
    static SecretResult failure(QString e) { return {Status::Failed, {}, std::move(e)}; }
    static SecretResult noAnswer(QString e) { return {Status::Failed, {}, std::move(e), true}; }
};

/// Generic passwords keyed by (service, account).
class SecretStore {
public:
    virtual ~SecretStore() = default;

    /// Reads the secret; NotFound when no item exists.
    virtual SecretResult read(const QString &service, const QString &account) = 0;

    /// Stores the secret, replacing an existing item in place (update, or add when
    /// missing). Never deletes first, so a failing write keeps the old secret.
    virtual SecretResult write(const QString &service, const QString &account,
                               const QByteArray &secret, const QString &label = {}) = 0;

    /// Deletes the item; NotFound when there was none.
    virtual SecretResult remove(const QString &service, const QString &account) = 0;

    /// The desktop's Secret Service (libsecret). Without one every call fails with a
    /// clear message; there is no plain-text fallback. Each call first asks the bus whether
    /// the service answers (LibSecretProbe::deadlineMs): a stopped keyring fails the call with
    /// "the keyring did not answer within N seconds", an absent one with "no keyring service
    /// is running", instead of waiting on the bus's own timeouts.
    static SecretStore &system();
};

namespace LibSecretProbe {
/// How long the system store waits for the Secret Service to answer before it says it did not.
constexpr int deadlineMs = 3000;
} // namespace LibSecretProbe

/// A store held in memory, for unit tests; `setFailing(true)` makes every call fail.
/// Safe to call from several threads at once, as the real store is: a test reads what a
/// worker writes.
class InMemorySecretStore final : public SecretStore {
public:
    SecretResult read(const QString &service, const QString &account) override;
    SecretResult write(const QString &service, const QString &account,
                       const QByteArray &secret, const QString &label = {}) override;
    SecretResult remove(const QString &service, const QString &account) override;

    void setFailing(bool failing) { m_failing = failing; }
    /// Writes and removals answer "no answer in time"; with `lands` they are still carried out,
    /// as a stopped keyring does with a call queued for it once it runs again.
    void setUnanswered(bool unanswered, bool lands)
    {
        m_unanswered = unanswered;
        m_unansweredLands = lands;
    }
    int writeCount() const { return m_writes; }
    /// Back to a new store: no items, working, no writes counted.
    void clear();

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items; ///< guarded by m_mutex
    std::atomic<bool> m_failing = false;
    std::atomic<bool> m_unanswered = false;
    std::atomic<bool> m_unansweredLands = false;
    std::atomic<int> m_writes = 0;
};
