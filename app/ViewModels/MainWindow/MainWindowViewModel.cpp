#include "MainWindowViewModel.h"

#include <Platform/FileName.h>

#include <sys/stat.h>
#include "Services/AppServices.h"

#include "Services/AppLaunch.h"

#include "Services/PreferenceDefaults.h"
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Tree/FileTreePartition.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include "MenuCommands.h"
#include "ProgramConsentQuestion.h"
#include "Pipeline/RepositoryBranches.h"
#include "Pipeline/RepositoryLoader.h"
#include "RepositoryViewModel.h"

#include <Extensions/AssignIfChanged.h>
#include <WindowManagement/AppState.h>
#include <WindowManagement/WindowState.h>
#include <Services/DictationBackend.h>
#include <Services/Logger.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <Services/TipOfTheDayManager.h>
#include <WindowManagement/NotificationNames.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

/// A folder path from a "repositorySelected" object: a local file URL (or a plain path).
std::optional<QString> folderFrom(const QVariant &object)
{
    if (object.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = object.toUrl();
        if (url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    if (object.metaType() == QMetaType::fromType<QString>() && QFileInfo(object.toString()).isAbsolute())
        return object.toString();
    return std::nullopt;
}

} // namespace

MainWindowViewModel::MainWindowViewModel(AppState &appState, const AppServices &services, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_services(std::make_shared<const AppServices>(services))
    , m_windowID(QUuid::createUuid())
    , m_windowState(std::make_unique<WindowState>(m_windowID, services.preferences))
    , m_repository(std::make_unique<RepositoryViewModel>(services.gitRunner, services.logger, services.preferences,
                                                         services.clock, &services.journal, &services.ownWrites))
    , m_document(std::make_unique<EditorDocument>(services.clock, &services.ownWrites))
    , m_detail(std::make_unique<DetailViewModel>(*m_repository))
{
    m_showBreadcrumb = PreferenceDefaults::boolean(m_services->preferences, QStringLiteral("ShowBreadcrumbBar"));
    m_ai = new AIProviderSettings(m_services->preferences, m_services->keyState, this);
    // Every action the user starts in this window's repository asks here first, on this thread
    // before its work starts, whether it may run a program the repository's own configuration
    // names.
    m_repository->setProgramQuestion(ProgramConsentQuestion::make(m_services->prompter, m_services->preferences, this));
    m_git = new WindowGitActions(*m_repository, *m_services, this);
    m_specs = new SpecActions(*m_repository, *m_services, this);

    // Connected before any view: the navigation and the pane follow a new snapshot before the
    // views, which read them, hear of it.
    connect(m_repository.get(), &RepositoryViewModel::snapshotChanged, this,
            [this](RepositorySnapshot::Parts parts) { followSnapshot(parts); });
    connect(&m_services->preferences, &Preferences::writeFailureChanged, this, [this] {
        if (m_services->preferences.writeFailure().isEmpty())
            m_dismissedWriteFailure.clear();
        Q_EMIT errorMessageChanged();
    });

    connect(m_windowState.get(), &WindowState::showingSettingsChanged, this, [this](bool on) {
        // The settings sheet is where keys are entered: look again once it is closed.
        if (!on)
            m_ai->refreshKeyPresence();
    });
    connect(m_git, &WindowGitActions::commitFinished, this, [this](bool ok) {
        if (ok)
            setShowingCommitDialog(false);
        if (m_closeAfterCommit && !isCommitting()) {
            m_closeAfterCommit = false;
            Q_EMIT closeAfterCommit();
        }
    });
    connect(m_specs, &SpecActions::selectRequested, this, [this](const QString &path) { setSelectedFile(path); });

    // The watcher leaves our own writes out by design, so a save asks for the marks itself;
    // and every refresh (after a revert, say) may have changed the file the editor shows.
    connect(m_document.get(), &EditorDocument::saved, this, [this](const QString &path) {
        m_services->logger.log(QStringLiteral("Saved: ") + QFileInfo(path).fileName(), LogLevel::debug,
                              LogCategory::fileOperations);
        m_repository->refresh();
    });
    subscribeToNotifications();
}

void MainWindowViewModel::followSnapshot(RepositorySnapshot::Parts parts)
{
    using S = RepositorySnapshot;
    // The repository menu's "Recent" section lists what the windows opened, newest first. A
    // folder counts as opened once it is shown, even when another is chosen before its branch
    // list arrives.
    if (parts & S::repositoryPart && m_repository->hasRepository())
        RepositoryMenuModel::recordRecent(m_services->preferences, m_repository->repositoryPath());
    // Navigation follows the tree on screen: every new tree (a refresh, a commit, a branch
    // switch, the other view) is a new list to step through, and the counter says so at once.
    if (parts & (S::treePart | S::changesPart)) {
        m_modifiedFiles = collectVisibleModifiedFiles();
        updateModifiedFilesList();
    }
    if (parts & S::changesPart) {
        // A file deleted or restored on disk changes what the pane can show for it; a refresh
        // may have changed the file the editor shows (after a revert, say).
        followDeletion();
        if (m_repository->hasRepository())
            m_document->checkDisk();
    }
}

MainWindowViewModel::~MainWindowViewModel() = default;

void MainWindowViewModel::setClock(Clock *clock) { m_specs->setClock(clock); }

void MainWindowViewModel::setDictationBackend(std::unique_ptr<DictationBackend> backend)
{
    m_specs->setDictationBackend(std::move(backend));
}

void MainWindowViewModel::windowAppeared()
{
    if (m_tips && m_tips->shouldShowTip())
        m_appState.setShowingTipOfTheDay(true);
}

// --- notifications ---------------------------------------------------------------------------

void MainWindowViewModel::subscribeToNotifications()
{
    // No handler compares window identifiers: every post acts in every open window.
    NotificationCenter &center = m_services->notifications;
    center.subscribe(NotificationNames::repositorySelected, this, [this](const Notification &n) {
        if (const std::optional<QString> folder = folderFrom(n.object))
            openFolder(*folder);
    });
    center.subscribe(NotificationNames::refreshRepository, this, [this](const Notification &) { m_repository->refresh(); });
    center.subscribe(NotificationNames::revertLastSession, this, [this](const Notification &n) {
        if (!m_repository->claudeSessions().isEmpty()) {
            m_repository->revertLastClaudeSession();
            return;
        }
        // Nothing records agent sessions here: the window the command came from says so,
        // instead of the command doing nothing.
        if (n.userInfo.value(NotificationNames::windowIDKey).value<QUuid>() == m_windowID)
            m_services->prompter.alert(MenuCommands::noSessionTitle(), MenuCommands::noSessionMessage(),
                                      {QStringLiteral("OK")}, Prompter::Style::Informational);
    });
    center.subscribe(NotificationNames::toggleDiffView, this, [this](const Notification &) { setShowDiffView(!m_showDiffView); });
    center.subscribe(NotificationNames::cloneRepository, this, [this](const Notification &) { setShowingCloneDialog(true); });
    center.subscribe(NotificationNames::showTerminal, this, [this](const Notification &) { setShowTerminal(true); });
    // About, Help and Settings address one window: the one that had focus when the menu was used.
    const auto forThisWindow = [this](const Notification &n) {
        return n.userInfo.value(NotificationNames::windowIDKey).value<QUuid>() == m_windowID;
    };
    center.subscribe(NotificationNames::showSettings, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n))
            m_windowState->setShowingSettings(true);
    });
    center.subscribe(NotificationNames::toggleModifiedFilesOnly, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n) && m_repository->hasRepository())
            m_repository->setShowModifiedOnly(!m_repository->showModifiedOnly());
    });
    center.subscribe(NotificationNames::showSpecLibrary, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n) && m_repository->hasRepository())
            setShowingSpecLibraryDialog(true);
    });
    center.subscribe(NotificationNames::showAbout, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n))
            m_windowState->setShowingAbout(true);
    });
    center.subscribe(NotificationNames::showHelp, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n))
            m_windowState->setShowingHelp(true);
    });
}


// --- state -------------------------------------------------------------------------------------

std::optional<QString> MainWindowViewModel::repositoryPath() const
{
    if (!m_repository->hasRepository())
        return std::nullopt;
    return m_repository->repositoryPath();
}

FilePresence MainWindowViewModel::presenceOf(const std::optional<QString> &file) const
{
    if (!file)
        return FilePresence::present;
    const std::optional<FileChangeSummary> summary = m_repository->fileChangeSummary();
    if (summary && summary->deletedFiles.contains(*file))
        return FilePresence::deleted;
    // One look at the folder entry (a link counts as there, whatever it points at), by the
    // name's own bytes: one that is not UTF-8 is there all the same.
    struct stat entry {};
    return ::lstat(FileName::encode(*file).constData(), &entry) == 0 ? FilePresence::present : FilePresence::gone;
}

bool MainWindowViewModel::isNewFolder(const std::optional<QString> &file) const
{
    if (!file)
        return false;
    // A const copy shares the list; iterating the temporary itself would copy every row.
    const QList<FileItem> changes = m_repository->changedFiles();
    for (const FileItem &item : changes)
        if (item.hasUrl(*file))
            return item.isDirectory;
    return false;
}

DetailContentKind MainWindowViewModel::detailKind() const
{
    return m_detail->kind();
}

bool MainWindowViewModel::documentFollows(const std::optional<QString> &file, DetailContentKind kind)
{
    const bool edited = kind == DetailContentKind::code || kind == DetailContentKind::markdown;
    // One read of the snapshot gives the editor both its working tree and its ignore check.
    const std::shared_ptr<const RepositorySnapshot> now = m_repository->snapshot();
    m_document->setWorkingTree(now->repository ? now->path : QString());
    m_document->setIgnoreCheck(EditorDocument::ignoreCheckOf(now->repository));
    return m_document->switchTo(edited ? *file : QString(), m_services->prompter);
}

bool MainWindowViewModel::showInDetail(const std::optional<QString> &file, bool showDiffView, FilePresence presence,
                                       bool newFolder)
{
    // The editor lets go of its file (or takes the new one) before the pane moves.
    const std::optional<DetailContentKind> kind = m_detail->kindAfter(file, showDiffView, presence, newFolder);
    if (!kind)
        return true;
    if (!documentFollows(file && file->isEmpty() ? std::nullopt : file, *kind)) {
        // The user kept editing: the views move back to what is still selected.
        Q_EMIT selectionChanged();
        return false;
    }
    m_detail->showKind(file, showDiffView, *kind);
    return true;
}

bool MainWindowViewModel::prepareToClose() { return m_document->finishEditing(m_services->prompter); }

void MainWindowViewModel::setSelectedFile(const std::optional<QString> &file)
{
    if (m_selectedFile == file)
        return;
    select(file, presenceOf(file), isNewFolder(file));
}

void MainWindowViewModel::selectRow(const FileItem &row)
{
    if (m_selectedFile && row.hasUrl(*m_selectedFile))
        return;
    select(row.url(), row.fileStatus == FileStatus::deleted ? FilePresence::deleted : FilePresence::present,
           isNewFolderEntry(row));
}

void MainWindowViewModel::select(const std::optional<QString> &file, FilePresence presence, bool newFolder)
{
    if (!showInDetail(file, m_showDiffView, presence, newFolder))
        return;
    m_selectedFile = file;
    m_selectedPresence = presence;
    m_navigation.selectionChanged(file);
    Q_EMIT selectionChanged();
}

void MainWindowViewModel::setShowDiffView(bool show)
{
    if (m_showDiffView == show)
        return;
    if (!showInDetail(m_selectedFile, show, m_selectedPresence, isNewFolder(m_selectedFile)))
        return;
    m_showDiffView = show;
    updateModifiedFilesList();
    Q_EMIT selectionChanged();
}

void MainWindowViewModel::followDeletion()
{
    const FilePresence presence = presenceOf(m_selectedFile);
    if (presence == m_selectedPresence)
        return;
    // A refresh never takes typed text away: the editor stays on a file deleted under its edits.
    if (presence != FilePresence::present && m_document->hasUnsavedChanges())
        return;
    if (!showInDetail(m_selectedFile, m_showDiffView, presence, isNewFolder(m_selectedFile)))
        return;
    m_selectedPresence = presence;
    Q_EMIT selectionChanged();
}

void MainWindowViewModel::setFlag(bool &flag, bool on, void (MainWindowViewModel::*signal)())
{
    if (assignIfChanged(flag, on))
        Q_EMIT(this->*signal)();
}

void MainWindowViewModel::setShowBreadcrumb(bool on) { setFlag(m_showBreadcrumb, on, &MainWindowViewModel::panelsChanged); }

void MainWindowViewModel::hideBreadcrumbBar()
{
    m_services->preferences.setValue(QStringLiteral("ShowBreadcrumbBar"), false);
    setShowBreadcrumb(false);
}

void MainWindowViewModel::setShowTerminal(bool on) { setFlag(m_showTerminal, on, &MainWindowViewModel::panelsChanged); }

void MainWindowViewModel::setShowFileChangeSummary(bool on)
{
    setFlag(m_showFileChangeSummary, on, &MainWindowViewModel::panelsChanged);
}

void MainWindowViewModel::setShowingCommitDialog(bool on)
{
    setFlag(m_showingCommitDialog, on, &MainWindowViewModel::sheetsChanged);
}

void MainWindowViewModel::setShowingCloneDialog(bool on)
{
    setFlag(m_showingCloneDialog, on, &MainWindowViewModel::sheetsChanged);
}

void MainWindowViewModel::setShowingSpecLibraryDialog(bool on)
{
    setFlag(m_showingSpecLibraryDialog, on, &MainWindowViewModel::sheetsChanged);
}

void MainWindowViewModel::setShowingCreateRepositoryDialog(bool on)
{
    setFlag(m_showingCreateRepositoryDialog, on, &MainWindowViewModel::sheetsChanged);
}

QString MainWindowViewModel::errorMessage() const
{
    const QString repository = m_repository->errorMessage();
    if (!repository.isEmpty())
        return repository;
    const QString settings = m_services->preferences.writeFailure();
    return settings == m_dismissedWriteFailure ? QString() : settings;
}

void MainWindowViewModel::dismissError()
{
    if (!m_repository->errorMessage().isEmpty()) {
        m_repository->setErrorMessage(QString());
        return;
    }
    // Said once: the store keeps trying, and says so again only for a new failure.
    m_dismissedWriteFailure = m_services->preferences.writeFailure();
    Q_EMIT errorMessageChanged();
}

ToolbarPresenter::State MainWindowViewModel::toolbarState() const
{
    ToolbarPresenter::Input in;
    in.hasRepository = repositoryPath().has_value();
    in.zeltoMode = m_appState.operationMode() == OperationMode::zelto;
    in.provider = selectedGPTProvider();
    in.providerConfigured = hasGPTConfiguration();
    if (!in.providerConfigured)
        in.providerProblem = m_ai->configurationProblem();
    in.useVurorOdodo = useVurorOdodo();
    in.showTerminal = m_showTerminal;
    in.isRefreshing = m_repository->isRefreshing();
    in.hasSelectedFile = m_selectedFile.has_value();
    in.showDiffView = m_showDiffView;
    in.hasClaudeChanges = m_repository->hasClaudeChanges();
    in.navigation = &m_navigation;
    return ToolbarPresenter::present(in);
}

SidebarPresenter::State MainWindowViewModel::sidebarState() const
{
    SidebarPresenter::Input in;
    in.hasRepository = repositoryPath().has_value();
    in.showModifiedOnly = m_repository->showModifiedOnly();
    in.summary = m_repository->fileChangeSummary();
    in.hasCommitSelection = !m_repository->selectedFilesForCommit().isEmpty();
    in.hasSessions = !m_repository->claudeSessions().isEmpty();
    in.isPushing = isPushing();
    in.isUpdating = isUpdating();
    in.modifiedFiles = getModifiedFiles();
    in.selectedFile = m_selectedFile;
    return SidebarPresenter::present(in);
}

MenuCommands::WindowFacts MainWindowViewModel::menuFacts() const
{
    MenuCommands::WindowFacts facts;
    facts.hasRepository = repositoryPath().has_value();
    const DetailContentKind kind = detailKind();
    facts.hasEditedFile = facts.hasRepository && (kind == DetailContentKind::code || kind == DetailContentKind::markdown);
    facts.showModifiedOnly = m_repository->showModifiedOnly();
    return facts;
}

StatusBarPresenter::State MainWindowViewModel::statusBarState() const
{
    const QString user = m_repository->gitUserName();
    return StatusBarPresenter::present(m_selectedFile, user.isEmpty() ? std::nullopt : std::optional<QString>(user),
                                       QCoreApplication::applicationVersion(), AppLaunch::buildNumber());
}

// --- repository actions ------------------------------------------------------------------------

void MainWindowViewModel::openRepository()
{
    const std::optional<QString> folder = m_services->prompter.chooseFolder(QStringLiteral("Select a Git repository"));
    if (!folder || folder->isEmpty())
        return;
    Logger &log = m_services->logger;
    log.log(QStringLiteral("Opening repository at ") + *folder, LogLevel::info, LogCategory::fileOperations);
    log.log(QStringLiteral("Current mode: ")
                + (m_appState.operationMode() == OperationMode::zelto ? QStringLiteral("zelto") : QStringLiteral("code")),
            LogLevel::info, LogCategory::ui);
    if (repositoryPath() && !closeRepository())
        return;
    log.log(QStringLiteral("Posting repository selected notification"), LogLevel::info, LogCategory::general);
    m_services->notifications.post(NotificationNames::repositorySelected, *folder);
}

bool MainWindowViewModel::openFolder(const QString &folder)
{
    if (const std::optional<QString> open = repositoryPath()) {
        if (QDir::cleanPath(*open) == QDir::cleanPath(folder)) {
            m_repository->refresh();
            return true;
        }
        // The old repository stays until the new one has opened (a folder that is not a
        // repository leaves it in place), but nothing chosen in it outlives the choice.
        if (!leaveRepositoryContent())
            return false;
        m_repository->deselectAllFiles();
        m_repository->hidePlanFiles();
    }
    m_repository->loadRepository(folder);
    return true;
}

void MainWindowViewModel::openProjectHere()
{
    const std::optional<QString> folder = m_services->prompter.chooseFolder(QStringLiteral("Select a project folder"));
    if (!folder || folder->isEmpty())
        return;
    m_services->logger.log(QStringLiteral("Opening project at ") + *folder, LogLevel::info, LogCategory::fileOperations);
    openFolder(*folder);
}

bool MainWindowViewModel::closeRepository()
{
    if (!leaveRepositoryContent())
        return false;
    m_repository->closeRepository();
    m_services->notifications.post(NotificationNames::repositoryClosed, {},
                                  {{NotificationNames::windowIDKey, QVariant::fromValue(m_windowID)}});
    return true;
}

bool MainWindowViewModel::leaveRepositoryContent()
{
    if (!showInDetail(std::nullopt, false, FilePresence::present, false))
        return false;
    m_selectedFile.reset();
    m_selectedPresence = FilePresence::present;
    m_showDiffView = false;
    m_navigation.reset();
    Q_EMIT selectionChanged();
    Q_EMIT navigationChanged();
    return true;
}

// --- navigation --------------------------------------------------------------------------------

QStringList MainWindowViewModel::getModifiedFiles() const { return m_modifiedFiles; }

QStringList MainWindowViewModel::collectVisibleModifiedFiles() const
{
    // The one list of changes the summary and the Changes view show, whichever view is on, in
    // the Changes view's order: untracked items last, in their own group. A new folder is one
    // entry, as git names it; a file inside it counts as that entry (ModifiedFileNavigator).
    const FileTreePartition::Split split = FileTreePartition::split(m_repository->changedFiles(), true);
    QStringList files;
    files.reserve(split.main.size() + split.unversioned.size());
    for (const QList<FileItem> *part : {&split.main, &split.unversioned}) {
        for (const FileItem &item : *part)
            files.append(item.url());
    }
    return files;
}

void MainWindowViewModel::updateModifiedFilesList()
{
    m_navigation.rebuild(getModifiedFiles(), m_selectedFile);
    Q_EMIT navigationChanged();
}

void MainWindowViewModel::previousFile()
{
    if (const std::optional<QString> file = m_navigation.previous())
        setSelectedFile(file);
}

void MainWindowViewModel::nextFile()
{
    if (const std::optional<QString> file = m_navigation.next())
        setSelectedFile(file);
}

bool MainWindowViewModel::canNavigateToPrevious() const
{
    return ModifiedFileNavigator::canNavigateToPrevious(getModifiedFiles(), m_selectedFile);
}

bool MainWindowViewModel::canNavigateToNext() const
{
    return ModifiedFileNavigator::canNavigateToNext(getModifiedFiles(), m_selectedFile);
}

void MainWindowViewModel::navigateToPreviousModifiedFile()
{
    if (selectNeighbourModifiedFile(false))
        setShowDiffView(true);
}

void MainWindowViewModel::navigateToNextModifiedFile()
{
    if (selectNeighbourModifiedFile(true))
        setShowDiffView(true);
}

void MainWindowViewModel::stepThroughModifiedFiles(bool forward) { selectNeighbourModifiedFile(forward); }

bool MainWindowViewModel::selectNeighbourModifiedFile(bool forward)
{
    const QStringList files = getModifiedFiles();
    const std::optional<QString> file = forward ? ModifiedFileNavigator::nextOf(files, m_selectedFile)
                                                : ModifiedFileNavigator::previousOf(files, m_selectedFile);
    if (file)
        setSelectedFile(file);
    return file.has_value();
}

void MainWindowViewModel::beginCommit()
{
    setShowingCommitDialog(true);
}

std::optional<QString> MainWindowViewModel::dictationUnavailableReason() const
{
    if (dictation().isAvailable())
        return std::nullopt;
    return dictation().unavailableReason();
}

bool MainWindowViewModel::mayClose()
{
    if (!isCommitting())
        return true;
    if (m_closeAfterCommit)
        return false;
    const int answer = m_services->prompter.alert(
        QStringLiteral("A Commit Is Running"),
        QStringLiteral("Closing the window now would leave the commit to land or fail unseen. Stop the commit (git "
                       "is ended and the index put back as it was) and close the window once it ended, or keep the "
                       "window open until the commit ends?"),
        {QStringLiteral("Keep Committing"), QStringLiteral("Stop the Commit and Close")}, Prompter::Style::Warning);
    if (answer != 1)
        return false;
    m_closeAfterCommit = true;
    cancelCommit();
    return false;
}

#include "moc_MainWindowViewModel.cpp"
