#pragma once

#include "FileBlock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

/// The files one spec run writes into a repository, and how to put them back.
///
/// Files are known by their real location (see ConfinedPath), so two spellings of one file
/// ("docs/guide.md" and "link/guide.md" through a link to "docs") share one snapshot: the
/// bytes before the run's first write to it (raw, so a file that is not UTF-8 text comes back
/// byte for byte), or that it did not exist. Folders the run had to create are remembered, so
/// a revert removes them again once they are empty.
///
/// Blocking file access: call from a worker thread. Calls are serialised by an internal lock,
/// so a run's writes and a later revert may come from different workers.
class ExecutionWorkspace {
public:
    /// What one write did.
    struct WriteOutcome {
        enum class Status { written, refused, failed };
        Status status = Status::failed;
        QString absolutePath; ///< the file written, its real location (written only)
        QString reason;       ///< why it was refused or failed
        bool created = false; ///< written, and nothing had the name just before
    };

    /// What a revert did.
    struct RevertReport {
        int restored = 0;    ///< files put back as they were before the run (or removed again)
        QStringList kept;    ///< "path (why)": files left as they are, relative to the repository
        QStringList failed;  ///< "path: reason": files that could not be put back

        bool complete() const { return kept.isEmpty() && failed.isEmpty(); }
        /// One sentence counting what was restored and what was kept, naming the kept files.
        QString summary() const;
    };

    /// Files larger than this are not written over: their old bytes could not be kept for a revert.
    static constexpr qint64 kSnapshotCap = 32 * 1024 * 1024;

    /// A workspace writing under `repositoryRoot`, a path held as given (never read back from
    /// text a model saw).
    explicit ExecutionWorkspace(QString repositoryRoot);

    QString repositoryRoot() const { return m_root; }

    /// Writes `block` as UTF-8, atomically, creating missing folders. A path that ConfinedPath
    /// refuses is refused and nothing is touched.
    WriteOutcome write(const FileBlock &block);

    /// Real locations of the files written, in the order of their first write.
    QStringList writtenFiles() const;

    /// Puts every written file back as it was before the run's first write to it (a file the
    /// run created is removed), then removes the folders the run created when they are empty,
    /// deepest first. A file is left alone, and reported as kept, when it changed since the
    /// run last wrote it (the user's edit wins) or when its path is no longer its own real
    /// location (a folder on the way became a link): nothing is ever written or removed
    /// through a link. Afterwards the workspace is empty: a second revert touches nothing.
    RevertReport revert();

private:
    struct Entry {
        QString path;                     ///< real location
        std::optional<QByteArray> before; ///< nullopt: the file did not exist
        QByteArray written;               ///< digest of what the run last wrote
    };

    mutable QMutex m_lock;
    QString m_root;
    QList<Entry> m_entries;      ///< in the order of first write
    QHash<QString, qsizetype> m_index;
    QStringList m_createdFolders; ///< in creation order (parents first)
};
