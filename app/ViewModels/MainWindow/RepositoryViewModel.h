#pragma once

#include "Models/FileItem.h"
#include "Platform/Background.h"
#include "Git/GitOutcome.h"
#include "Git/GitLog.h"
#include "Git/RepositoryPrograms.h"
#include "Git/RepositoryValues.h"
#include "Pipeline/RepositorySnapshot.h"

#include <Platform/Clock.h>

#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class GitRunner;
class Repository;
class CommitJournal;
class CommitSelection;
class FileTreeModel;
class Logger;
class OwnWrites;
class Preferences;
class AgentSessions;
class RepositoryBranches;
class RepositoryLoader;
class RepositoryWatch;

/// The observable model of the one Git working copy a main window shows, the owner of its
/// parts: RepositoryLoader (the load, the refreshes the watcher and the user start),
/// RepositoryBranches (the current branch, the branch lists, switching), AgentSessions (the
/// agent's sessions and their revert) and CommitSelection (the files the next commit takes).
/// What the window shows of the repository lives in one place, the SnapshotStore it owns: each
/// load, refresh, close or branch read makes one new immutable RepositorySnapshot there, and
/// snapshotChanged() announces it once with the parts in which it differs from the one before
/// (RepositorySnapshot::differences). Views and view models read snapshot() (or the accessors
/// below, which read it) and follow snapshotChanged(); the parts keep none of it themselves.
///
/// Threading: a main-thread object. Every git run, the folder walk and the summary are
/// computed off the main thread, through Background; results are published on the main thread, so the
/// event loop never waits. A change that leaves every part as it was is not announced.
///
/// Staleness: each part keeps a Background::Task per kind of work. A load's start, a published
/// load and a close cancel every one of them, so a load, refresh, revert or branch result
/// started before (the repository was closed or replaced meanwhile) is dropped without
/// publishing anything. Of two overlapping refreshes only the newer one's result is published;
/// of two overlapping branch changes, the newer one's.
///
/// Trees: `fileTree()` and `filteredFileTree()` return QList<FileItem>, which is
/// implicitly shared: a copy costs one reference count, so binding a view to the
/// returned list is cheap. Treat the lists as immutable snapshots; the model replaces
/// them wholesale on every load and refresh, it never edits them in place.
///
/// Paths: every "URL" here is an absolute local path without trailing "/", as in
/// FileItem::url().
///
/// Failures set `errorMessage` to "Failed to load repository: " / "Failed to refresh
/// repository: " / "Failed to switch branch: " / "Failed to create branch: " / "Failed
/// to revert changes: " followed by git's or the system's reason (git's "error:" and
/// "fatal:" labels left out). The window shows the message until it is dismissed or the
/// next load starts.
class RepositoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasRepository READ hasRepository)
    Q_PROPERTY(bool hasClaudeChanges READ hasClaudeChanges)
    Q_PROPERTY(bool isLoading READ isLoading)
    Q_PROPERTY(bool isRefreshing READ isRefreshing)
    Q_PROPERTY(QString errorMessage READ errorMessage)
    Q_PROPERTY(bool showModifiedOnly READ showModifiedOnly WRITE setShowModifiedOnly)
    Q_PROPERTY(QString repositoryName READ repositoryName)
    Q_PROPERTY(QImage repositoryLogo READ repositoryLogo)
    Q_PROPERTY(QString gitUserName READ gitUserName)
    Q_PROPERTY(QString repositoryURL READ repositoryURL)

public:
    /// An empty model: nothing open, nothing running. Every repository it opens runs git through
    /// `runner`. `clock` drives the watcher's batching;
    /// `preferences` keeps the tree's expanded folders; a switch or revert under way leaves its
    /// note in `journal` (none: no note); the watcher leaves out the writes `ownWrites` holds
    /// (none: it keeps every change). All must outlive the model.
    RepositoryViewModel(std::shared_ptr<GitRunner> runner, Logger &logger, Preferences &preferences,
                        Clock &clock = Clock::system(), const CommitJournal *journal = nullptr,
                        const OwnWrites *ownWrites = nullptr, QObject *parent = nullptr);
    ~RepositoryViewModel() override;

    // --- Parts --------------------------------------------------------------------------

    /// The branches; what they publish is the snapshot's branches part.
    const RepositoryBranches &branches() const { return *m_branches; }
    /// The commit selection: its changed() says when selectedFilesForCommit() changes.
    const CommitSelection &commitSelection() const { return *m_selection; }

    // --- Published state --------------------------------------------------------------

    /// The newest snapshot; never null. It is current even inside the announcement of an older
    /// one (a listener that changed something while hearing of it).
    std::shared_ptr<const RepositorySnapshot> snapshot() const;
    /// Calls `react` after each snapshotChanged() that changes any of `parts`, for as long as
    /// `context` lives: how a view redraws only for what it shows.
    template <typename React>
    QMetaObject::Connection whenChanged(RepositorySnapshot::Parts parts, const QObject *context, React react) const
    {
        return connect(this, &RepositoryViewModel::snapshotChanged, context,
                       [parts, react = std::move(react)](RepositorySnapshot::Parts changed) mutable {
                           if (changed & parts)
                               react();
                       });
    }

    /// The open working copy (nullptr when none). Shared so that a task started on it keeps
    /// it alive; copy it (Repository is a value) before changing its background flag.
    std::shared_ptr<const Repository> repository() const;
    /// The renames the newest status paired (new path -> old path); empty with none open.
    RenameOrigins knownRenames() const;
    bool hasRepository() const { return repository() != nullptr; }
    /// The working copy's folder (Repository::path()), "" when none is open.
    QString repositoryPath() const;

    /// Tree of the working-copy folder: folders first, hidden entries left out.
    QList<FileItem> fileTree() const;
    /// What the sidebar tree shows: fileTree(), or with showModifiedOnly() changedFiles().
    QList<FileItem> filteredFileTree() const;
    /// The part that loads and refreshes. Its events (loadFinished, refreshFinished) come after
    /// the snapshot they made was announced.
    RepositoryLoader &loader() const;
    /// What follows the folder for the loader: the changes seen, and when they are read again.
    RepositoryWatch &watch() const;
    /// filteredFileTree() as rows for a view: a new snapshot edits the rows that changed (exact
    /// inserts, removals and changes) before snapshotChanged() announces it.
    FileTreeModel &fileTreeModel() const;
    /// Every change git status reports, one flat item each, in path order (FileChangeList):
    /// deletions, renames, untracked and hidden files included.
    QList<FileItem> changedFiles() const;
    QList<ClaudeSession> claudeSessions() const;
    bool hasClaudeChanges() const;
    bool isLoading() const;
    /// True while at least one refresh runs.
    bool isRefreshing() const;
    /// Text of the last failure; "" when none.
    QString errorMessage() const;
    QString currentBranch() const;
    /// Local branches to switch to (none checked out in another worktree).
    QStringList availableBranches() const;
    /// Remote-tracking branches ("origin/topic") without a local branch; see trackRemoteBranch().
    QStringList remoteBranches() const;
    /// The checked-out branch against its upstream, as of the last load, refresh or branch
    /// change; nullopt when it has none.
    std::optional<UpstreamState> upstreamState() const;
    /// The merge, rebase, cherry-pick or revert git stopped in the middle of (the snapshot's
    /// branches part).
    GitOperation operation() const;
    /// Why git stopped in operation(), and so which steps go on from there.
    OperationStop operationStop() const;
    /// The last thing git did that the user should know about and that is no failure (what a
    /// fetch found, which changes a branch switch carried along); "" when none. It holds
    /// only while it is true: another branch checked out (here or outside), another
    /// repository opened, or a close clears it.
    QString gitNotice() const;
    /// Shows `text` as gitNotice() until the checked-out branch changes.
    void setGitNotice(const QString &text);
    /// Shows `text`, which describes `upstream`, as gitNotice() until the checked-out branch
    /// or its upstream state changes.
    void setUpstreamNotice(const QString &text, const std::optional<UpstreamState> &upstream);
    /// Reads the current branch, the branch lists and the upstream state again, read-only and
    /// off the UI thread (a push moved the upstream; the watcher saw HEAD or a ref change).
    void reloadBranches();
    /// The notice after a switch to `branch` that carried the changes of `paths` along.
    static QString carriedChangesText(const QString &branch, const QStringList &paths);
    bool showModifiedOnly() const;
    QString repositoryName() const;
    /// The first logo image found in the working copy; a null image when none.
    QImage repositoryLogo() const;
    /// The working copy's user.name; "" when it has none.
    QString gitUserName() const;
    /// Web address of "origin"; "" when there is none.
    QString repositoryURL() const;
    QSet<QString> selectedFilesForCommit() const;
    /// Change lists by kind; empty while no repository is open.
    std::optional<FileChangeSummary> fileChangeSummary() const;
    /// Whether a submodule is checked out in the open repository (see RepositoryLoader).
    bool hasSubmodules() const;
    /// The ".plans" folders (absolute paths) the user asked to see: the tree lists such a folder
    /// inside a "specs" or "spec" folder only while it is here. Empty after a close.
    QSet<QString> revealedPlanFiles() const;

    // --- Loading and refresh ----------------------------------------------------------

    /// Opens the folder at `path` in the background and returns at once; its start is a
    /// snapshot of its own (isLoading, the error cleared). On success one snapshot holds all of
    /// the new repository, with nothing of the one before: the tree, the changes and the
    /// summary, the branches, the user, the remote and a leftover lock's notice, isLoading
    /// false; loadFinished(true) follows. The open check comes first; git's status, the folder
    /// walk and the branch reads then run side by side. A folder inside a working tree opens
    /// that tree's top level (logged), so the repository's path can differ from `path`. On
    /// failure (not a working copy, git status failing, the root folder unreadable) nothing of
    /// the new folder is published: the previous repository stays fully in place, errorMessage
    /// is set, isLoading ends false and loadFinished(false) is emitted. Sub-folders that cannot
    /// be read are shown empty and logged as warnings.
    void loadRepository(const QString &path);
    /// What the repositories loaded from now on ask, on the window's thread before the work of
    /// one of the user's actions (commit, push, fetch, switch, stage, rename, delete, revert)
    /// starts, whether it may run the programs their own configuration names (ProgramPlan, see
    /// ProgramConsentQuestion); also whether a load may open a working tree placed elsewhere.
    /// Without it those programs never run, and such a working tree does not open.
    void setProgramQuestion(std::shared_ptr<ProgramQuestion> question);
    /// Stops the watcher and empties every published property (isRefreshing and
    /// showModifiedOnly keep their values; isLoading ends false because a running load is
    /// dropped). Results of tasks still running are dropped.
    void closeRepository();
    /// Re-reads status, tree, summary, sessions and branches in the background. Does
    /// nothing without an open repository. On failure the previous tree and summary stay
    /// and errorMessage is set, except when the repository's folder or its git folder went:
    /// then the same snapshot that says so holds no tree, changes or summary. Emits
    /// refreshFinished(ok) when published (not when dropped).
    void refresh();
    /// The refresh the folder watcher and the "autoRefreshInterval" preference (seconds, 0 =
    /// never) start: git takes no optional locks, so a commit or an add the user starts
    /// meanwhile never finds the index locked by us. Changes the watcher sees anywhere in the
    /// tree are refreshed coalesced (RefreshScheduler); changes to specs at once.
    void refreshInBackground();

    // --- Branches, selection, specs ---------------------------------------------------

    // Every branch change below is refused, before git runs, when it would undo uncommitted
    // changes (RepositoryActions' one guard). On success it sets currentBranch, names the changes
    // carried over in gitNotice (or clears it), re-reads the branch lists and refreshes.

    /// Checks out `name`. On failure sets errorMessage "Failed to switch branch: " + the reason.
    void switchToBranch(const QString &name);
    /// Creates and checks out `name`. On failure: "Failed to create branch: " + the reason.
    void createBranch(const QString &name);
    /// Creates the local branch tracking `remoteBranch` (one of remoteBranches()) and
    /// switches to it. On failure: "Failed to switch branch: " + the reason.
    void trackRemoteBranch(const QString &remoteBranch);
    /// Reverts the files of the newest agent session (the list is always empty today).
    void revertLastClaudeSession();

    void setShowModifiedOnly(bool on);
    /// Adds or removes one file from the commit selection.
    void toggleFileSelection(const QString &url);
    /// Puts one file in or out of the commit selection.
    void setFileSelected(const QString &url, bool selected);
    /// Selection = every entry of changedFiles() but those only the user ticks (ticksOnlyByHand:
    /// untracked files, template backups), which keep the tick the user gave them.
    void selectAllModifiedFiles();
    void deselectAllFiles();
    /// Takes `files` out of the commit selection at once (what a commit took): a file changed
    /// again afterwards waits for the user to tick it, like any change nobody reviewed.
    void deselectFiles(const QStringList &files);
    /// The paths of changedFiles(), in its order.
    QStringList getModifiedFiles() const;

    /// Adds the top-level "specs" (or "spec") folder to the preference
    /// "FileTreeExpandedPaths" so the tree shows it expanded.
    void ensureSpecsFolderExpanded();
    /// Adds the ".plans" folder beside `specUrl` to revealedPlanFiles and refreshes, so the
    /// tree holds the plan before it is selected. Does nothing without an open repository.
    void revealPlanForSpec(const QString &specUrl);
    /// Forgets every revealed plan folder; the tree hides them again at the refresh this starts.
    void hidePlanFiles();
    /// Shows `text` as the window's error (the file rows report a failed revert here), without
    /// git's "error:"/"fatal:" labels; "" clears it.
    void setErrorMessage(const QString &text);

    /// The logo candidates, relative to the working-copy folder, in priority order.
    static const QStringList &logoCandidates();
    /// True when `path` lies in a folder named "specs" or "spec" (case-sensitive).
    static bool isSpecPath(const QString &path);

Q_SIGNALS:
    /// A new snapshot() differs from the one before in `parts`.
    void snapshotChanged(RepositorySnapshot::Parts parts);
    /// A read of the open repository found changes it did not list before (an agent's writes
    /// arriving): `said` counts them ("3 new changes"). Not for a load, nor for a read that
    /// found nothing new; after the snapshotChanged() that shows them.
    void changesArrived(const QString &said);

private:
    /// Every change "All" ticks: what ticksOnlyByHand() leaves to the user stays out.
    QSet<QString> allChangedFiles() const;
    void announce(RepositorySnapshot::Parts parts, std::shared_ptr<const RepositorySnapshot> replaced);

    SnapshotStore m_store; // before the parts, which hold it
    FileTreeModel *m_fileTreeModel; // a child
    std::unique_ptr<CommitSelection> m_selection;
    std::unique_ptr<RepositoryBranches> m_branches;
    std::unique_ptr<AgentSessions> m_sessions;
    std::unique_ptr<RepositoryLoader> m_loader;
    std::unique_ptr<RepositoryWatch> m_watch; ///< after the loader, whose signals it follows
};
