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
    // The generic location is the user's cache folder itself, not a folder named after the
    // program inside it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : folder;
}

} // namespace PlatformCompatibility
