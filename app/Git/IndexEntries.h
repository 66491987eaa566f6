#pragma once

#include "Git/IndexFile.h"
#include "Models/FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Every path of one version of the index with a digest of what its entries record (object id,
/// mode, stage, the bits that hide or announce an entry), kept small: the paths share their
/// leading bytes with the one before as the index itself sorts them, and each digest is 64 bits.
/// Comparing the next version with it tells which entries a write moved, where git could tell
/// only by printing the whole index against HEAD's tree. Immutable once read; any thread.
class IndexEntries {
public:
    /// What the index holds now of one path: its entries (several while it is in conflict),
    /// each with its object id in hex and its stat data; empty when the path left the index.
    struct Now {
        QString path;
        std::vector<IndexFile::Entry> entries; ///< with `path` and `id` empty: see `ids`
        std::vector<QByteArray> ids;           ///< hex, one per entry
    };

    /// One read of the index, set against the version before it.
    struct Compared {
        std::shared_ptr<const IndexEntries> entries;
        IndexFile::Read read;
        /// The paths whose entries differ from the version before (added, removed or changed),
        /// and the paths asked for by `wanted`, in the index's order; nullopt when there were
        /// more than `maxMoved` or no version before was given.
        std::optional<std::vector<Now>> moved;
        /// The entries whose bits hide them from git's status.
        QHash<QString, HiddenFromStatus> hidden;
        /// Every entry marked intent-to-add, and which paths of `holdsOf` the index has an
        /// entry for (at any stage), as Repository::indexHolds() tells them.
        QStringList intentToAdd;
        QSet<QString> held;
    };

    /// Reads the index at `indexPath` and compares it with `before` (null: only reads it).
    /// `wanted` (relative paths) are reported in `moved` whether or not they moved. nullopt,
    /// with the reason in `why`, when the index is no form IndexFile reads, does not hold
    /// together, or lists its paths out of order. Blocking: off the UI thread.
    static std::optional<Compared> read(const QString &indexPath, const IndexEntries *before,
                                        const QStringList &wanted, qsizetype maxMoved, QString *why = nullptr,
                                        const QStringList &holdsOf = {});

    qsizetype size() const { return m_count; }

    /// The paths one after another, in the index's order (git's: byte by byte), each once.
    class Paths {
    public:
        explicit Paths(const IndexEntries &entries) : m_at(entries.m_paths.data()), m_left(entries.m_count) {}
        /// Moves to the next path; false past the last.
        bool next();
        const std::string &path() const { return m_path; }

    private:
        const char *m_at;
        qsizetype m_left;
        std::string m_path;
    };

private:
    // Per path: how many leading bytes it shares with the path before, how many follow (both
    // as variable-length numbers), then those bytes.
    std::string m_paths;
    std::vector<quint64> m_digests;
    qsizetype m_count = 0;

};
