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

/// A value a snapshot compares by identity, not content: a load or a refresh that read it makes
/// a new one, one that found the same hands the old one on, and comparing 100,000 rows, or a
/// logo's pixels, would stall the window.
class FileItemList : public QList<FileItem> {
public:
    using QList<FileItem>::QList;
    FileItemList() = default;
    FileItemList(const QList<FileItem> &list) : QList<FileItem>(list) {}
    FileItemList(QList<FileItem> &&list) : QList<FileItem>(std::move(list)) {}
    friend bool operator==(const FileItemList &a, const FileItemList &b)
    {
        return a.size() == b.size() && a.constData() == b.constData();
    }
};

class RepositoryLogo : public QImage {
public:
    using QImage::QImage;
    RepositoryLogo() = default;
    RepositoryLogo(const QImage &image) : QImage(image) {}
    friend bool operator==(const RepositoryLogo &a, const RepositoryLogo &b) { return a.cacheKey() == b.cacheKey(); }
};

/// The summary compared by when it was made and the files it names.
class ShownSummary : public std::optional<FileChangeSummary> {
public:
    using std::optional<FileChangeSummary>::optional;
    using std::optional<FileChangeSummary>::operator=;
    ShownSummary(const std::optional<FileChangeSummary> &summary) : std::optional<FileChangeSummary>(summary) {}
    friend bool operator==(const ShownSummary &a, const ShownSummary &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || (a->timestamp == b->timestamp && a->hasSameFiles(*b));
    }
};

/// Agent sessions compared by which they are and how many files each changed.
class SessionList : public QList<ClaudeSession> {
public:
    using QList<ClaudeSession>::QList;
    SessionList() = default;
    SessionList(const QList<ClaudeSession> &list) : QList<ClaudeSession>(list) {}
    friend bool operator==(const SessionList &a, const SessionList &b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id || a[i].filesChanged != b[i].filesChanged)
                return false;
        }
        return true;
    }
};

/// The parts of a snapshot, each compared whole (a defaulted ==): a field added to a part is
/// compared with it, so no change of it can go unannounced.
struct SnapshotRepositoryPart {
    std::shared_ptr<const Repository> repository; ///< null when none is open; read-only to all who share it
    QString path;                           ///< the working copy's folder; "" when none
    QString name;
    RepositoryLogo logo;
    bool operator==(const SnapshotRepositoryPart &) const = default;
};

struct SnapshotTreePart {
    FileItemList fileTree;
    FileItemList filteredFileTree;
    bool showModifiedOnly = false;
    QSet<QString> revealedPlanFiles;
    bool operator==(const SnapshotTreePart &) const = default;
};

struct SnapshotChangesPart {
    FileItemList changedFiles;
    ShownSummary summary;
    bool hasSubmodules = false;
    bool operator==(const SnapshotChangesPart &) const = default;
};

struct SnapshotBranchesPart {
    QString currentBranch;
    QStringList availableBranches;
    QStringList remoteBranches;
    std::optional<UpstreamState> upstream;
    GitOperation operation = GitOperation::none;
    OperationStop operationStop;
    QString url;
    bool operator==(const SnapshotBranchesPart &) const = default;
};

struct SnapshotDetailsPart {
    QString userName;
    QString gitNotice;
    QString errorMessage;
    SessionList claudeSessions;
    bool hasClaudeChanges = false;
    bool operator==(const SnapshotDetailsPart &) const = default;
};

struct SnapshotActivityPart {
    bool isLoading = false;
    bool isRefreshing = false;
    bool operator==(const SnapshotActivityPart &) const = default;
};

/// Everything a window shows of its working copy at one moment: what the last load or refresh
/// read (tree, changes, summary), the branches, and the details around them. Immutable once
/// swapped in: SnapshotStore holds the newest, every change makes a new one. The lists are
/// implicitly shared, so a snapshot costs a few reference counts, not a copy of the tree.
/// Its fields are those of its parts, and it has none of its own: a new one goes into a part.
struct RepositorySnapshot : SnapshotRepositoryPart,
                            SnapshotTreePart,
                            SnapshotChangesPart,
                            SnapshotBranchesPart,
                            SnapshotDetailsPart,
                            SnapshotActivityPart {
    /// What a new snapshot changed, so a view redraws only what it shows.
    enum Part {
        repositoryPart = 0x01, ///< SnapshotRepositoryPart
        treePart = 0x02,       ///< SnapshotTreePart
        changesPart = 0x04,    ///< SnapshotChangesPart
        branchesPart = 0x08,   ///< SnapshotBranchesPart
        detailsPart = 0x10,    ///< SnapshotDetailsPart
        activityPart = 0x20,   ///< SnapshotActivityPart
    };
    Q_DECLARE_FLAGS(Parts, Part)

    /// The parts in which `after` differs from `before`: the one place that decides what a
    /// new snapshot changed, each part compared whole.
    static Parts differences(const RepositorySnapshot &before, const RepositorySnapshot &after);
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
