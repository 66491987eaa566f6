#include "AgentSessions.h"

#include "Git/Repository.h"
#include "ProgramPlan.h"
#include "Services/CommitJournal.h"

AgentSessions::AgentSessions(SnapshotStore &store, const CommitJournal *journal, QObject *parent)
    : QObject(parent), m_store(store), m_journal(journal)
{
}

void AgentSessions::revertLast()
{
    const std::shared_ptr<const RepositorySnapshot> shown = m_store.current();
    if (shown->claudeSessions.isEmpty() || !shown->repository)
        return;
    const QStringList files = shown->claudeSessions.first().filesChanged;
    // A close or a newer revert from here on makes this one nobody's, question and all.
    const Background::Task::Ticket planned = m_revert.renew();
    ProgramPlan::start(this, *shown->repository, {GitAction::stage}, [this, planned, files](Repository granted) {
        if (!planned.isCurrent())
            return;
        m_revert.run(
            [repo = std::move(granted), files, journal = m_journal ? m_journal->place() : CommitJournal::Place{}] {
                // A kill part way leaves some files reverted and the rest not: the next start says so.
                const QString note = journal.beginRevert(repo.path(), files);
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
    });
}

#include "moc_AgentSessions.cpp"
