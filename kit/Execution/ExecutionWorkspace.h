#pragma once

#include "FileBlock.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

/// The files one spec run writes into a repository, and how to put them back.
///
/// Before the run first writes a file, its bytes are kept as they were (raw, so a file that is
/// not UTF-8 text comes back byte for byte), or that it did not exist. Folders the run had to
/// create are remembered, so a revert removes them again once they are empty.
///
/// Blocking file access: call from a worker thread. Calls are serialised by an internal lock,
/// so a run's writes and a later revert may come from different workers.
class ExecutionWorkspace {
public:
    /// What one write did.
    struct WriteOutcome {
        enum class Status { written, refused, failed };
        Status status = Status::failed;
        QString absolutePath; ///< the file written (written only)
        QString reason;       ///< why it was refused or failed
    };

    /// Files larger than this are not written over: their old bytes could not be kept for a revert.
    static constexpr qint64 kSnapshotCap = 32 * 1024 * 1024;

    /// A workspace writing under `repositoryRoot`, a path held as given (never read back from
    /// text a model saw).
    explicit ExecutionWorkspace(QString repositoryRoot);

    QString repositoryRoot() const { return m_root; }

    /// Writes `block` as UTF-8, atomically, creating missing folders. A path outside the
    /// repository (see ConfinedPath) is refused and nothing is touched.
    WriteOutcome write(const FileBlock &block);

    /// Absolute paths of the files written, in the order of their first write.
    QStringList writtenFiles() const;

    /// Puts every written file back as it was before its first write (a file the run created
    /// is removed), then removes the folders the run created when they are empty, deepest
    /// first. Returns one line per file that could not be put back; the others are handled all
    /// the same. Afterwards the workspace is empty: a second revert touches nothing.
    QStringList revert();

private:
    mutable QMutex m_lock;
    QString m_root;
    QStringList m_order;
    QHash<QString, std::optional<QByteArray>> m_snapshots; ///< nullopt: the file did not exist
    QStringList m_createdFolders;                           ///< in creation order (parents first)
};
