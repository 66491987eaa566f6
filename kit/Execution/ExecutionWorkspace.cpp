/*
 * Writes file blocks into a repository and can take them back. write() confines the path, keeps
 * the original contents, makes missing folders, replaces the file and remembers a digest of what
 * it wrote. revert() compares that digest with the disk, so that it undoes only files still
 * holding the run's own text. Entries stay in first-write order, with an index from real path to
 * position; write(), writtenFiles() and revert() hold one lock throughout.
 */
#include "ExecutionWorkspace.h"

#include "ConfinedPath.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A SHA-256 digest is 32 bytes even for empty input, so an empty `written` can mean "never
// written" without confusion with an empty file.
QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString files(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// lstat() does not follow links, so a dangling link counts as existing. Any lstat() failure, not
// just a missing name, reads as absent.
bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(FileName::encode(path).constData(), &info) == 0;
}

} // namespace

QString ExecutionWorkspace::RevertReport::summary() const
{
    QString text = QStringLiteral("Restored ") + files(restored);
    if (!kept.isEmpty())
        text += QStringLiteral("; kept ") + files(kept.size())
            + (kept.size() == 1 ? QStringLiteral(" as it is: ") : QStringLiteral(" as they are: "))
            + kept.join(QStringLiteral(", "));
    if (!failed.isEmpty())
        text += QStringLiteral("; could not put back ") + files(failed.size()) + QStringLiteral(": ")
            + failed.join(QStringLiteral("; "));
    return text;
}

ExecutionWorkspace::ExecutionWorkspace(QString repositoryRoot)
    : m_root(std::move(repositoryRoot))
{
    // Real locations are compared against the canonical root.
    const QString canonical = QFileInfo(m_root).canonicalFilePath();
    // canonicalFilePath() is empty when the folder does not exist; the root then stays as given.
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
    // Taken before anything is written, since afterwards the file exists either way; the outcome's
    // last field depends on it.
    const bool existed = exists(path);

    // Only the first write of a path takes a snapshot. If a file holding A is written as B and
    // then C, `before` stays A while `written` follows C, so a revert brings back A, not B.
    if (!m_index.contains(path)) {
        // A `before` of nullopt means there was no file, and revert() deletes what the run made;
        // an existing empty file has a value and is restored as empty.
        Entry entry{path, std::nullopt, QByteArray()};
        if (existed) {
            const FileAccess::ReadResult before = FileAccess::readRegularFile(path, kSnapshotCap);
            switch (before.status) {
            case FileAccess::ReadResult::Status::ok:
                entry.before = before.bytes;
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
        // The size before the append is the new entry's position, so the insert must come first.
        m_index.insert(path, m_entries.size());
        m_entries.append(entry);
    }

    // The folder is made at its real location, each missing level checked and remembered for
    // the revert.
    const QString folder = QFileInfo(path).path();
    if (folder != m_root) {
        // Cuts the root and its slash: with root /r, folder /r/a/b becomes a/b. Folders made
        // before a failure are still in m_createdFolders for the revert.
        const ConfinedPath made =
            ConfinedPath::makeFolders(m_root, folder.mid(m_root.size() + 1), &m_createdFolders);
        if (!made.accepted())
            return {WriteOutcome::Status::failed, QString(), QStringLiteral("Could not write %1: %2").arg(path, made.refusal)};
    }

    const QByteArray bytes = block.content.toUtf8();
    if (const std::optional<QString> failure = FileAccess::writeAtomically(path, bytes))
        return {WriteOutcome::Status::failed, QString(), QStringLiteral("Could not write %1: %2").arg(path, *failure)};
    // Set only after the write succeeded. A failed first write leaves it empty and revert() skips
    // the entry; a failed later one leaves the digest of the previous success.
    m_entries[m_index.value(path)].written = digest(bytes);
    return {WriteOutcome::Status::written, path, QString(), !existed};
}

QStringList ExecutionWorkspace::writtenFiles() const
{
    QMutexLocker locker(&m_lock);
    QStringList paths;
    for (const Entry &entry : m_entries) {
        if (!entry.written.isEmpty())
            paths.append(entry.path);
    }
    return paths;
}

ExecutionWorkspace::RevertReport ExecutionWorkspace::revert()
{
    QMutexLocker locker(&m_lock);
    RevertReport report;
    const QDir root(m_root);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.written.isEmpty())
            continue; // never written: nothing of the run's to take back
        const QString shown = root.relativeFilePath(entry.path);
        const ConfinedPath again = ConfinedPath::recheck(m_root, entry.path);
        // The location is no longer the one that was written, so it is neither read nor changed,
        // only reported.
        if (!again.accepted()) {
            report.kept.append(QStringLiteral("%1 (%2)").arg(shown, again.refusal));
            continue;
        }
        // Only what the run left there is taken back; a later edit, or a removal, is the user's.
        if (!exists(entry.path)) {
            // A file the run created and someone removed is already back to its original state,
            // hence counted as restored.
            if (entry.before)
                report.kept.append(QStringLiteral("%1 (deleted since the run)").arg(shown));
            else
                ++report.restored;
            continue;
        }
        const FileAccess::ReadResult now = FileAccess::readRegularFile(entry.path, kSnapshotCap);
        // An unreadable file cannot be compared, so it is reported as failed rather than as
        // changed.
        if (now.status == FileAccess::ReadResult::Status::failed) {
            report.failed.append(QStringLiteral("%1: %2").arg(shown, now.error));
            continue;
        }
        if (!now.ok() || digest(now.bytes) != entry.written) {
            report.kept.append(QStringLiteral("%1 (changed since the run)").arg(shown));
            continue;
        }
        if (entry.before) {
            if (const std::optional<QString> failure = FileAccess::writeAtomically(entry.path, *entry.before)) {
                report.failed.append(QStringLiteral("%1: %2").arg(shown, *failure));
                continue;
            }
        } else if (::unlink(FileName::encode(entry.path).constData()) != 0) {
            report.failed.append(QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
            continue;
        }
        ++report.restored;
    }
    // Deepest first; a folder that still holds something (a file the user made meanwhile, or a
    // kept file) stays, which rmdir() guarantees; one that became a link is not followed.
    for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it) {
        if (ConfinedPath::recheck(m_root, *it).accepted())
            ::rmdir(FileName::encode(*it).constData());
    }
    // Kept and failed entries are forgotten too: a second revert() restores nothing, and the next
    // write() takes fresh snapshots.
    m_entries.clear();
    m_index.clear();
    m_createdFolders.clear();
    return report;
}
