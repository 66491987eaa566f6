/*
 * Works out which parts of two snapshots differ, and holds the newest snapshot for a listener that
 * hears of those parts. An update edits a copy, swaps it in, then announces until the snapshot
 * last announced is the current one. An update made by the listener only swaps; the outer call's
 * loop announces it.
 */
#include "RepositorySnapshot.h"

namespace {

template <typename Part>
bool samePart(const RepositorySnapshot &before, const RepositorySnapshot &after)
{
    return static_cast<const Part &>(before) == static_cast<const Part &>(after);
}

// The snapshot adds no field of its own to its parts': one added there would be compared by none.
struct PartsAlone : SnapshotRepositoryPart,
                    SnapshotTreePart,
                    SnapshotChangesPart,
                    SnapshotBranchesPart,
                    SnapshotDetailsPart,
                    SnapshotActivityPart {};
// Equal bases in equal order give equal sizes, so a field that enlarges the snapshot itself stops
// the build.
static_assert(sizeof(RepositorySnapshot) == sizeof(PartsAlone), "a field of RepositorySnapshot belongs in one of its parts");

} // namespace

RepositorySnapshot::Parts RepositorySnapshot::differences(const RepositorySnapshot &before,
                                                          const RepositorySnapshot &after)
{
    Parts parts;
    // A changed tree and branch, for example, give 0x02 | 0x08 = 0x0a.
    if (!samePart<SnapshotRepositoryPart>(before, after))
        parts |= repositoryPart;
    if (!samePart<SnapshotTreePart>(before, after))
        parts |= treePart;
    if (!samePart<SnapshotChangesPart>(before, after))
        parts |= changesPart;
    if (!samePart<SnapshotBranchesPart>(before, after))
        parts |= branchesPart;
    if (!samePart<SnapshotDetailsPart>(before, after))
        parts |= detailsPart;
    if (!samePart<SnapshotActivityPart>(before, after))
        parts |= activityPart;
    return parts;
}

// m_announced copies m_current, so m_current must stay declared first.
SnapshotStore::SnapshotStore(Announce announce)
    : m_announce(std::move(announce)), m_current(std::make_shared<const RepositorySnapshot>()),
      m_announced(m_current)
{
}

void SnapshotStore::update(const std::function<void(RepositorySnapshot &)> &edit)
{
    auto next = std::make_shared<RepositorySnapshot>(*m_current);
    // `edit` must not call update(): this copy, taken earlier, would overwrite that change.
    edit(*next);
    m_current = std::move(next);
    if (m_announcing)
        return;
    m_announcing = true;
    // What a listener changes while hearing of one change is the next change.
    while (m_announced != m_current) {
        // Moved on before the listener runs, so two updates it makes meanwhile are compared with
        // this snapshot and announced together.
        std::shared_ptr<const RepositorySnapshot> replaced = std::exchange(m_announced, m_current);
        const RepositorySnapshot::Parts parts = RepositorySnapshot::differences(*replaced, *m_announced);
        if (parts)
            m_announce(parts, std::move(replaced));
    }
    m_announcing = false;
}
