/*
 * Reads and writes whole files for tests: a failed read yields the caller's substitute value,
 * whereas a failed write ends the program.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestFiles {

QByteArray read(const QString &path, const QByteArray &ifMissing)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : ifMissing;
}

QString write(const QString &path, const QByteArray &bytes)
{
    // mkpath also succeeds when the folder exists; if it fails, the open below fails too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write the test file %s", qPrintable(path));
    return path;
}

} // namespace TestFiles
