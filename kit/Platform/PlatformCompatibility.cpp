#include "PlatformCompatibility.h"

#include <QDir>
#include <QStandardPaths>

namespace PlatformCompatibility {

QString documentsDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace PlatformCompatibility
