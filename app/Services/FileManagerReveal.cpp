#include "FileManagerReveal.h"

#include "Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManagerReveal {

namespace {
void openHoldingFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        Logger::shared().log(QStringLiteral("Could not show %1 in a file manager").arg(path), LogLevel::warning,
                             LogCategory::fileOperations);
}
} // namespace

void showItem(const QString &path)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openHoldingFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: the file manager may first have to be started by the bus.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path]() {
        watcher->deleteLater();
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openHoldingFolder(path);
    });
}

} // namespace FileManagerReveal
