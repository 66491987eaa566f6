#pragma once

#include <Views/Common/Announcer.h>

#include <QAccessible>
#include <QStringList>
#include <QWidget>

/// What a screen reader would be told unasked while it lives, in order: each text as the
/// window's notification object carries it to the bus (its role and its name at that moment).
class AnnouncementLog {
public:
    AnnouncementLog()
    {
        Announcer::setListener([this](QWidget *notification, const QString &text) {
            QAccessibleInterface *carrier = QAccessible::queryAccessibleInterface(notification);
            const bool carried = carrier && carrier->role() == QAccessible::Notification
                && carrier->text(QAccessible::Name) == text && !carrier->state().invisible;
            m_said.append(carried ? text : QStringLiteral("<not on the bus> ") + text);
        });
    }
    ~AnnouncementLog() { Announcer::setListener({}); }
    AnnouncementLog(const AnnouncementLog &) = delete;
    AnnouncementLog &operator=(const AnnouncementLog &) = delete;

    const QStringList &said() const { return m_said; }

private:
    QStringList m_said;
};
