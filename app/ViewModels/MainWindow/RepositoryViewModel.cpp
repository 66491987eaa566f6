#include "RepositoryViewModel.h"

#include "Git/Repository.h"
#include "Platform/Background.h"

#include "CommitSelection.h"
#include "RepositoryBranches.h"
#include "RepositoryLoader.h"

RepositoryViewModel::RepositoryViewModel(Logger &logger, Preferences &preferences, Clock &clock, QObject *parent)
    : QObject(parent),
      m_batch([this](RepositorySnapshot::Parts parts) { Q_EMIT snapshotChanged(parts); }),
      m_selection(std::make_unique<CommitSelection>()),
      m_branches(std::make_unique<RepositoryBranches>(logger, m_batch)),
      m_loader(std::make_unique<RepositoryLoader>(logger, preferences, clock, *m_branches, *m_selection, m_batch))
{
    RepositoryLoader *loader = m_loader.get();
    RepositoryBranches *branches = m_branches.get();
    // The loader hands the branches their repository; what a branch change means for the
    // window goes to the loader, which shows the window's error and notice and reads the tree.
    connect(branches, &RepositoryBranches::changeFailed, loader, &RepositoryLoader::reportFailure);
    connect(branches, &RepositoryBranches::noticeChanged, loader, &RepositoryLoader::setGitNotice);
    connect(branches, &RepositoryBranches::treeMoved, loader, &RepositoryLoader::refresh);

    // Each property the parts publish, and the part of the snapshot it belongs to.
    using S = RepositorySnapshot;
    using L = RepositoryLoader;
    using B = RepositoryBranches;
    const std::pair<void (L::*)(), S::Parts> loaderSignals[] = {
        {&L::repositoryChanged, S::repositoryPart},   {&L::repositoryNameChanged, S::repositoryPart},
        {&L::repositoryLogoChanged, S::repositoryPart},
        {&L::fileTreeChanged, S::treePart | S::changesPart},
        {&L::filteredFileTreeChanged, S::treePart},   {&L::showModifiedOnlyChanged, S::treePart},
        {&L::revealedPlanFilesChanged, S::treePart},  {&L::fileChangeSummaryChanged, S::changesPart},
        {&L::hasSubmodulesChanged, S::changesPart},   {&L::repositoryURLChanged, S::branchesPart},
        {&L::isLoadingChanged, S::activityPart},      {&L::isRefreshingChanged, S::activityPart},
    };
    for (const auto &[signal, parts] : loaderSignals)
        connect(loader, signal, this, [this, parts] { markChanged(parts); });
    // The details are published again by every refresh and load, mostly as they were: only a
    // value that differs from the snapshot shown is a change, so the views that show them are not
    // redrawn for nothing.
    using Same = bool (*)(const RepositoryLoader &, const RepositorySnapshot &);
    const std::pair<void (L::*)(), Same> detailSignals[] = {
        {&L::gitUserNameChanged, [](const L &l, const S &s) { return l.gitUserName() == s.userName; }},
        {&L::gitNoticeChanged, [](const L &l, const S &s) { return l.gitNotice() == s.gitNotice; }},
        {&L::errorMessageChanged, [](const L &l, const S &s) { return l.errorMessage() == s.errorMessage; }},
        {&L::claudeSessionsChanged,
         [](const L &l, const S &s) { return l.claudeSessions().isEmpty() && s.claudeSessions.isEmpty(); }},
        {&L::hasClaudeChangesChanged, [](const L &l, const S &s) { return l.hasClaudeChanges() == s.hasClaudeChanges; }},
    };
    for (const auto &[signal, same] : detailSignals) {
        connect(loader, signal, this, [this, same = same] {
            if (!m_snapshot || !same(*m_loader, *m_snapshot))
                markChanged(S::detailsPart);
        });
    }
    for (auto signal : {&B::currentBranchChanged, &B::availableBranchesChanged, &B::remoteBranchesChanged,
                        &B::upstreamStateChanged, &B::operationChanged})
        connect(branches, signal, this, [this] { markChanged(S::branchesPart); });
}

void RepositoryViewModel::markChanged(RepositorySnapshot::Parts parts)
{
    m_snapshotStale = true;
    m_batch.mark(parts);
}

std::shared_ptr<const RepositorySnapshot> RepositoryViewModel::snapshot() const
{
    if (!m_snapshotStale && m_snapshot)
        return m_snapshot;
    const RepositoryLoader &loader = *m_loader;
    const RepositoryBranches &branches = *m_branches;
    auto next = std::make_shared<RepositorySnapshot>();
    next->repository = loader.repository();
    next->path = next->repository ? next->repository->path() : QString();
    next->name = loader.repositoryName();
    next->logo = loader.repositoryLogo();
    next->fileTree = loader.fileTree();
    next->filteredFileTree = loader.filteredFileTree();
    next->showModifiedOnly = loader.showModifiedOnly();
    next->revealedPlanFiles = loader.revealedPlanFiles();
    next->changedFiles = loader.changedFiles();
    next->summary = loader.fileChangeSummary();
    next->hasSubmodules = loader.hasSubmodules();
    next->currentBranch = branches.currentBranch();
    next->availableBranches = branches.availableBranches();
    next->remoteBranches = branches.remoteBranches();
    next->upstream = branches.upstreamState();
    next->operation = branches.operation();
    next->url = loader.repositoryURL();
    next->userName = loader.gitUserName();
    next->gitNotice = loader.gitNotice();
    next->errorMessage = loader.errorMessage();
    next->claudeSessions = loader.claudeSessions();
    next->hasClaudeChanges = loader.hasClaudeChanges();
    next->isLoading = loader.isLoading();
    next->isRefreshing = loader.isRefreshing();
    // The snapshot replaced may hold the last reference to a tree of a million rows: it is
    // freed on the pool, as the loader frees its own lists.
    Background::release(std::exchange(m_snapshot, std::move(next)));
    m_snapshotStale = false;
    return m_snapshot;
}

RepositoryViewModel::~RepositoryViewModel() = default;

RepositoryLoader &RepositoryViewModel::loader() const { return *m_loader; }

// ---------------------------------------------------------------------------------------
// Published state, read from the part that keeps it

std::shared_ptr<Repository> RepositoryViewModel::repository() const { return snapshot()->repository; }

RenameOrigins RepositoryViewModel::knownRenames() const
{
    const std::shared_ptr<Repository> repo = repository();
    return repo ? repo->knownRenames().value_or(RenameOrigins{}) : RenameOrigins{};
}

QString RepositoryViewModel::repositoryPath() const { return snapshot()->path; }

QList<FileItem> RepositoryViewModel::fileTree() const { return snapshot()->fileTree; }
QList<FileItem> RepositoryViewModel::filteredFileTree() const { return snapshot()->filteredFileTree; }
FileTreeModel &RepositoryViewModel::fileTreeModel() const { return m_loader->fileTreeModel(); }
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
QString RepositoryViewModel::gitNotice() const { return snapshot()->gitNotice; }
bool RepositoryViewModel::showModifiedOnly() const { return snapshot()->showModifiedOnly; }
QString RepositoryViewModel::repositoryName() const { return snapshot()->name; }
QImage RepositoryViewModel::repositoryLogo() const { return snapshot()->logo; }
QString RepositoryViewModel::gitUserName() const { return snapshot()->userName; }
QString RepositoryViewModel::repositoryURL() const { return snapshot()->url; }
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

bool RepositoryViewModel::isSpecPath(const QString &path) { return RepositoryLoader::isSpecPath(path); }

// ---------------------------------------------------------------------------------------
// Loading and refresh

void RepositoryViewModel::loadRepository(const QString &path) { m_loader->loadRepository(path); }
void RepositoryViewModel::setProgramConsent(ProgramConsent consent) { m_loader->setProgramConsent(std::move(consent)); }
void RepositoryViewModel::closeRepository() { m_loader->closeRepository(); }
void RepositoryViewModel::refresh() { m_loader->refresh(); }
void RepositoryViewModel::refreshInBackground() { m_loader->refreshInBackground(); }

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

void RepositoryViewModel::revertLastClaudeSession() { m_loader->revertLastClaudeSession(); }

void RepositoryViewModel::setShowModifiedOnly(bool on)
{
    m_loader->setShowModifiedOnly(on);
    // The changes-only list is what the user is about to commit: all of it, to begin with,
    // except what only the user may tick.
    if (on)
        m_selection->set(allChangedFiles());
}

QStringList RepositoryViewModel::getModifiedFiles() const { return m_loader->modifiedFiles(); }

QSet<QString> RepositoryViewModel::allChangedFiles() const
{
    QSet<QString> files;
    const QList<FileItem> changes = changedFiles();
    for (const FileItem &change : changes) {
        if (!ticksOnlyByHand(change.url, change.fileStatus))
            files.insert(change.url);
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
    const QList<FileItem> changes = changedFiles();
    for (const FileItem &change : changes) {
        if (before.contains(change.url))
            files.insert(change.url);
    }
    m_selection->set(std::move(files));
}
void RepositoryViewModel::deselectAllFiles() { m_selection->set({}); }

void RepositoryViewModel::ensureSpecsFolderExpanded() { m_loader->ensureSpecsFolderExpanded(); }

QSet<QString> RepositoryViewModel::revealedPlanFiles() const { return snapshot()->revealedPlanFiles; }
void RepositoryViewModel::revealPlanForSpec(const QString &specUrl) { m_loader->revealPlanForSpec(specUrl); }
void RepositoryViewModel::hidePlanFiles() { m_loader->hidePlanFiles(); }

void RepositoryViewModel::setErrorMessage(const QString &text) { m_loader->setErrorMessage(text); }
