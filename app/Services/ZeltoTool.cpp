/*
 * Looks for the tool beside the application first, then in the given search folders.
 */
#include "ZeltoTool.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ZeltoTool::find(const QString &applicationDir, const QString &pathVariable)
{
    if (!applicationDir.isEmpty()) {
        const QFileInfo beside(QDir(applicationDir).filePath(QStringLiteral("zelto")));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    const QStringList dirs = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // With an empty list findExecutable() would search the process's own PATH, not `pathVariable`.
    return dirs.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("zelto"), dirs);
}
