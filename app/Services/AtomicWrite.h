#pragma once

#include <Platform/FileAccess.h>

#include <QByteArray>
#include <QString>
#include <optional>

class OwnWrites;

/// Replaces the file at `path` with `bytes` in one step (a temporary beside it, then a
/// rename), so a reader never sees half a file. The write is noted in `ownWrites` first, so the
/// folder watchers that ask it do not take the application's own save for an outside change;
/// a writer whose files no watcher needs to tell apart passes none. A symbolic link or a path
/// that is not a regular file is refused, never written through.
/// Returns the system's reason on failure, nullopt on success.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes, OwnWrites *ownWrites);

/// As above; with `FileAccess::Existing::refuse` a name that is taken fails instead of being
/// replaced, and `taken` (when given) says that this was why.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes, OwnWrites *ownWrites,
                                           FileAccess::Existing existing, bool *taken = nullptr);
