#pragma once

#include <Platform/FileAccess.h>

#include <QByteArray>
#include <QString>
#include <optional>

/// Replaces the file at `path` with `bytes` in one step (a temporary beside it, then a
/// rename), so a reader never sees half a file. The write is announced to the folder watcher
/// first, so the application's own saves do not come back as outside changes. A symbolic link
/// or a path that is not a regular file is refused, never written through.
/// Returns the system's reason on failure, nullopt on success.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

/// As above; with `FileAccess::Existing::refuse` a name that is taken fails instead of being
/// replaced, and `taken` (when given) says that this was why.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                           FileAccess::Existing existing, bool *taken = nullptr);
