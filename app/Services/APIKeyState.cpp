/*
 * Keeps the last known presence of each account's key and answers from that, while the reads
 * themselves run on background tasks. Finished reads and recorded saves or removals both end in
 * apply(), which updates the known state, emits changed() when something differs and then answers
 * the callbacks queued by refresh().
 */
#include "APIKeyState.h"
#include <Security/UnifiedKeychainManager.h>

#include <utility>
#include <Security/SendableKey.h>

APIKeyState::APIKeyState(UnifiedKeychainManager &store, QObject *parent) : QObject(parent), m_store(store) {}

APIKeyState::~APIKeyState() = default;

APIKeyState::Presence APIKeyState::read(UnifiedKeychainManager &store, const QString &account)
{
    return presenceOf(store.loadAPIKey(account));
}

APIKeyState::Presence APIKeyState::presenceOf(const KeychainResult<std::optional<QString>> &loaded)
{
    // A failed load is kept apart from a successful one that found no item, which is absent.
    if (!loaded)
        return Presence::unreadable;
    return SendableKey::from(loaded.value()) ? Presence::present : Presence::absent;
}

QString APIKeyState::reasonOf(const KeychainResult<std::optional<QString>> &loaded)
{
    return loaded ? QString() : loaded.error().description();
}

QString APIKeyState::unreadableReason(const QString &account) const
{
    return m_reasons.value(account);
}

APIKeyState::Presence APIKeyState::presence(const QString &account)
{
    const auto known = m_known.constFind(account);
    // The unknown entry inserted below is found here too, so asking again during the first read
    // starts no second one.
    if (known != m_known.constEnd())
        return known.value();
    // Asked for the first time: the answer comes with changed().
    m_known.insert(account, Presence::unknown);
    startRead(account);
    return Presence::unknown;
}

void APIKeyState::refresh(const QString &account, QObject *receiver, std::function<void(Presence)> done)
{
    if (done)
        m_waiting[account].append({receiver, receiver != nullptr, std::move(done)});
    if (!m_known.contains(account))
        m_known.insert(account, Presence::unknown);
    startRead(account);
}

// try_emplace() returns the account's existing task if there is one, so repeated reads share the
// task that recordRead() cancels.
void APIKeyState::startRead(const QString &account)
{
    // The keyring may hold the call while it asks to be unlocked: never on the UI thread.
    m_reads.try_emplace(account, this).first->second.run([store = m_store.held(), account] {
            const KeychainResult<std::optional<QString>> loaded = store->loadAPIKey(account);
            // Only the presence and the reason leave the worker; the loaded text is dropped there.
            return Reading{presenceOf(loaded), reasonOf(loaded)};
        },
        [this, account](const Reading &reading) { apply(account, reading.presence, reading.reason); });
}

void APIKeyState::recordStored(const QString &account, const QString &key)
{
    recordStored(account, SendableKey::from(key));
}

void APIKeyState::recordRemoved(const QString &account)
{
    recordStored(account, std::nullopt);
}

void APIKeyState::recordStored(const QString &account, const std::optional<SendableKey> &key)
{
    recordRead(account, key ? Presence::present : Presence::absent);
}

void APIKeyState::recordRead(const QString &account, Presence presence, const QString &reason)
{
    // What was just stored or read is newer than any read still on its way.
    const auto running = m_reads.find(account);
    if (running != m_reads.end())
        running->second.cancel();
    apply(account, presence, reason);
}

void APIKeyState::apply(const QString &account, Presence presence, const QString &reason)
{
    // The old values are taken before the insert, since they decide below whether changed() is
    // emitted.
    const Presence before = m_known.value(account, Presence::unknown);
    const QString reasonBefore = m_reasons.value(account);
    m_known.insert(account, presence);
    // An unreadable item always has a reason to show, even from a reader that gave none.
    const QString now = presence != Presence::unreadable ? QString()
        : reason.isEmpty() ? UnifiedKeychainManager::KeychainError{UnifiedKeychainManager::KeychainError::Kind::loadFailed, {}}
                                 .description()
                           : reason;
    if (now.isEmpty())
        m_reasons.remove(account);
    else
        m_reasons.insert(account, now);
    // Taken out before anything is emitted or called, so a slot or callback that calls refresh()
    // queues for the next answer instead of changing the list being walked. Waiters are answered
    // even when nothing changed.
    const QList<Waiter> waiting = m_waiting.take(account);
    if (before != presence || reasonBefore != now)
        Q_EMIT changed(account, presence, before);
    for (const Waiter &waiter : waiting) {
        // A null receiver can mean none was given or that it has been destroyed; hadReceiver tells
        // them apart, and only the second skips the callback.
        if (!waiter.hadReceiver || waiter.receiver)
            waiter.done(presence);
    }
}

#include "moc_APIKeyState.cpp"
