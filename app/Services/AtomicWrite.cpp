/*
 * Adds the own-write note to FileAccess's atomic write; the note is made before the file is
 * touched and is not withdrawn here if the write then fails.
 */
#include "AtomicWrite.h"

#include "Platform/FileAccess.h"
#include "Services/OwnWrites.h"

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes, OwnWrites *ownWrites)
{
    if (ownWrites)
        ownWrites->note(path);
    return FileAccess::writeAtomically(path, bytes);
}

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes, OwnWrites *ownWrites,
                                           FileAccess::Existing existing, bool *taken)
{
    if (ownWrites)
        ownWrites->note(path);
    return FileAccess::writeAtomically(path, bytes, existing, taken);
}
