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

/// Appends the entry for `relativePath` to `<repositoryPath>/.gitignore`, written
/// atomically (created when missing). Returns an error text, or nullopt on success
/// (also when the entry was already there and `skipIfPresent` is set).
std::optional<QString> append(const QString &repositoryPath, const QString &relativePath, bool isDirectory,
                              bool skipIfPresent);

} // namespace GitignoreFile
