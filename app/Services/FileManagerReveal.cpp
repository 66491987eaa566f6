/*
 * Asks the desktop's file manager over D-Bus to show an item, and opens the item's folder when
 * there is no bus or the call returns an error.
 */
#include "FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManagerReveal {

namespace {
void openHoldingFolder(const QString &path, const std::function<void(const QString &)> &failed)
{
    // The parent folder: "/a/b.txt" opens "/a", with nothing selected.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && failed)
        failed(QStringLiteral("No file manager could open the folder %1.").arg(folder));
}
} // namespace

void showItem(const QString &path, std::function<void(const QString &why)> failed)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openHoldingFolder(path, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not plain paths, and a startup id.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: the file manager may first have to be started by the bus.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    // The watcher has no parent, so it deletes itself once answered. No reply within 10000 ms also
    // counts as an error and leads to the fallback.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path, failed]() {
        watcher->deleteLater();
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openHoldingFolder(path, failed);
    });
}

} // namespace FileManagerReveal
