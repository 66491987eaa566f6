#pragma once

#include "Models/FileItem.h"
#include "Git/RepositoryValues.h"

#include <QFlags>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Repository;

/// Everything a window shows of its working copy at one moment: what the last load or refresh
/// read (tree, changes, summary), the branches, and the details around them. Immutable once
/// published; RepositoryViewModel::snapshot() hands out the newest, and snapshotChanged() says
/// which parts a new one changed. The lists are implicitly shared, so a snapshot costs a few
/// reference counts, not a copy of the tree.
struct RepositorySnapshot {
    /// What a new snapshot changed, so a view redraws only what it shows.
    enum Part {
        repositoryPart = 0x01, ///< repository, path, name, logo
        treePart = 0x02,       ///< fileTree, filteredFileTree, showModifiedOnly, revealedPlanFiles
        changesPart = 0x04,    ///< changedFiles, summary, hasSubmodules
        branchesPart = 0x08,   ///< currentBranch, the branch lists, upstream, operation, url
        detailsPart = 0x10,    ///< userName, gitNotice, errorMessage, sessions
        activityPart = 0x20,   ///< isLoading, isRefreshing
    };
    Q_DECLARE_FLAGS(Parts, Part)

    std::shared_ptr<Repository> repository; ///< null when none is open
    QString path;                           ///< the working copy's folder; "" when none
    QString name;
    QImage logo;

    QList<FileItem> fileTree;
    QList<FileItem> filteredFileTree;
    bool showModifiedOnly = false;
    QSet<QString> revealedPlanFiles;

    QList<FileItem> changedFiles;
    std::optional<FileChangeSummary> summary;
    bool hasSubmodules = false;

    QString currentBranch;
    QStringList availableBranches;
    QStringList remoteBranches;
    std::optional<UpstreamState> upstream;
    GitOperation operation = GitOperation::none;
    QString url;

    QString userName;
    QString gitNotice;
    QString errorMessage;
    QList<ClaudeSession> claudeSessions;
    bool hasClaudeChanges = false;

    bool isLoading = false;
    bool isRefreshing = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(RepositorySnapshot::Parts)

/// Gathers what the parts of a repository model publish in one step (a load, a refresh, a
/// close) into one change: a part marks what it changed, and the change goes out when the
/// outermost hold ends, or at once when nothing holds. A change announced inside the
/// announcement of another goes out after it, as its own.
class SnapshotBatch {
public:
    explicit SnapshotBatch(std::function<void(RepositorySnapshot::Parts)> announce)
        : m_announce(std::move(announce))
    {
    }
    SnapshotBatch(const SnapshotBatch &) = delete;
    SnapshotBatch &operator=(const SnapshotBatch &) = delete;

    class [[nodiscard]] Hold {
    public:
        explicit Hold(SnapshotBatch &batch) : m_batch(&batch) { ++m_batch->m_depth; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { m_batch->release(); }

    private:
        SnapshotBatch *m_batch;
    };

    /// Holds the announcement until the returned guard ends.
    Hold hold() { return Hold(*this); }
    void mark(RepositorySnapshot::Parts parts)
    {
        m_pending |= parts;
        if (m_depth == 0)
            announce();
    }

private:
    void release()
    {
        if (--m_depth == 0)
            announce();
    }
    void announce()
    {
        if (m_announcing || !m_pending)
            return;
        m_announcing = true;
        // What a listener changes while hearing of one change is the next change.
        while (m_pending) {
            const RepositorySnapshot::Parts parts = std::exchange(m_pending, {});
            m_announce(parts);
        }
        m_announcing = false;
    }

    std::function<void(RepositorySnapshot::Parts)> m_announce;
    int m_depth = 0;
    bool m_announcing = false;
    RepositorySnapshot::Parts m_pending;
};
