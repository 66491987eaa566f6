#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// Appending entries to a repository's top-level ".gitignore".
namespace GitignoreFile {

/// The pattern that ignores exactly `relativePath` (relative to the repository root):
/// pattern characters and a leading "#" or "!" are escaped, trailing spaces kept with
/// "\ ", a top-level entry is anchored with "/", a folder ends in "/".
QString entryFor(const QString &relativePath, bool isDirectory);

/// The new file contents after appending `entry`: a missing final line feed is added
/// first. With `skipIfPresent`, returns nullopt when a line equals `entry` exactly
/// (lines split at every line or paragraph separator).
std::optional<QByteArray> appendedContents(const QByteArray &existing, const QString &entry, bool skipIfPresent);

/// Ignore files larger than this are refused rather than read whole.
constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

/// Why `relativePath` cannot become an entry, or nullopt when it can: a name holding a line
/// feed or carriage return would be split into several patterns (git reads one per line and
/// has no escape for either).
std::optional<QString> refusalFor(const QString &relativePath);

/// Appends the entry for `relativePath` to `<repositoryPath>/.gitignore`, written
/// atomically (created when missing). Refused, with nothing read or written, when the name
/// holds a line break (`refusalFor`) or the ignore file is a symbolic link; refused also when
/// it exists and is not a regular file, is larger than kMaxBytes or is not UTF-8.
/// Blocking: run it off the UI thread. Returns an error text, or nullopt on success (also
/// when the entry was already there and `skipIfPresent` is set).
std::optional<QString> append(const QString &repositoryPath, const QString &relativePath, bool isDirectory,
                              bool skipIfPresent);

} // namespace GitignoreFile
