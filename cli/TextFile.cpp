#include "TextFile.h"

#include "ToolError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString TextFile::read(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw ToolError(QStringLiteral("Cannot read file %1: it is a directory").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ToolError(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));

    const auto bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        return decoder(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}
