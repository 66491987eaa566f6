#include "Announcer.h"

#include "AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char kNotificationMarker[] = "announcerNotification";
constexpr char kNotificationName[] = "accessibleNotification";

/// Holds nothing to see: its text exists for the bus alone.
class NotificationWidget final : public QWidget {
public:
    explicit NotificationWidget(QWidget *window) : QWidget(window)
    {
        setObjectName(QString::fromLatin1(kNotificationName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(1, 1);
        move(0, 0);
    }
    QString text;
};

class NotificationInterface final : public QAccessibleWidget {
public:
    explicit NotificationInterface(NotificationWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Description)
            return static_cast<NotificationWidget *>(widget())->text;
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *notificationFactory(const QString &, QObject *object)
{
    auto *widget = dynamic_cast<NotificationWidget *>(object);
    return widget && isMarkedForAccessibleFactory(widget, kNotificationMarker) ? new NotificationInterface(widget)
                                                                                 : nullptr;
}

Announcer::Listener &listener()
{
    static Announcer::Listener heard;
    return heard;
}

NotificationWidget *notificationWidgetOf(QWidget *source)
{
    QWidget *window = source->window();
    // A sheet that closed while its outcome was on the way (a save it started) says it through
    // the window it belongs to, where the user is.
    while (!window->isVisible() && window->parentWidget())
        window = window->parentWidget()->window();
    if (auto *existing = window->findChild<NotificationWidget *>(QString::fromLatin1(kNotificationName),
                                                                  Qt::FindDirectChildrenOnly))
        return existing;
    // Shown by each announcement, once it holds its text: showing it is the event a reader speaks.
    auto *made = new NotificationWidget(window);
    made->hide();
    serveWithAccessibleFactory(made, kNotificationMarker, &notificationFactory);
    return made;
}

} // namespace

namespace Announcer {

void setListener(Listener heard)
{
    listener() = std::move(heard);
}

void announce(QWidget *source, const QString &text)
{
    if (!source || text.trimmed().isEmpty())
        return;
    NotificationWidget *notification = notificationWidgetOf(source);
    notification->text = text;
    QAccessibleEvent named(notification, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // A notification that appears is what a reader speaks unasked: each announcement is one
    // appearance, which Qt itself tells the bus as it shows the object. A showing said beside
    // it made the first announcement of a window, the one that showed the object, spoken twice.
    // The Alert event says the same to a bridge that carries it.
    if (!notification->isHidden())
        notification->hide();
    notification->show();
    QAccessibleEvent alert(notification, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (listener())
        listener()(notification, text);
}

} // namespace Announcer
