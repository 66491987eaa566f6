#pragma once

#include "Services/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

/// The notification poster of one window: every post carries the window's identifier, and
/// what the window observes through it ends with it. Main thread only.
///
/// Nothing creates one in the program: no window has a WindowContext (see NotificationRouter).
class WindowNotificationCenter {
public:
    /// Posts on and observes `center` (not owned; must outlive this) for the window `windowID`.
    WindowNotificationCenter(QUuid windowID, NotificationCenter &center);
    /// Ends every subscription in observers(), in the order they were made.
    ~WindowNotificationCenter();

    WindowNotificationCenter(const WindowNotificationCenter &) = delete;
    WindowNotificationCenter &operator=(const WindowNotificationCenter &) = delete;

    QUuid windowID() const { return m_windowID; }

    /// Posts `name` with `object` and `userInfo` on the centre, with the entry "windowID" set to
    /// this window's identifier (replacing an entry of that key).
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {}) const;

    /// Subscribes `handler` to `name` on the centre until this poster is destroyed; returns the
    /// subscription's id, which observers() then holds.
    quint64 observe(const QString &name, NotificationCenter::Handler handler);
    /// The subscriptions made through observe(), oldest first.
    const QList<quint64> &observers() const { return m_observers; }

private:
    QUuid m_windowID;
    NotificationCenter &m_center;
    QList<quint64> m_observers;
};
