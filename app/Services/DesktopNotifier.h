#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class NetworkActivityTracker;
class QDBusServiceWatcher;

/// User notifications ("PDF Exported", "Repository Created", …) as the desktop shows them: a
/// call to the freedesktop notification service (`org.freedesktop.Notifications`) on the
/// session bus, carrying the application's icon and desktop entry name.
///
/// Main thread only. notify() never waits for the bus: the calls are asynchronous. When no
/// notification service answers (no session bus, no service, an error or no reply in time), the
/// text goes to the status line instead, as the activity indicator's completion message, which
/// every window shows for a few seconds. Nothing is logged.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The bus to call; a connection that is not connected means no notification service.
        QDBusConnection bus;
        /// Where a notification that could not be delivered is shown instead.
        NetworkActivityTracker &statusLine;
        /// How long a call may wait for the service's answer.
        int replyTimeoutMs = 5000;
    };

    /// The name of the desktop entry (and icon) the notifications name as their sender.
    static QString desktopEntryName() { return QStringLiteral("zeltoworks"); }

    explicit DesktopNotifier(Options options, QObject *parent = nullptr);

    /// Connects to the session bus off the UI thread, then uses it: a bus that accepts the
    /// connection and never answers holds the connecting thread for as long as it likes. Until
    /// it is connected, notifications go to the status line.
    void connectToSessionBus();

    /// Shows `title` with `body`, later. Both are plain text: a body never turns into markup,
    /// also where the service reads markup in bodies.
    void notify(const QString &title, const QString &body);

    /// `text` with the characters a markup-reading service would interpret escaped.
    static QString escapeBody(const QString &text);

Q_SIGNALS:
    /// Emitted by every notify(), before anything is sent (for tests and diagnostics).
    void notified(const QString &title, const QString &body);

private:
    struct Note {
        QString title;
        QString body;
    };

    void watchServiceOwner();
    void askCapabilities();
    void send(const Note &note);
    void showInStatusLine(const Note &note);

    Options m_options;
    /// Whether the service reads markup in bodies; unset until it has told us.
    std::optional<bool> m_bodyMarkup;
    bool m_asking = false;
    QDBusServiceWatcher *m_ownerWatcher = nullptr;
    /// Notes waiting for the service's capabilities.
    QList<Note> m_waiting;
};
