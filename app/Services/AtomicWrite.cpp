#include "AtomicWrite.h"

#include "Services/ClaudeWatcher.h"

#include <QSaveFile>

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    ClaudeWatcher::noteOwnWrite(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}
