#include "TextFile.h"

#include "Platform/FileAccess.h"
#include "ToolError.h"

#include <QFileInfo>

QString TextFile::read(const QString &path)
{
    // A prompt file is sent whole to the API; anything near this size is a mistake, not a prompt.
    constexpr qint64 cap = 32 * 1024 * 1024;
    const FileAccess::ReadResult file = FileAccess::readRegularFileWithin(path, QFileInfo(path).absolutePath(), cap);
    if (!file.ok())
        throw ToolError(QStringLiteral("Cannot read file %1: %2").arg(path, file.error));
    return FileAccess::decodeText(file.bytes);
}
