#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>

class NotificationCenter;

/// The notification poster of one window: every post carries the window's identifier.
class WindowNotificationCenter {
public:
    /// Posts on `center` (the shared one when null) for the window `windowID`.
    explicit WindowNotificationCenter(QUuid windowID = QUuid::createUuid(), NotificationCenter *center = nullptr);

    QUuid windowID() const { return m_windowID; }

    /// Posts `name` with `object` and `userInfo`, whose "windowID" entry is set to this
    /// window's identifier (replacing any entry of that key).
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {}) const;

private:
    QUuid m_windowID;
    NotificationCenter *m_center;
};
