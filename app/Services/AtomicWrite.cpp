#include "AtomicWrite.h"

#include "Platform/FileAccess.h"
#include "Services/ClaudeWatcher.h"

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    ClaudeWatcher::noteOwnWrite(path);
    return FileAccess::writeAtomically(path, bytes);
}

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                           FileAccess::Existing existing, bool *taken)
{
    ClaudeWatcher::noteOwnWrite(path);
    return FileAccess::writeAtomically(path, bytes, existing, taken);
}
