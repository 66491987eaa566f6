#pragma once

#include "Git/IndexEntries.h"
#include "Git/Repository.h"
#include "RepositoryBranches.h"
#include "Pipeline/FileTreeBuilder.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class Logger;

/// A refresh of the repository shown: the whole working tree read again, or, when the watcher
/// said which paths changed since the shown tree was read, only those (their status and the
/// folders holding them), joined into what is shown. Both give the same tree and changes.
namespace RefreshWork {

/// What the index and HEAD held when a status was read, so that a later write to either reads
/// as the entries it moved rather than as a change of everything.
struct IndexAnchor {
    FileStamp index;
    QByteArray head;                         ///< Repository::headCommit()
    QHash<QString, QByteArray> staged;       ///< Repository::stagedEntries()
    QHash<QString, HiddenFromStatus> hidden; ///< Repository::getHiddenEntries()
    /// Every entry of that index, to be compared with the next one; null when it was read by
    /// git alone (a form this program does not read): then the next write is asked of git.
    std::shared_ptr<const IndexEntries> entries;
};

/// What the tree shown was built from; a refresh of some paths starts from it.
struct Base {
    FileTreeBuilder::TreeResult tree;
    StatusMap status;
    /// The index and HEAD that `status` vouches for; nullopt: a change of either reads everything.
    std::optional<IndexAnchor> anchor = std::nullopt;
    /// Paths (relative) whose status git read while the index was rewritten under it: `anchor`
    /// does not vouch for them, and the next refresh reads them again with the entries that moved.
    QStringList reread = {};
};

struct Result {
    std::optional<GitFailure> failure;
    bool gone = false; ///< the failure is that the folder or its git folder went
    FileTreeBuilder::TreeResult tree;
    StatusMap status;
    FileChangeSummary summary;
    QList<FileItem> changes;
    RepositoryBranches::Info branches; ///< read by a whole refresh only (a refresh of some paths: the lock)
    bool hasSubmodules = false;
    bool scoped = false;   ///< only the changed paths were read
    bool filesOnly = false; ///< ...and only their files against the index (see run())
    bool indexRead = false; ///< ...after the index or HEAD moved, with the entries that moved
    std::optional<IndexAnchor> anchor; ///< for the Base made of this result
    QStringList reread;                ///< ...and Base::reread
    qsizetype paths = 0;   ///< paths read again (scoped), or changes found (whole)
};

struct Request {
    Repository repository;
    std::shared_ptr<const Base> base;    ///< null: read everything
    std::optional<QStringList> changed;  ///< absolute paths the watcher saw; nullopt: read everything
    bool showHidden = false;
    QSet<QString> revealedPlanFolders;
    std::optional<FileChangeSummary> shown;
    /// The index, HEAD or a ref was written since `base` was read: the entries that moved are
    /// read again with `changed` (which may then be empty).
    bool indexMoved = false;
};

/// Runs off the UI thread.
std::shared_ptr<Result> run(const Request &request, Logger &logger);

/// What the index and HEAD hold now; without `withHidden`, but the entries git's status passes
/// over (confirmAnchor() adds those). nullopt when the index or HEAD was written meanwhile, when
/// HEAD has no commit yet, or when git fails. Off the UI thread, as the two below.
std::optional<IndexAnchor> readAnchor(const Repository &repo, bool withHidden = false,
                                      std::shared_ptr<const IndexEntries> entries = nullptr,
                                      const FileStamp &entriesRead = {});
/// `anchor` (readAnchor()) with the entries git's status passes over, when neither the index
/// nor HEAD was written since it was read; nullopt otherwise.
std::optional<IndexAnchor> confirmAnchor(const Repository &repo, std::optional<IndexAnchor> anchor);
/// confirmAnchor() of `anchor` when `status`, read beside or after it, read the same index;
/// nullopt otherwise.
std::optional<IndexAnchor> anchorOf(const Repository &repo, std::optional<IndexAnchor> anchor,
                                    const StatusMap &status);

/// What a refresh says when the repository's folder or its git folder went away.
QString goneText(const QString &path);

/// What the watcher saw since the shown tree was read (UI thread). Paths stay until a refresh
/// that read them is published, so a refresh dropped for a newer one loses none.
class Pending {
public:
    /// What a refresh starting now takes: what it reads (`changed`, `indexMoved`), how long the
    /// oldest of it waited, and what is no longer pending once it is published.
    struct Taken {
        qsizetype paths = 0;
        quint64 wholeAsked = 0;
        bool whole = false;
        quint64 movedSeen = 0;
        bool indexMoved = false;
        std::optional<QStringList> changed; ///< paths()
        qint64 waitedMs = -1;               ///< waitedMs()
    };

    void changed(const QStringList &paths);
    /// Something every path's status depends on changed (the index, HEAD, a ref), or the user
    /// asked: the next refresh reads everything.
    void askWhole();
    /// The index, HEAD or a ref was written: the next refresh reads the entries that moved.
    void indexMoved();
    /// What a refresh starting now reads: nullopt for everything; with indexMoved() also the
    /// entries that moved.
    std::optional<QStringList> paths() const;
    bool hasIndexMoved() const { return m_indexMoved; }
    Taken take() const;
    /// A refresh that took `taken` was published: what it read is no longer pending.
    void published(const Taken &taken);
    /// A refresh failed: the next one reads everything.
    void failed() { askWhole(); }
    void clear();
    /// Milliseconds since the oldest pending change was seen; -1 with none.
    qint64 waitedMs() const;

private:
    QStringList m_paths;
    bool m_whole = false;
    quint64 m_wholeAsked = 0;
    bool m_indexMoved = false;
    quint64 m_movedSeen = 0;
    QElapsedTimer m_since;
};

} // namespace RefreshWork
