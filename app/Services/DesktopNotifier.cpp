#include "DesktopNotifier.h"

#include "Platform/Background.h"

#include "NetworkActivityTracker.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString &method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

} // namespace

DesktopNotifier::DesktopNotifier(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    watchServiceOwner();
}

void DesktopNotifier::watchServiceOwner()
{
    delete m_ownerWatcher;
    m_ownerWatcher = nullptr;
    if (!m_options.bus.isConnected())
        return;
    // What the last service said about markup holds only for that service: another program
    // that takes the name may read bodies differently, so it is asked afresh.
    m_ownerWatcher = new QDBusServiceWatcher(kService, m_options.bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_bodyMarkup.reset(); });
}

QString DesktopNotifier::escapeBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void DesktopNotifier::connectToSessionBus()
{
    Background::run(
        this, [] { return std::optional<QDBusConnection>(QDBusConnection::sessionBus()); },
        [this](const std::optional<QDBusConnection> &bus) {
            if (bus && bus->isConnected()) {
                m_options.bus = *bus;
                watchServiceOwner();
            }
        });
}

void DesktopNotifier::notify(const QString &title, const QString &body)
{
    Q_EMIT notified(title, body);
    const Note note{title, body};
    if (!m_options.bus.isConnected()) {
        showInStatusLine(note);
        return;
    }
    if (m_bodyMarkup) {
        send(note);
        return;
    }
    // A service that reads markup would show a file named "<b>x" in bold, and one that does not
    // would show "&lt;" literally: how to write the body depends on the service, so ask it first.
    m_waiting.append(note);
    askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(
        m_options.bus.asyncCall(call(QStringLiteral("GetCapabilities")), m_options.replyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *w;
        const QList<Note> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            // Asked again next time: a service may start later in the session.
            for (const Note &note : waiting)
                showInStatusLine(note);
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        for (const Note &note : waiting)
            send(note);
    });
}

void DesktopNotifier::send(const Note &note)
{
    QDBusMessage message = call(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntryName());
    message << QCoreApplication::applicationName() << uint(0) << desktopEntryName() << note.title
            << (m_bodyMarkup.value_or(false) ? escapeBody(note.body) : note.body) << QStringList() << hints
            << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_options.bus.asyncCall(message, m_options.replyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, note](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError()) {
            // The service went away since it answered: learn its capabilities afresh next time.
            m_bodyMarkup.reset();
            showInStatusLine(note);
        }
    });
}

void DesktopNotifier::showInStatusLine(const Note &note)
{
    // The status line shows what just finished; a notification is a finished event of its own.
    NetworkActivityTracker &tracker = m_options.statusLine;
    const QUuid id = tracker.startOperation(note.title, NetworkActivityTracker::OperationType::general);
    tracker.endOperation(id, true, note.body.isEmpty() ? note.title : note.title + QStringLiteral(": ") + note.body);
}

#include "moc_DesktopNotifier.cpp"
