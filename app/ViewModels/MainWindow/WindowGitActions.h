#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"
#include "Platform/Background.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>

struct AppServices;
class Repository;
class RepositoryViewModel;

/// The window's git actions that reach beyond the working tree: commit (with the message the
/// commit dialog edits), push, fetch, and creating a branch. Each shows as activity while it
/// runs; a failure reaches the user as an alert with git's text, which offers "Ask Again" (the
/// action again) when the repository's settings were left out of it. Main thread only.
class WindowGitActions : public QObject {
    Q_OBJECT
public:
    WindowGitActions(RepositoryViewModel &repository, const AppServices &services, QObject *parent = nullptr);

    QString commitMessage() const { return m_commitMessage; }
    void setCommitMessage(const QString &message);
    /// Each is true from the click: while the question about the repository's programs is
    /// prepared and asked (ProgramPlan), then while the work runs.
    bool isPushing() const { return m_pushPlanned || m_push.isRunning(); }
    bool isCommitting() const { return m_commitsPlanned > 0 || m_commits.isBusy(); }
    bool isUpdating() const { return m_updatePlanned || m_update.isRunning(); }

    /// Stages exactly `files` and commits with commitMessage(); success empties the message.
    /// `coverage`: what the caller knows of `files` beside every change (RepositoryActions::commit).
    void performCommit(const QStringList &files,
                       CommitCoverage coverage = CommitCoverage::unknown);
    /// Stops the commits under way or waiting: git is ended and the index put back, and the
    /// user is told so, or that a commit had already been made. Returns whether there was one.
    bool cancelCommit();
    /// Push and update show as activity the user can cancel from the indicator
    /// (NetworkActivityTracker::cancel): git is ended with everything it started, and the user
    /// is told so and what state the repository is in (cancelledText()).
    void pushChanges();
    void performGitUpdate();
    /// What the alert after a cancelled "push" or "update" says of the repository.
    static QString cancelledText(const QString &action);
    /// Goes on from where git stopped (RepositoryActions::resumeOperation()), off the UI thread;
    /// Abort asks first, as it drops what the operation did. Says how it went.
    void resumeOperation(OperationStep step);
    bool isResuming() const { return m_resumePlanned || m_resume.isRunning(); }
    /// Asks for a branch name and creates the branch (trimmed; empty does nothing).
    void showCreateBranchDialog();

Q_SIGNALS:
    void commitMessageChanged();
    /// A commit, push or fetch started or ended.
    void busyChanged();
    /// A commit ended.
    void commitFinished(bool ok);

private:
    std::shared_ptr<const Repository> openRepository() const;
    /// Shows a failed action's alert; true when the user chose to be asked again about the
    /// repository's settings the action ran without (offered only when it ran without some).
    bool reportFailure(const QString &title, const GitFailure &failure);

    RepositoryViewModel &m_repository;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    QString m_commitMessage;
    // Busy while their work runs or its result is on its way. A push or an update is not
    // started while one runs; commits queue (each takes the index in turn anyway), and every
    // one's result is reported.
    Background::Queue m_commits{this};
    // The stop the commits since the last cancel run with; a cancel replaces it.
    std::shared_ptr<std::stop_source> m_commitStop = std::make_shared<std::stop_source>();
    Background::Task m_push{this};
    Background::Task m_update{this};
    Background::Task m_resume{this};
    // Set from the click until the work starts (ProgramPlan): the question comes first.
    int m_commitsPlanned = 0;
    bool m_pushPlanned = false;
    bool m_updatePlanned = false;
    bool m_resumePlanned = false;
};
