#pragma once

#include <QByteArray>
#include <QString>

/// File names as the system gives them (bytes) held in a QString without loss.
///
/// Linux file names are bytes; most are UTF-8, but a repository may hold a name that is not.
/// Qt's own mapping (QFile::decodeName) turns every invalid byte into U+FFFD, so two different
/// names can become one string and the original can never be opened again. Here each byte that
/// is not part of valid UTF-8 becomes one lone low surrogate (U+DC80..U+DCFF), which valid UTF-8
/// can never produce, so encode(decode(bytes)) == bytes for every byte string. Text drawing
/// would show such a character as the replacement character, naming a file that does not
/// exist: display() shows it as "\xff".
///
/// A name holding such bytes must reach the system through encode(): QFile, QDir and QProcess
/// would re-encode it lossily. FileAccess, the folder walk and the git runner do.
namespace FileName {

/// The name as a QString: UTF-8 decoded, every other byte kept as U+DC80 + (byte - 0x80).
QString decode(const QByteArray &bytes);

/// The exact bytes of a name made by decode(); for any other string, its UTF-8.
QByteArray encode(const QString &name);

/// True when `name` carries bytes that are not UTF-8 (only encode() gives its real bytes).
bool hasRawBytes(const QString &name);

/// `name` for showing and logging, on one line: VisibleText::of (each kept byte as "\xff",
/// controls and bidirectional controls escaped).
QString display(const QString &name);

} // namespace FileName
