#pragma once

#include "Platform/Background.h"
#include "Git/GitOutcome.h"
#include "Git/GitLog.h"
#include "Git/RepositoryPrograms.h"
#include "RepositorySnapshot.h"
#include "RepositoryWatch.h"

#include <Platform/Clock.h>

#include <QObject>
#include <QStringList>
#include <memory>
#include <source_location>

class CommitSelection;
class RepositoryBranches;
class Logger;
class Preferences;
namespace RefreshWork {
struct Result;
}
enum class LogLevel;
enum class LogCategory;

/// The loading half of RepositoryViewModel: opens a working copy, re-reads it when asked and
/// when its RepositoryWatch says so. Each load and each refresh makes one new
/// RepositorySnapshot in `store` (tree, changes, summary and what else it read, the branches
/// included), swapped in and announced once; the loader keeps none of it itself. A close also
/// empties `selection`. RepositoryViewModel documents the order and staleness rules it keeps.
class RepositoryLoader : public QObject {
    Q_OBJECT
public:
    /// None owned; all must outlive the loader. A load's start, a published load and a close
    /// drop every result still on its way, the branches' too.
    RepositoryLoader(Logger &logger, Preferences &preferences, Clock &clock, RepositoryBranches &branches,
                     CommitSelection &selection, SnapshotStore &store, QObject *parent = nullptr);
    ~RepositoryLoader() override;

    /// See RepositoryViewModel::logoCandidates and isSpecPath.
    static const QStringList &logoCandidates();
    static bool isSpecPath(const QString &path);
    /// What the window says when the repository at `path` (its folder, or its own ".git") is
    /// no longer there.
    static QString goneText(const QString &path);
    /// How the window shows a failure's text: trimmed, without git's "error:"/"fatal:" labels.
    static QString errorText(const QString &text);

    /// What repositories loaded from now on ask before a user action runs their own programs.
    void setProgramConsent(ProgramConsent consent) { m_programConsent = std::move(consent); }
    void loadRepository(const QString &path);
    void closeRepository();
    void refresh();
    void refreshInBackground();
    /// What the folder watcher's batches go through (RepositoryWatch): a refresh of those paths
    /// (absolute) follows. Public for benchmarks that start a refresh as the watcher would.
    void handleFileChanges(const QStringList &paths);
    void setShowModifiedOnly(bool on);
    void ensureSpecsFolderExpanded();
    void revealPlanForSpec(const QString &specUrl);
    void hidePlanFiles();
    void setErrorMessage(const QString &text);
    /// Shows `prefix` and the failure's text, and logs git's detail.
    void reportFailure(const QString &prefix, const GitFailure &failure);

Q_SIGNALS:
    /// After the snapshot a load made (or its failure) was announced.
    void loadFinished(bool ok);
    /// After the snapshot a refresh made (or its failure) was announced; not for a dropped one.
    void refreshFinished(bool ok);

private:
    struct LoadResult;
    /// What a refresh starts from and what it took of the pending changes (RefreshWork).
    struct Refreshing;
    struct RefreshTaken;

    void applyLoad(const std::shared_ptr<LoadResult> &result);
    /// What the sidebar lists: the changes alone in the modified-only view, else the whole tree.
    static void updateFilteredFileTree(RepositorySnapshot &snapshot);
    /// Called by a load once its snapshot is shown; `loadedRefs` as the load found them.
    void startFileWatcher(const QString &path, const QByteArray &loadedRefs);
    void applyRefresh(const std::shared_ptr<RefreshWork::Result> &result, const RefreshTaken &taken, qint64 ranMs);
    /// The snapshot's and the scheduler's word on whether a refresh runs follows the task's.
    void noteRefreshing();
    /// The repository's folder went away: the window says so, and shows none of what it held.
    void publishGone();
    /// What was started for the repository shown is dropped: it was closed or replaced.
    void dropRunningWork();
    void startRefresh();
    RepositoryWatch::Hooks watchHooks();
    void logUnreadable(const QStringList &folders) const;

    void log(const QString &message, LogLevel level, LogCategory category,
             std::source_location where = std::source_location::current()) const;

    Logger &m_logger;
    Preferences &m_preferences;
    Clock &m_clock;
    RepositoryBranches &m_branches;
    CommitSelection &m_selection;
    SnapshotStore &m_store;
    GitLog m_gitLog;
    ProgramConsent m_programConsent;
    Background::Task m_load{this};    // the load and its details
    Background::Task m_refresh{this}; // a newer refresh makes an older one's result stale

    /// What the tree shown was built from, for a refresh of what changed since, and the
    /// changes seen since.
    std::unique_ptr<Refreshing> m_refreshing;

    std::unique_ptr<RepositoryWatch> m_watch;
};
