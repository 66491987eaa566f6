#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

/// One posted notification.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

/// Named, process-wide notifications between windows and services.
/// Main thread only. post() delivers synchronously, in subscription order; a
/// subscription ends when its receiver is destroyed or by unsubscribe().
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    /// Calls `handler` for every later post of `name` while `receiver` lives (with a null
    /// `receiver`: until unsubscribe()). Returns an id (never 0). A subscription made
    /// during a post starts with the next post.
    quint64 subscribe(const QString &name, QObject *receiver, Handler handler);
    /// Ends a subscription; takes effect at once, even during a post. Unknown ids are ignored.
    void unsubscribe(quint64 id);

    /// Delivers to every subscriber of `name`, synchronously, in subscription order,
    /// then emits posted().
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

Q_SIGNALS:
    /// Emitted after each post has been delivered (for tests and diagnostics).
    void posted(const Notification &notification);

private:
    struct Subscription {
        quint64 id;
        QPointer<QObject> receiver;
        bool bound; ///< tied to `receiver`'s life
        Handler handler;
    };
    QHash<QString, QList<Subscription>> m_subscriptions;
    quint64 m_next = 0;
};
