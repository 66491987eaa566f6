/*
 * Keeps one list of handlers per name and calls them synchronously from post(), which is also
 * where subscriptions of destroyed receivers are dropped.
 */
#include "NotificationCenter.h"

quint64 NotificationCenter::subscribe(const QString &name, QObject *receiver, Handler handler)
{
    const quint64 id = ++m_next;
    m_subscriptions[name].append({id, receiver, receiver != nullptr, std::move(handler)});
    return id;
}

void NotificationCenter::unsubscribe(quint64 id)
{
    for (auto &list : m_subscriptions)
        list.removeIf([id](const Subscription &s) { return s.id == id; });
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    // A QPointer is null both after its receiver died and when none was given; `bound` tells these
    // apart, so handlers without a receiver stay.
    const auto gone = [](const Subscription &s) { return s.bound && s.receiver.isNull(); };
    auto &list = m_subscriptions[name];
    list.removeIf(gone);
    // A handler may subscribe or unsubscribe while we deliver: iterate over a copy
    // and re-check that each subscription still exists.
    const QList<Subscription> snapshot = list;
    for (const Subscription &s : snapshot) {
        // Looked up afresh each time, as a handler that subscribes to a new name may rehash the
        // table and invalidate `list`.
        const bool stillSubscribed = std::any_of(m_subscriptions[name].cbegin(), m_subscriptions[name].cend(),
                                                 [&](const Subscription &x) { return x.id == s.id; });
        if (stillSubscribed && !gone(s))
            s.handler(notification);
    }
    Q_EMIT posted(notification);
}

#include "moc_NotificationCenter.cpp"
