/*
 * Wraps the shared centre for one window: it adds the window's identifier to posts and remembers
 * its subscriptions so that the destructor can end them.
 */
#include "WindowNotificationCenter.h"

#include "NotificationNames.h"

WindowNotificationCenter::WindowNotificationCenter(QUuid windowID, NotificationCenter &center)
    : m_windowID(windowID), m_center(center)
{
}

WindowNotificationCenter::~WindowNotificationCenter()
{
    for (const quint64 id : std::as_const(m_observers))
        m_center.unsubscribe(id);
}

void WindowNotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo) const
{
    // A copy, because the caller's map must not gain the added key.
    QVariantMap info = userInfo;
    info.insert(NotificationNames::windowIDKey, QVariant::fromValue(m_windowID));
    m_center.post(name, object, info);
}

quint64 WindowNotificationCenter::observe(const QString &name, NotificationCenter::Handler handler)
{
    // Not tied to a receiver: the subscription ends with this poster, which the centre cannot see.
    const quint64 id = m_center.subscribe(name, nullptr, std::move(handler));
    // Without this entry the destructor would leave the handler subscribed.
    m_observers.append(id);
    return id;
}
