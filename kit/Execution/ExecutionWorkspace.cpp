#include "ExecutionWorkspace.h"

#include "ConfinedPath.h"

#include <Platform/FileAccess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

ExecutionWorkspace::ExecutionWorkspace(QString repositoryRoot)
    : m_root(std::move(repositoryRoot))
{
    // Paths are resolved against the canonical root; folders are compared against it too.
    const QString canonical = QFileInfo(m_root).canonicalFilePath();
    if (!canonical.isEmpty())
        m_root = canonical;
}

ExecutionWorkspace::WriteOutcome ExecutionWorkspace::write(const FileBlock &block)
{
    QMutexLocker locker(&m_lock);
    const ConfinedPath target = ConfinedPath::resolve(m_root, block.path);
    if (!target.accepted())
        return {WriteOutcome::Status::refused, QString(), target.refusal};
    const QString path = target.absolutePath;

    if (!m_snapshots.contains(path)) {
        const QFileInfo info(path);
        if (!info.exists()) {
            m_snapshots.insert(path, std::nullopt);
        } else {
            const FileAccess::ReadResult before = FileAccess::readRegularFile(path, kSnapshotCap);
            switch (before.status) {
            case FileAccess::ReadResult::Status::ok:
                m_snapshots.insert(path, before.bytes);
                break;
            case FileAccess::ReadResult::Status::tooLarge:
                return {WriteOutcome::Status::refused, QString(),
                        QStringLiteral("the file is too large to keep a copy for Discard")};
            case FileAccess::ReadResult::Status::notRegular:
                return {WriteOutcome::Status::refused, QString(), QStringLiteral("the path is not a regular file")};
            case FileAccess::ReadResult::Status::failed:
                return {WriteOutcome::Status::failed, QString(),
                        QStringLiteral("Could not read %1 before writing it: %2").arg(path, before.error)};
            }
        }
        m_order.append(path);
    }

    // Create the missing folders one by one, so each one we made is known for the revert.
    const QString folder = QFileInfo(path).path();
    QStringList missing;
    for (QString f = folder; !QFileInfo::exists(f) && f.size() > m_root.size(); f = QFileInfo(f).path())
        missing.prepend(f);
    for (const QString &f : missing) {
        if (!QDir().mkdir(f))
            return {WriteOutcome::Status::failed, QString(), QStringLiteral("Could not create the folder %1").arg(f)};
        m_createdFolders.append(f);
    }

    if (const std::optional<QString> failure = FileAccess::writeAtomically(path, block.content.toUtf8()))
        return {WriteOutcome::Status::failed, QString(), QStringLiteral("Could not write %1: %2").arg(path, *failure)};
    return {WriteOutcome::Status::written, path, QString()};
}

QStringList ExecutionWorkspace::writtenFiles() const
{
    QMutexLocker locker(&m_lock);
    return m_order;
}

QStringList ExecutionWorkspace::revert()
{
    QMutexLocker locker(&m_lock);
    QStringList failures;
    for (const QString &path : std::as_const(m_order)) {
        const std::optional<QByteArray> &before = m_snapshots.value(path);
        if (before) {
            if (const std::optional<QString> failure = FileAccess::writeAtomically(path, *before))
                failures.append(QStringLiteral("%1: %2").arg(path, *failure));
        } else if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            QFile file(path);
            if (!file.remove())
                failures.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
        }
    }
    // Deepest first; a folder that still holds something (a file the user made meanwhile)
    // stays, which rmdir() guarantees.
    for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it)
        QDir().rmdir(*it);
    m_order.clear();
    m_snapshots.clear();
    m_createdFolders.clear();
    return failures;
}
