#pragma once

#include "Platform/Background.h"
#include "Git/GitOutcome.h"
#include "Git/GitLog.h"
#include "Git/RepositoryPrograms.h"
#include "RepositorySnapshot.h"

#include <Platform/Clock.h>

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <source_location>

#include "RefreshWork.h"

class CommitSelection;
class IndexEntries;
class RepositoryBranches;
class Logger;
class Preferences;
enum class LogLevel;
enum class LogCategory;

/// The loading half of RepositoryViewModel: opens a working copy and re-reads it when asked:
/// by the user, after one of our own changes, or by the RepositoryWatch that follows its
/// signals (the loader knows nothing of the watch, and compiles without it: app/CMakeLists.txt).
/// Each load and each refresh makes one new
/// RepositorySnapshot in `store` (tree, changes, summary and what else it read, the branches
/// included), swapped in and announced once; the loader keeps none of it itself. A close also
/// empties `selection`. RepositoryViewModel documents the order and staleness rules it keeps.
class RepositoryLoader : public QObject {
    Q_OBJECT
public:
    /// Every repository it loads runs git through `runner`; none of the rest owned, all must
    /// outlive the loader. A load's start, a published load and a close drop every result still
    /// on its way, the branches' too.
    RepositoryLoader(std::shared_ptr<GitRunner> runner, Logger &logger, Preferences &preferences, Clock &clock, RepositoryBranches &branches,
                     CommitSelection &selection, SnapshotStore &store, QObject *parent = nullptr);
    ~RepositoryLoader() override;

    /// See RepositoryViewModel::logoCandidates.
    static const QStringList &logoCandidates();
    /// What the window says when the repository at `path` (its folder, or its own ".git") is
    /// no longer there.
    static QString goneText(const QString &path);
    /// How the window shows a failure's text: trimmed, without git's "error:"/"fatal:" labels.
    static QString errorText(const QString &text);

    /// What repositories loaded from now on ask, on this thread before a user action's work
    /// starts, whether it may run their own programs (ProgramPlan). A load also asks it whether
    /// to open a working tree placed outside the chosen folder, when no yes on record covers it
    /// (the open fails with the question, RepositoryError::workTreeElsewhere): after a yes it
    /// loads again, after anything else the open's failure is shown.
    void setProgramQuestion(std::shared_ptr<ProgramQuestion> question) { m_programQuestion = std::move(question); }
    void loadRepository(const QString &path);
    void closeRepository();
    /// Reads everything again: asked for by the user or after one of our own changes.
    void refresh();
    /// Reads again what `pending` says changed (Pending::take(), all of it in one value).
    void refresh(const RefreshWork::Pending::Taken &pending);
    /// Reads again what changed: `paths` (absolute), or everything for nullopt; with
    /// `indexMoved` (the index, HEAD or a ref was written), also the entries that moved.
    /// `waitedMs`: how long the oldest of those changes has waited (-1 for none), for the
    /// refresh's log line.
    void refreshChanges(const std::optional<QStringList> &paths, qint64 waitedMs, bool indexMoved = false);
    /// HEAD, the index or a ref changed: the branches are read again at once.
    void reloadBranches();
    /// The repository's folder went away: the window says so, and shows none of what it held.
    void publishGone();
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
    /// A load's snapshot is shown: what changes under `root` from now on is to be followed.
    /// `loadedRefs`: GitRefStamp::of(root) as the load began its reads.
    void opened(const QString &root, const QByteArray &loadedRefs);
    /// The repository was closed: nothing is to be followed any more.
    void closed();
    /// A refresh started; `wholeAsked` when it was asked to read everything rather than what
    /// changed. It drops any refresh still on its way.
    void refreshStarted(bool wholeAsked);
    /// The newest refresh came back: `published` when what it read is shown, false when it
    /// failed or found the repository gone. A refresh dropped (a newer one, a close) says
    /// nothing, so an end is always that of the refresh started last.
    void refreshEnded(bool published);
    /// Whether a refresh runs, each time that may have changed.
    void refreshRunning(bool running);

private:
    struct LoadResult;

    /// `path`: the folder the load was asked for.
    void applyLoad(const QString &path, const std::shared_ptr<LoadResult> &result);
    void applyLoadFailure(const GitFailure &failure);
    /// What the sidebar lists: the changes alone in the modified-only view, else the whole tree.
    static void updateFilteredFileTree(RepositorySnapshot &snapshot);
    void applyRefresh(const std::shared_ptr<RefreshWork::Result> &result, qint64 waitedMs, qint64 ranMs);
    /// The snapshot's and the scheduler's word on whether a refresh runs follows the task's.
    void noteRefreshing();
    /// What was started for the repository shown is dropped: it was closed or replaced.
    void dropRunningWork();
    /// Reads what the shown load's index holds against HEAD (RefreshWork::readAnchor), from the
    /// entries the load read, and gives it to the base when nothing replaced the base meanwhile.
    void readLoadAnchor(const std::shared_ptr<Repository> &repository, std::shared_ptr<const IndexEntries> entries,
                        const FileStamp &entriesRead);
    void startRefresh(const std::optional<QStringList> &paths, qint64 waitedMs, bool wholeAsked,
                      bool indexMoved = false);
    /// Tells whoever follows the repository's changes that it opened at `path` with the refs
    /// stamped `loadedRefs` (the load's last step).
    void startFileWatcher(const QString &path, const QByteArray &loadedRefs);
    void logUnreadable(const QStringList &folders) const;

    void log(const QString &message, LogLevel level, LogCategory category,
             std::source_location where = std::source_location::current()) const;

    std::shared_ptr<GitRunner> m_runner;
    Logger &m_logger;
    Preferences &m_preferences;
    Clock &m_clock;
    RepositoryBranches &m_branches;
    CommitSelection &m_selection;
    SnapshotStore &m_store;
    GitLog m_gitLog;
    std::shared_ptr<ProgramQuestion> m_programQuestion;
    Background::Task m_load{this};    // the load and its details
    Background::Task m_refresh{this}; // a newer refresh makes an older one's result stale
    Background::Task m_anchor{this};  // what a load's index holds against HEAD, read once it is shown

    /// What the tree shown was built from, for a refresh of what changed since.
    std::shared_ptr<const RefreshWork::Base> m_base;
};
