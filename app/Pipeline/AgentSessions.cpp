#include "AgentSessions.h"

#include "CommitJournal.h"

#include "Git/Repository.h"

AgentSessions::AgentSessions(SnapshotStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void AgentSessions::revertLast()
{
    const std::shared_ptr<const RepositorySnapshot> shown = m_store.current();
    if (shown->claudeSessions.isEmpty() || !shown->repository)
        return;
    const QStringList files = shown->claudeSessions.first().filesChanged;
    m_revert.run(
        [repo = *shown->repository, files] {
            // A kill part way leaves some files reverted and the rest not: the next start says so.
            const QString note = CommitJournal::beginRevert(repo.path(), files);
            GitOutcome<> reverted = repo.actions().revert(files);
            CommitJournal::end(note);
            return reverted;
        },
                 [this](const GitOutcome<> &outcome) {
                     if (!outcome) {
                         Q_EMIT revertFailed(QStringLiteral("Failed to revert changes: "), outcome.failure());
                         return;
                     }
                     m_store.update([](RepositorySnapshot &s) {
                         s.claudeSessions.clear();
                         s.hasClaudeChanges = false;
                     });
                     Q_EMIT reverted();
                 });
}
