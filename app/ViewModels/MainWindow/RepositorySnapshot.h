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
/// swapped in: SnapshotStore holds the newest, every change makes a new one. The lists are
/// implicitly shared, so a snapshot costs a few reference counts, not a copy of the tree.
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

    /// The parts in which `after` differs from `before`: the one place that decides what a
    /// new snapshot changed. The tree and change lists count as changed when they are other
    /// lists, whatever they hold: a load or a refresh that read them makes new ones, one that
    /// found the same hands the old ones on, and comparing 100,000 rows would stall the window.
    static Parts differences(const RepositorySnapshot &before, const RepositorySnapshot &after);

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
    OperationStop operationStop;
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

/// The one place a window's RepositorySnapshot lives. A change is made by update(): a copy of
/// the newest snapshot is edited, swapped in whole, and announced once with the parts in which
/// it differs from the one announced before (nothing when it differs in none). A change made
/// while an announcement goes out is announced after it, as its own.
class SnapshotStore {
public:
    /// `announce` hears each change with the parts it changed and the snapshot it replaced
    /// (which it may let go of where it likes).
    using Announce =
        std::function<void(RepositorySnapshot::Parts, std::shared_ptr<const RepositorySnapshot> replaced)>;
    explicit SnapshotStore(Announce announce);
    SnapshotStore(const SnapshotStore &) = delete;
    SnapshotStore &operator=(const SnapshotStore &) = delete;

    /// The newest snapshot; never null. Current even inside an announcement of an older one.
    const std::shared_ptr<const RepositorySnapshot> &current() const { return m_current; }
    /// Swaps in the newest snapshot with `edit` applied, and announces what that changed.
    void update(const std::function<void(RepositorySnapshot &)> &edit);

private:
    Announce m_announce;
    std::shared_ptr<const RepositorySnapshot> m_current;
    std::shared_ptr<const RepositorySnapshot> m_announced;
    bool m_announcing = false;
};
