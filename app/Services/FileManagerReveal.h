#pragma once

#include <QString>

#include <functional>

/// Shows a file or folder in the desktop's file manager.
namespace FileManagerReveal {

/// Asks the file manager (org.freedesktop.FileManager1 on the session bus, started on demand)
/// to open the folder holding `path` with `path` selected. When the bus or the service is
/// missing or the call fails, opens the holding folder with the desktop's handler instead.
/// Returns at once; the answer is handled on the event loop, and `failed` hears why when
/// nothing could show the folder.
void showItem(const QString &path, std::function<void(const QString &why)> failed);

} // namespace FileManagerReveal
