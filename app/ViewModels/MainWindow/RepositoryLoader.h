#pragma once

#include "Models/FileItem.h"
#include "Platform/Background.h"
#include "Git/GitOutcome.h"
#include "Git/GitLog.h"
#include "Git/RepositoryPrograms.h"
#include "Git/RepositoryValues.h"
#include "RepositorySnapshot.h"

#include <Platform/Clock.h>

#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <source_location>

class ClaudeWatcher;
class FileTreeModel;
class CommitSelection;
class RefreshScheduler;
class Repository;
class RepositoryBranches;
class Logger;
class Preferences;
namespace RefreshWork {
struct Result;
}
enum class LogLevel;
enum class LogCategory;

/// The loading half of RepositoryViewModel: opens a working copy, re-reads it when asked and
/// when its folder watcher sees changes, and publishes the tree, the changes, the summary and
/// what else a load finds (name, logo, user, remote), with the window's error and git notice.
/// What loads and refreshes read of the branches goes to `branches`; a close also empties
/// `selection`. RepositoryViewModel documents the order and staleness rules it keeps.
class RepositoryLoader : public QObject {
    Q_OBJECT
public:
    /// None owned; all must outlive the loader. A load's start, a published load and a close
    /// drop every result still on its way, the branches' too. What a load, a refresh or a
    /// close publishes is held in `batch` until the whole of it is in place.
    RepositoryLoader(Logger &logger, Preferences &preferences, Clock &clock, RepositoryBranches &branches,
                     CommitSelection &selection, SnapshotBatch &batch, QObject *parent = nullptr);
    ~RepositoryLoader() override;

    std::shared_ptr<Repository> repository() const { return m_repository; }
    QList<FileItem> fileTree() const { return m_fileTree; }
    QList<FileItem> filteredFileTree() const { return m_filteredFileTree; }
    /// filteredFileTree() as the sidebar's rows: every new tree is applied to it as exact edits
    /// before filteredFileTreeChanged().
    FileTreeModel &fileTreeModel() const { return *m_fileTreeModel; }
    QList<FileItem> changedFiles() const { return m_changedFiles; }
    QList<ClaudeSession> claudeSessions() const { return m_claudeSessions; }
    bool hasClaudeChanges() const { return m_hasClaudeChanges; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_refresh.isRunning(); }
    QString errorMessage() const { return m_errorMessage; }
    QString gitNotice() const { return m_gitNotice; }
    bool showModifiedOnly() const { return m_showModifiedOnly; }
    QString repositoryName() const { return m_repositoryName; }
    QImage repositoryLogo() const { return m_repositoryLogo; }
    QString gitUserName() const { return m_gitUserName; }
    QString repositoryURL() const { return m_repositoryURL; }
    std::optional<FileChangeSummary> fileChangeSummary() const { return m_fileChangeSummary; }
    QSet<QString> revealedPlanFiles() const { return m_revealedPlanFiles; }
    /// Whether a submodule is checked out in the working tree, as of the last load or refresh:
    /// edits inside it are not among the changes (reads do not enter a submodule).
    bool hasSubmodules() const { return m_hasSubmodules; }
    /// The paths of changedFiles(), in its order.
    QStringList modifiedFiles() const;

    /// See RepositoryViewModel::logoCandidates and isSpecPath.
    static const QStringList &logoCandidates();
    static bool isSpecPath(const QString &path);
    /// What the window says when the repository at `path` (its folder, or its own ".git") is
    /// no longer there.
    static QString goneText(const QString &path);

    /// What repositories loaded from now on ask before a user action runs their own programs.
    void setProgramConsent(ProgramConsent consent) { m_programConsent = std::move(consent); }
    void loadRepository(const QString &path);
    void closeRepository();
    void refresh();
    void refreshInBackground();
    /// What the folder watcher calls with each batch of changed paths (absolute): a refresh of
    /// those paths follows. Public for benchmarks that start a refresh as the watcher would.
    void handleFileChanges(const QStringList &paths);
    void revertLastClaudeSession();
    void setShowModifiedOnly(bool on);
    void ensureSpecsFolderExpanded();
    void revealPlanForSpec(const QString &specUrl);
    void hidePlanFiles();
    void setErrorMessage(const QString &text);
    void setGitNotice(const QString &text);
    /// Shows `prefix` and the failure's text, and logs git's detail.
    void reportFailure(const QString &prefix, const GitFailure &failure);

Q_SIGNALS:
    void repositoryChanged();
    void fileTreeChanged();
    void filteredFileTreeChanged();
    void claudeSessionsChanged();
    void hasClaudeChangesChanged();
    void isLoadingChanged();
    void isRefreshingChanged();
    void errorMessageChanged();
    void gitNoticeChanged();
    void showModifiedOnlyChanged();
    void repositoryNameChanged();
    void repositoryLogoChanged();
    void gitUserNameChanged();
    void repositoryURLChanged();
    void fileChangeSummaryChanged();
    void revealedPlanFilesChanged();
    void hasSubmodulesChanged();
    void loadFinished(bool ok);
    void refreshFinished(bool ok);
    void watchedFilesChanged(const QStringList &paths);

private:
    struct LoadResult;
    /// What a refresh starts from and what it took of the pending changes (RefreshWork).
    struct Refreshing;
    struct RefreshTaken;

    void applyLoad(const std::shared_ptr<LoadResult> &result);
    void applyRefresh(const std::shared_ptr<RefreshWork::Result> &result, const RefreshTaken &taken, qint64 ranMs);
    void refreshEnded();
    /// What was started for the repository shown is dropped: it was closed or replaced.
    void dropRunningWork();
    void startRefresh();
    void startFileWatcher(const QString &path);
    void publishTree(QList<FileItem> tree, FileChangeSummary summary, QList<FileItem> changes,
                     const QStringList &unreadable);
    void updateFilteredFileTree();
    void setHasSubmodules(bool has);
    void setClaudeSessions(QList<ClaudeSession> sessions);

    void log(const QString &message, LogLevel level, LogCategory category,
             std::source_location where = std::source_location::current()) const;

    Logger &m_logger;
    Preferences &m_preferences;
    Clock &m_clock;
    RepositoryBranches &m_branches;
    CommitSelection &m_selection;
    SnapshotBatch &m_batch;
    GitLog m_gitLog;
    ProgramConsent m_programConsent;
    Background::Task m_load{this};    // the load, then its details
    Background::Task m_refresh{this}; // a newer refresh makes an older one's result stale
    Background::Task m_revert{this};

    std::shared_ptr<Repository> m_repository;
    QList<FileItem> m_fileTree;
    QList<FileItem> m_filteredFileTree;
    FileTreeModel *m_fileTreeModel; // a child
    QList<FileItem> m_changedFiles;
    QList<ClaudeSession> m_claudeSessions;
    bool m_hasClaudeChanges = false;
    bool m_isLoading = false;
    QString m_errorMessage;
    QString m_gitNotice;
    bool m_showModifiedOnly = false;
    QString m_repositoryName;
    QImage m_repositoryLogo;
    QString m_gitUserName;
    QString m_repositoryURL;
    std::optional<FileChangeSummary> m_fileChangeSummary;
    /// What the tree shown was built from, for a refresh of what changed since, and the
    /// changes seen since.
    std::unique_ptr<Refreshing> m_refreshing;
    QSet<QString> m_revealedPlanFiles;
    bool m_hasSubmodules = false;

    std::unique_ptr<ClaudeWatcher> m_fileWatcher;
    std::unique_ptr<RefreshScheduler> m_refreshScheduler;
};
