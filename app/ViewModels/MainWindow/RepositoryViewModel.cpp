#include "RepositoryViewModel.h"

#include "Git/Repository.h"

#include "CommitSelection.h"
#include "RepositoryBranches.h"
#include "RepositoryLoader.h"

RepositoryViewModel::RepositoryViewModel(Logger &logger, Preferences &preferences, Clock &clock, QObject *parent)
    : QObject(parent),
      m_selection(std::make_unique<CommitSelection>()),
      m_branches(std::make_unique<RepositoryBranches>(logger)),
      m_loader(std::make_unique<RepositoryLoader>(logger, preferences, clock, *m_branches, *m_selection))
{
    RepositoryLoader *loader = m_loader.get();
    RepositoryBranches *branches = m_branches.get();
    // The loader hands the branches their repository; what a branch change means for the
    // window goes to the loader, which shows the window's error and notice and reads the tree.
    connect(branches, &RepositoryBranches::changeFailed, loader, &RepositoryLoader::reportFailure);
    connect(branches, &RepositoryBranches::noticeChanged, loader, &RepositoryLoader::setGitNotice);
    connect(branches, &RepositoryBranches::treeMoved, loader, &RepositoryLoader::refresh);

}

RepositoryViewModel::~RepositoryViewModel() = default;

RepositoryLoader &RepositoryViewModel::loader() const { return *m_loader; }

// ---------------------------------------------------------------------------------------
// Published state, read from the part that keeps it

std::shared_ptr<Repository> RepositoryViewModel::repository() const { return m_loader->repository(); }

RenameOrigins RepositoryViewModel::knownRenames() const
{
    const std::shared_ptr<Repository> repo = repository();
    return repo ? repo->knownRenames().value_or(RenameOrigins{}) : RenameOrigins{};
}

QString RepositoryViewModel::repositoryPath() const
{
    const std::shared_ptr<Repository> repo = repository();
    return repo ? repo->path() : QString();
}

QList<FileItem> RepositoryViewModel::fileTree() const { return m_loader->fileTree(); }
QList<FileItem> RepositoryViewModel::filteredFileTree() const { return m_loader->filteredFileTree(); }
FileTreeModel &RepositoryViewModel::fileTreeModel() const { return m_loader->fileTreeModel(); }
QList<FileItem> RepositoryViewModel::changedFiles() const { return m_loader->changedFiles(); }
QList<ClaudeSession> RepositoryViewModel::claudeSessions() const { return m_loader->claudeSessions(); }
bool RepositoryViewModel::hasClaudeChanges() const { return m_loader->hasClaudeChanges(); }
bool RepositoryViewModel::isLoading() const { return m_loader->isLoading(); }
bool RepositoryViewModel::isRefreshing() const { return m_loader->isRefreshing(); }
QString RepositoryViewModel::errorMessage() const { return m_loader->errorMessage(); }
QString RepositoryViewModel::currentBranch() const { return m_branches->currentBranch(); }
QStringList RepositoryViewModel::availableBranches() const { return m_branches->availableBranches(); }
QStringList RepositoryViewModel::remoteBranches() const { return m_branches->remoteBranches(); }
std::optional<UpstreamState> RepositoryViewModel::upstreamState() const { return m_branches->upstreamState(); }
GitOperation RepositoryViewModel::operation() const { return m_branches->operation(); }
QString RepositoryViewModel::gitNotice() const { return m_loader->gitNotice(); }
bool RepositoryViewModel::showModifiedOnly() const { return m_loader->showModifiedOnly(); }
QString RepositoryViewModel::repositoryName() const { return m_loader->repositoryName(); }
QImage RepositoryViewModel::repositoryLogo() const { return m_loader->repositoryLogo(); }
QString RepositoryViewModel::gitUserName() const { return m_loader->gitUserName(); }
QString RepositoryViewModel::repositoryURL() const { return m_loader->repositoryURL(); }
QSet<QString> RepositoryViewModel::selectedFilesForCommit() const { return m_selection->files(); }
bool RepositoryViewModel::hasSubmodules() const { return m_loader->hasSubmodules(); }

std::optional<FileChangeSummary> RepositoryViewModel::fileChangeSummary() const
{
    return m_loader->fileChangeSummary();
}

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
    // The changes-only list is what the user is about to commit: all of it, to begin with.
    if (on)
        m_selection->set(allChangedFiles());
}

QStringList RepositoryViewModel::getModifiedFiles() const { return m_loader->modifiedFiles(); }

QSet<QString> RepositoryViewModel::allChangedFiles() const
{
    const QStringList files = getModifiedFiles();
    return QSet<QString>(files.begin(), files.end());
}

void RepositoryViewModel::toggleFileSelection(const QString &url) { m_selection->toggle(url); }
void RepositoryViewModel::setFileSelected(const QString &url, bool selected) { m_selection->setSelected(url, selected); }
void RepositoryViewModel::selectAllModifiedFiles() { m_selection->set(allChangedFiles()); }
void RepositoryViewModel::deselectAllFiles() { m_selection->set({}); }

void RepositoryViewModel::ensureSpecsFolderExpanded() { m_loader->ensureSpecsFolderExpanded(); }

QSet<QString> RepositoryViewModel::revealedPlanFiles() const { return m_loader->revealedPlanFiles(); }
void RepositoryViewModel::revealPlanForSpec(const QString &specUrl) { m_loader->revealPlanForSpec(specUrl); }
void RepositoryViewModel::hidePlanFiles() { m_loader->hidePlanFiles(); }

void RepositoryViewModel::setErrorMessage(const QString &text) { m_loader->setErrorMessage(text); }
