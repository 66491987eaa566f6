/*
 * Compares two snapshots part by part and swaps in each change as a new object. An update edits a
 * copy of the current snapshot, makes it current, then hands the announcer the parts that differ
 * and the snapshot replaced. The announcing loop runs until the last announced snapshot is the
 * newest.
 */
#include "RepositorySnapshot.h"

namespace {

// Another list, not other contents: see RepositorySnapshot::differences().
bool sameList(const QList<FileItem> &a, const QList<FileItem> &b)
{
    // Copies of one QList share their buffer, so an equal pointer and size mean the same list,
    // found in constant time; a list built anew with equal rows counts as another.
    return a.size() == b.size() && a.constData() == b.constData();
}

bool sameSummary(const std::optional<FileChangeSummary> &a, const std::optional<FileChangeSummary> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->timestamp == b->timestamp && a->hasSameFiles(*b));
}

bool sameSessions(const QList<ClaudeSession> &a, const QList<ClaudeSession> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].filesChanged != b[i].filesChanged)
            return false;
    }
    return true;
}

} // namespace

RepositorySnapshot::Parts RepositorySnapshot::differences(const RepositorySnapshot &before,
                                                          const RepositorySnapshot &after)
{
    Parts parts;
    // Copies of a QImage share their cacheKey(), so a logo handed on is recognised without
    // comparing pixels.
    if (before.repository != after.repository || before.path != after.path || before.name != after.name
        || before.logo.cacheKey() != after.logo.cacheKey())
        parts |= repositoryPart;
    if (!sameList(before.fileTree, after.fileTree) || !sameList(before.filteredFileTree, after.filteredFileTree)
        || before.showModifiedOnly != after.showModifiedOnly || before.revealedPlanFiles != after.revealedPlanFiles)
        parts |= treePart;
    if (!sameList(before.changedFiles, after.changedFiles) || !sameSummary(before.summary, after.summary)
        || before.hasSubmodules != after.hasSubmodules)
        parts |= changesPart;
    if (before.currentBranch != after.currentBranch || before.availableBranches != after.availableBranches
        || before.remoteBranches != after.remoteBranches || before.upstream != after.upstream
        || before.operation != after.operation || before.url != after.url)
        parts |= branchesPart;
    if (before.userName != after.userName || before.gitNotice != after.gitNotice
        || before.errorMessage != after.errorMessage || !sameSessions(before.claudeSessions, after.claudeSessions)
        || before.hasClaudeChanges != after.hasClaudeChanges)
        parts |= detailsPart;
    if (before.isLoading != after.isLoading || before.isRefreshing != after.isRefreshing)
        parts |= activityPart;
    return parts;
}

SnapshotStore::SnapshotStore(Announce announce)
    : m_announce(std::move(announce)), m_current(std::make_shared<const RepositorySnapshot>()),
      m_announced(m_current)
{
}

void SnapshotStore::update(const std::function<void(RepositorySnapshot &)> &edit)
{
    // `edit` must not call update() itself: this copy is taken before it runs, so the swap below
    // would discard the inner change.
    auto next = std::make_shared<RepositorySnapshot>(*m_current);
    edit(*next);
    m_current = std::move(next);
    // A call from inside an announcement only leaves its snapshot in m_current, and the outer loop
    // picks it up. If a listener makes C while A to B is announced, that call returns here and the
    // next pass announces B to C.
    if (m_announcing)
        return;
    m_announcing = true;
    // What a listener changes while hearing of one change is the next change.
    while (m_announced != m_current) {
        std::shared_ptr<const RepositorySnapshot> replaced = std::exchange(m_announced, m_current);
        const RepositorySnapshot::Parts parts = RepositorySnapshot::differences(*replaced, *m_announced);
        if (parts)
            m_announce(parts, std::move(replaced));
    }
    m_announcing = false;
}
