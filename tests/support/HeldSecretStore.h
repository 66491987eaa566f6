#pragma once

#include <Security/SecretStore.h>

#include <QSemaphore>

/// A store whose reads, or writes and removals, answer only once the test lets them, as a
/// locked keyring does while its unlock prompt is open. Calls that are not held go straight
/// to `inner`.
class HeldSecretStore final : public SecretStore {
public:
    enum class Held {
        reads,   ///< a read starts once let through: it sees what was stored by then
        writes,  ///< writes and removals
        answers, ///< a read reads at once and answers once let through: it hands back what was
                 ///< stored before anything the test did meanwhile
    };

    explicit HeldSecretStore(SecretStore &inner, Held held = Held::reads) : m_inner(inner), m_held(held) {}
    ~HeldSecretStore() override { release(); } // never leave a worker waiting behind the test

    SecretResult read(const QString &service, const QString &account) override
    {
        if (m_held == Held::reads)
            hold();
        SecretResult result = m_inner.read(service, account);
        if (m_held == Held::answers)
            hold();
        return result;
    }
    SecretResult write(const QString &service, const QString &account, const QByteArray &secret,
                       const QString &label) override
    {
        if (m_held == Held::writes)
            hold();
        return m_inner.write(service, account, secret, label);
    }
    SecretResult remove(const QString &service, const QString &account) override
    {
        if (m_held == Held::writes)
            hold();
        return m_inner.remove(service, account);
    }

    /// Lets every held call, and every later one, through.
    void release()
    {
        if (m_gate.available() == 0)
            m_gate.release();
    }

private:
    void hold()
    {
        m_gate.acquire();
        m_gate.release();
    }

    SecretStore &m_inner;
    Held m_held;
    QSemaphore m_gate{0};
};
