#include "WindowNotificationCenter.h"

#include "NotificationNames.h"
#include "Services/NotificationCenter.h"

WindowNotificationCenter::WindowNotificationCenter(QUuid windowID, NotificationCenter *center)
    : m_windowID(windowID), m_center(center)
{
}

void WindowNotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo) const
{
    QVariantMap info = userInfo;
    info.insert(NotificationNames::windowIDKey, QVariant::fromValue(m_windowID));
    (m_center ? *m_center : NotificationCenter::shared()).post(name, object, info);
}
