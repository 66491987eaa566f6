#pragma once

#include <QByteArray>
#include <QString>

/// The files a test sets up and the files it checks afterwards.
namespace TestFiles {

/// The file's bytes, or `ifMissing` when it cannot be read: by default a text no test expects,
/// so a file that was never written cannot pass for an empty one.
QByteArray read(const QString &path, const QByteArray &ifMissing = QByteArrayLiteral("<missing>"));

/// Writes `bytes` to `path`, making its folders first, and returns the path; a test that
/// cannot set up its files stops there.
QString write(const QString &path, const QByteArray &bytes = {});

} // namespace TestFiles
