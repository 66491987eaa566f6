#pragma once

#include <Security/SecretStore.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

/// An in-memory key store that notes its reads: how many there were, and whether the last one
/// ran off the UI thread (a keyring may block while it asks to be unlocked, so no read may run
/// on the thread that draws).
class ReadNotingSecretStore final : public SecretStore {
public:
    std::atomic<int> reads = 0;
    std::atomic<bool> lastReadOffTheUiThread = false;

    SecretResult read(const QString &service, const QString &account) override
    {
        ++reads;
        lastReadOffTheUiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        return m_inner.read(service, account);
    }
    SecretResult write(const QString &service, const QString &account, const QByteArray &secret,
                       const QString &label) override
    {
        return m_inner.write(service, account, secret, label);
    }
    SecretResult remove(const QString &service, const QString &account) override
    {
        return m_inner.remove(service, account);
    }

private:
    InMemorySecretStore m_inner;
};
