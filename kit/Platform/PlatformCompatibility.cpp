#include "PlatformCompatibility.h"

#include <QDir>
#include <QStandardPaths>

namespace PlatformCompatibility {

QString documentsDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString cacheDirectory()
{
    // Read as the XDG base-directory rules say rather than through QStandardPaths, whose
    // test mode would answer a folder of its own: a relative value is invalid and ignored.
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.cache");
}

} // namespace PlatformCompatibility
