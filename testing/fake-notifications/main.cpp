// A stand-in for the desktop's notification service on a private session bus, for tests and
// scripts/screenshot: it takes the service's name, answers as a notification server and writes
// each notification it is sent to a log, one JSON object per line.
//
//   zw-fake-notifications --log FILE [--capabilities body,body-markup] [--silent]
//
// --silent accepts the calls and never answers them (a service that hangs). "ready" goes to
// standard output once the name is held.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <cstdio>

// The class info above the slots gives the D-Bus interface its name. ExportAllSlots in main then
// turns each public slot into a method of that interface, so slot names and parameter types are
// the wire contract.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotifications(QString logPath, QStringList capabilities, bool silent)
        : m_logPath(std::move(logPath)), m_capabilities(std::move(capabilities)), m_silent(silent)
    {
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }

    // Qt sends the return value as the first output argument and the non-const references after
    // it, so the caller gets name, vendor, version and specification version in that order.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("zeltoworks tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("zw-fake-notifications");
    }

    // Qt fills in the trailing QDBusMessage itself and leaves it out of the D-Bus signature; it is
    // there to control the reply.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout,
                const QDBusMessage &message)
    {
        QJsonObject line{{QStringLiteral("app_name"), appName},
                         {QStringLiteral("replaces_id"), qint64(replacesId)},
                         {QStringLiteral("app_icon"), appIcon},
                         {QStringLiteral("summary"), summary},
                         {QStringLiteral("body"), body},
                         {QStringLiteral("actions"), QJsonValue::fromVariant(actions)},
                         {QStringLiteral("desktop_entry"), hints.value(QStringLiteral("desktop-entry")).toString()},
                         {QStringLiteral("expire_timeout"), timeout}};
        QFile log(m_logPath);
        // The file is opened and closed for each call, and before the reply goes out, so a caller
        // that has its answer can already read the line. A silent service logs too.
        if (log.open(QIODevice::Append)) {
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            log.close();
        }
        // A delayed reply stops Qt from sending the return value below, so the caller waits until
        // its own timeout. The other slots still answer.
        if (m_silent)
            message.setDelayedReply(true);
        // Counting up first makes the first id 1, as 0 is not a valid notification id.
        return ++m_lastId;
    }

    void CloseNotification(uint) {}

private:
    QString m_logPath;
    QStringList m_capabilities;
    bool m_silent;
    uint m_lastId = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("log"), QStringLiteral("File the notifications are appended to."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("capabilities"), QStringLiteral("Comma-separated capabilities."),
                      QStringLiteral("list"), QStringLiteral("body,body-markup")});
    parser.addOption({QStringLiteral("silent"), QStringLiteral("Never answer Notify.")});
    parser.process(app);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Empty parts are skipped, so an empty list option gives no capabilities rather than one with
    // an empty name.
    FakeNotifications service(parser.value(QStringLiteral("log")),
                              parser.value(QStringLiteral("capabilities")).split(QLatin1Char(','), Qt::SkipEmptyParts),
                              parser.isSet(QStringLiteral("silent")));
    // The object is registered before the name, so a client that sees the name appear finds the
    // object in place. The chain stops at the first failure, for example when another process owns
    // the name.
    if (!bus.isConnected()
        || !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "zw-fake-notifications: cannot serve on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Standard output is buffered in full when it is a pipe, and exec does not return while
    // serving, so without the flush a waiting script would not see the line.
    std::fflush(stdout);
    return app.exec();
}

#include "main.moc"
