/*
 * Puts the parts of a window's repository model together and passes calls on to them, while the
 * readable state comes from one shared snapshot. The parts write to the store; the store calls
 * announce(), which updates the tree rows, emits the signals and then lets the replaced snapshot
 * go off the window's thread. Failures and finished branch changes or reverts reach the loader
 * through connections made in the constructor. The commit selection lives outside the snapshot and
 * is filled here from the list of changes.
 */
#include "RepositoryViewModel.h"

#include "Git/Repository.h"
#include "Platform/Background.h"

#include "Pipeline/AgentSessions.h"
#include "Pipeline/CommitSelection.h"
#include "Pipeline/RepositoryBranches.h"
#include "Pipeline/RepositoryLoader.h"
#include "Pipeline/RepositoryWatch.h"
#include "Models/SpecFileNames.h"
#include "Platform/Allocator.h"
#include "ViewModels/Tree/FileTreeModel.h"

#include <QSet>

RepositoryViewModel::RepositoryViewModel(std::shared_ptr<GitRunner> runner, Logger &logger, Preferences &preferences,
                                         Clock &clock, const CommitJournal *journal, const OwnWrites *ownWrites,
                                         QObject *parent)
    : QObject(parent),
      m_store([this](RepositorySnapshot::Parts parts, std::shared_ptr<const RepositorySnapshot> replaced) {
          // The store is built before the tree model that announce() uses. That works because the
          // store's constructor announces nothing, and the model pointer is set before the first
          // part receives the store.
          announce(parts, std::move(replaced));
      }),
      m_fileTreeModel(new FileTreeModel(this)), m_selection(std::make_unique<CommitSelection>()),
      m_branches(std::make_unique<RepositoryBranches>(logger, m_store, journal)),
      m_sessions(std::make_unique<AgentSessions>(m_store, journal)),
      m_loader(std::make_unique<RepositoryLoader>(std::move(runner), logger, preferences, clock, *m_branches,
                                                  *m_selection, m_store)),
      m_watch(std::make_unique<RepositoryWatch>(logger, preferences, clock, *m_loader, ownWrites))
{
    // The loader is the receiver of these connections, so they end with it. Branches and sessions
    // need no knowledge of the loader: they signal, and it shows the error or reads the tree
    // again.
    RepositoryLoader *loader = m_loader.get();
    // What a branch change or a revert means for the window beyond the snapshot: the window's
    // error, and the tree read again.
    connect(m_branches.get(), &RepositoryBranches::changeFailed, loader, &RepositoryLoader::reportFailure);
    connect(m_branches.get(), &RepositoryBranches::treeMoved, loader, qOverload<>(&RepositoryLoader::refresh));
    connect(m_sessions.get(), &AgentSessions::revertFailed, loader, &RepositoryLoader::reportFailure);
    connect(m_sessions.get(), &AgentSessions::reverted, loader, qOverload<>(&RepositoryLoader::refresh));
}

void RepositoryViewModel::announce(RepositorySnapshot::Parts parts, std::shared_ptr<const RepositorySnapshot> replaced)
{
    // treePart is also set when only fileTree or revealedPlanFiles changed. The rows are therefore
    // set again only for another filtered list, told by buffer and size as in differences(), or
    // for a switched view mode.
    const std::shared_ptr<const RepositorySnapshot> &now = m_store.current();
    // The rows first: whoever hears of the new tree reads them at once.
    if (parts & RepositorySnapshot::treePart
        && (now->filteredFileTree.constData() != replaced->filteredFileTree.constData()
            || now->filteredFileTree.size() != replaced->filteredFileTree.size()
            || now->showModifiedOnly != replaced->showModifiedOnly))
        m_fileTreeModel->setItems(now->filteredFileTree, now->showModifiedOnly);
    Q_EMIT snapshotChanged(parts);
    // Changes that arrive (an agent writing) are said: the tree changes no focus. Only within one
    // open repository; a list too long to compare without stalling the window is not counted
    // (each path is built to compare it: twenty thousand cost the window's thread 17 ms a refresh).
    constexpr qsizetype kMostCounted = 2000;
    // The shared pointers are compared, not the paths, so another Repository object counts as
    // another repository even for the same folder. Both lists must be within the limit: 2000
    // entries are still counted, 2001 are not.
    if (parts & RepositorySnapshot::changesPart && now->repository && now->repository == replaced->repository
        && now->changedFiles.size() <= kMostCounted && replaced->changedFiles.size() <= kMostCounted) {
        QSet<QString> before;
        before.reserve(replaced->changedFiles.size());
        for (const FileItem &item : replaced->changedFiles)
            before.insert(item.url());
        // Only paths new to the list count. With a and b before and b, c and d now, `arrived` is 2
        // and the text is "2 new changes"; that a went, or that b was edited further, adds
        // nothing.
        qsizetype arrived = 0;
        for (const FileItem &item : now->changedFiles)
            arrived += before.contains(item.url()) ? 0 : 1;
        if (arrived > 0)
            Q_EMIT changesArrived(arrived == 1 ? QStringLiteral("1 new change")
                                               : QStringLiteral("%1 new changes").arg(arrived));
    }
    // The snapshot replaced may hold the last reference to a tree of a million rows: it is
    // freed on the pool. When thousands of changes went (a commit of them all), what they held
    // lies between live blocks of the heap, where the allocator keeps it: it goes back to the
    // system once freed.
    constexpr qsizetype kManyGone = 10000;
    // The sizes are signed, so a list that grew gives a negative number and takes the other
    // branch. Going from 12000 changes to 1500 is 10500 gone and takes this one; 12000 to 3000 is
    // 9000 and does not.
    if (replaced->changedFiles.size() - now->changedFiles.size() >= kManyGone) {
        // The order inside matters: the pages can go back only after reset() has dropped the
        // snapshot. The lambda is mutable because reset() changes its captured pointer. If someone
        // else still holds the snapshot, reset() merely gives up this reference.
        Background::detach([replaced = std::move(replaced)]() mutable {
            replaced.reset();
            Allocator::giveBackFreePages();
        });
    } else {
        Background::release(std::move(replaced));
    }
}

// The caller gets its own reference, so what it holds stays whole and unchanged while newer
// snapshots are swapped in. Two calls can return different snapshots: code that needs several
// values from the same moment should take one and read them all from it.
std::shared_ptr<const RepositorySnapshot> RepositoryViewModel::snapshot() const { return m_store.current(); }

// Defined here because the header only forward-declares the parts, and unique_ptr needs their
// complete types to delete them. Members go in reverse order, so the parts are destroyed before
// the store they refer to; the tree model, a QObject child, goes last.
RepositoryViewModel::~RepositoryViewModel() = default;

RepositoryLoader &RepositoryViewModel::loader() const { return *m_loader; }
RepositoryWatch &RepositoryViewModel::watch() const { return *m_watch; }

// ---------------------------------------------------------------------------------------
// Published state, read from the part that keeps it

std::shared_ptr<const Repository> RepositoryViewModel::repository() const { return snapshot()->repository; }

RenameOrigins RepositoryViewModel::knownRenames() const
{
    // The local copy keeps the repository alive during the call. No open repository and a
    // repository without known renames both give an empty result, so callers cannot tell the two
    // apart.
    const std::shared_ptr<const Repository> repo = repository();
    return repo ? repo->knownRenames().value_or(RenameOrigins{}) : RenameOrigins{};
}

QString RepositoryViewModel::repositoryPath() const { return snapshot()->path; }

// The temporary snapshot lives until the list is copied out, and the copy shares its rows, so the
// result stays valid after the snapshot is replaced.
QList<FileItem> RepositoryViewModel::fileTree() const { return snapshot()->fileTree; }
QList<FileItem> RepositoryViewModel::filteredFileTree() const { return snapshot()->filteredFileTree; }
FileTreeModel &RepositoryViewModel::fileTreeModel() const { return *m_fileTreeModel; }
QList<FileItem> RepositoryViewModel::changedFiles() const { return snapshot()->changedFiles; }
QList<ClaudeSession> RepositoryViewModel::claudeSessions() const { return snapshot()->claudeSessions; }
bool RepositoryViewModel::hasClaudeChanges() const { return snapshot()->hasClaudeChanges; }
bool RepositoryViewModel::isLoading() const { return snapshot()->isLoading; }
bool RepositoryViewModel::isRefreshing() const { return snapshot()->isRefreshing; }
QString RepositoryViewModel::errorMessage() const { return snapshot()->errorMessage; }
QString RepositoryViewModel::currentBranch() const { return snapshot()->currentBranch; }
QStringList RepositoryViewModel::availableBranches() const { return snapshot()->availableBranches; }
QStringList RepositoryViewModel::remoteBranches() const { return snapshot()->remoteBranches; }
std::optional<UpstreamState> RepositoryViewModel::upstreamState() const { return snapshot()->upstream; }
GitOperation RepositoryViewModel::operation() const { return snapshot()->operation; }
OperationStop RepositoryViewModel::operationStop() const { return snapshot()->operationStop; }
QString RepositoryViewModel::gitNotice() const { return snapshot()->gitNotice; }
bool RepositoryViewModel::showModifiedOnly() const { return snapshot()->showModifiedOnly; }
QString RepositoryViewModel::repositoryName() const { return snapshot()->name; }
QImage RepositoryViewModel::repositoryLogo() const { return snapshot()->logo; }
QString RepositoryViewModel::gitUserName() const { return snapshot()->userName; }
QString RepositoryViewModel::repositoryURL() const { return snapshot()->url; }
// Read from the selection, not the snapshot, so snapshotChanged() does not tell of a change here;
// commitSelection() has its own signal for that.
QSet<QString> RepositoryViewModel::selectedFilesForCommit() const { return m_selection->files(); }
bool RepositoryViewModel::hasSubmodules() const { return snapshot()->hasSubmodules; }

std::optional<FileChangeSummary> RepositoryViewModel::fileChangeSummary() const { return snapshot()->summary; }

void RepositoryViewModel::setGitNotice(const QString &text) { m_branches->showNotice(text); }

void RepositoryViewModel::setUpstreamNotice(const QString &text, const std::optional<UpstreamState> &upstream)
{
    m_branches->showNotice(text, upstream);
}

void RepositoryViewModel::reloadBranches() { m_branches->reload(); }

QString RepositoryViewModel::carriedChangesText(const QString &branch, const QStringList &paths)
{
    return RepositoryBranches::carriedChangesText(branch, paths);
}

const QStringList &RepositoryViewModel::logoCandidates() { return RepositoryLoader::logoCandidates(); }

bool RepositoryViewModel::isSpecPath(const QString &path) { return SpecFileNames::isSpecPath(path); }

// ---------------------------------------------------------------------------------------
// Loading and refresh

void RepositoryViewModel::loadRepository(const QString &path)
{
    // The loader is given the branches and the selection but not the sessions, so their work is
    // dropped here, before the load starts; otherwise a revert begun for the previous repository
    // could still report into the new one.
    m_sessions->cancel();
    m_loader->loadRepository(path);
}
void RepositoryViewModel::setProgramQuestion(std::shared_ptr<ProgramQuestion> question)
{
    m_loader->setProgramQuestion(std::move(question));
}
void RepositoryViewModel::closeRepository()
{
    // As for a load, the sessions' running work is dropped first, so that its result cannot arrive
    // after the close has emptied the snapshot.
    m_sessions->cancel();
    m_loader->closeRepository();
}
void RepositoryViewModel::refresh() { m_loader->refresh(); }
// Unlike refresh(), which goes straight to the loader, this goes through the watch, which keeps
// the changes seen and decides when they are read again.
void RepositoryViewModel::refreshInBackground() { m_watch->refreshPending(); }

// ---------------------------------------------------------------------------------------
// Branches

void RepositoryViewModel::switchToBranch(const QString &name) { m_branches->switchToBranch(name); }
void RepositoryViewModel::createBranch(const QString &name) { m_branches->createBranch(name); }
void RepositoryViewModel::trackRemoteBranch(const QString &remoteBranch)
{
    m_branches->trackRemoteBranch(remoteBranch);
}

// ---------------------------------------------------------------------------------------
// Sessions, the modified-only view, the commit selection, specs

void RepositoryViewModel::revertLastClaudeSession() { m_sessions->revertLast(); }

void RepositoryViewModel::setShowModifiedOnly(bool on)
{
    // Turning the view on replaces the whole selection, while turning it off leaves the selection
    // as it is.
    m_loader->setShowModifiedOnly(on);
    // The changes-only list is what the user is about to commit: all of it, to begin with,
    // except what only the user may tick.
    if (on)
        m_selection->set(allChangedFiles());
}

QStringList RepositoryViewModel::getModifiedFiles() const
{
    // The const copy costs one reference count and keeps the range loop from detaching the shared
    // list.
    const QList<FileItem> changes = changedFiles();
    QStringList out;
    out.reserve(changes.size());
    for (const FileItem &item : changes)
        out.append(item.url());
    return out;
}

// With a modified a.cpp and an untracked b.txt the result holds a.cpp alone, since untracked files
// are ticked only by hand. getModifiedFiles() lists both.
QSet<QString> RepositoryViewModel::allChangedFiles() const
{
    QSet<QString> files;
    const QList<FileItem> changes = changedFiles();
    for (const FileItem &change : changes) {
        if (!ticksOnlyByHand(change.url(), change.fileStatus, change.hiddenFromStatus))
            files.insert(change.url());
    }
    return files;
}

void RepositoryViewModel::toggleFileSelection(const QString &url) { m_selection->toggle(url); }
void RepositoryViewModel::setFileSelected(const QString &url, bool selected) { m_selection->setSelected(url, selected); }
void RepositoryViewModel::selectAllModifiedFiles()
{
    QSet<QString> files = allChangedFiles();
    // A file the user ticked by hand stays ticked: "All" adds, it never takes the user's choice away.
    const QSet<QString> before = m_selection->files();
    // Walking the changes rather than the old selection drops ticks for files no longer listed.
    // With new.txt (untracked) and old.cpp ticked, and a.cpp and new.txt changed, the new
    // selection is a.cpp and new.txt.
    const QList<FileItem> changes = changedFiles();
    for (const FileItem &change : changes) {
        if (before.contains(change.url()))
            files.insert(change.url());
    }
    m_selection->set(std::move(files));
}
void RepositoryViewModel::deselectAllFiles() { m_selection->set({}); }
void RepositoryViewModel::deselectFiles(const QStringList &files)
{
    QSet<QString> kept = m_selection->files();
    for (const QString &file : files)
        kept.remove(file);
    // `kept` can only shrink, so equal sizes mean nothing was removed and the selection is left
    // alone. From a and b, taking out b and c leaves a and is set; taking out c alone changes
    // nothing.
    if (kept.size() != m_selection->files().size())
        m_selection->set(std::move(kept));
}

void RepositoryViewModel::ensureSpecsFolderExpanded() { m_loader->ensureSpecsFolderExpanded(); }

// Read from the snapshot but changed through the loader, as the two calls below do, so a change
// here is announced as part of the tree.
QSet<QString> RepositoryViewModel::revealedPlanFiles() const { return snapshot()->revealedPlanFiles; }
void RepositoryViewModel::revealPlanForSpec(const QString &specUrl) { m_loader->revealPlanForSpec(specUrl); }
void RepositoryViewModel::hidePlanFiles() { m_loader->hidePlanFiles(); }

// Goes to the loader, which also receives the failures connected in the constructor, so the window
// has a single error text whatever its source.
void RepositoryViewModel::setErrorMessage(const QString &text) { m_loader->setErrorMessage(text); }

#include "moc_RepositoryViewModel.cpp"
