#pragma once

#include "Git/GitOutcome.h"
#include "Platform/Background.h"
#include "RepositorySnapshot.h"

class CommitJournal;

#include <QObject>

/// The agent's sessions of the window's working copy, and the revert of the newest one. A part
/// of RepositoryViewModel: the sessions are in the snapshot of `store`; what a revert means for
/// the window beyond it (a failure to show, a tree to read again) goes out as signals.
class AgentSessions : public QObject {
    Q_OBJECT
public:
    /// `store` (and `journal`, where a revert under way leaves its note; none: no note) must
    /// outlive the sessions.
    explicit AgentSessions(SnapshotStore &store, const CommitJournal *journal = nullptr, QObject *parent = nullptr);

    /// Reverts the files of the newest session off the UI thread, once the question about the
    /// repository's programs was answered (ProgramPlan); on success the sessions are emptied and
    /// reverted() follows. Does nothing without a session or a repository.
    void revertLast();
    /// Drops a revert still running or still asked about: the repository was closed or replaced.
    void cancel() { m_revert.cancel(); }

Q_SIGNALS:
    void revertFailed(const QString &prefix, const GitFailure &failure);
    /// The files went back: the tree is read again.
    void reverted();

private:
    SnapshotStore &m_store;
    const CommitJournal *m_journal;
    Background::Task m_revert{this};
};
