#include "MainWindowViewModel.h"

#include "Services/PreferenceDefaults.h"
#include "ViewModels/Detail/DetailContent.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include "RepositoryViewModel.h"

#include <Extensions/AssignIfChanged.h>
#include <Models/AppState.h>
#include <Models/WindowState.h>
#include <Platform/Clock.h>
#include <Services/BugReportWriter.h>
#include <Services/DictationBackend.h>
#include <Services/Logger.h>
#include <Services/MultiKeyKeychainService.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <Services/SpecTemplateManager.h>
#include <Services/SpecsFolder.h>
#include <Services/TipOfTheDayManager.h>
#include <WindowManagement/NotificationNames.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kProviderKey = QStringLiteral("selectedGPTProvider");
const QString kOptimisationKey = QStringLiteral("useVurorOdodo");

constexpr int kSpecSelectionDelayMs = 300;
constexpr int kReportSelectionDelayMs = 500;
constexpr int kDictationCheckMs = 500;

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

/// The outcome of writing a spec off the UI thread.
struct SpecOutcome {
    QString specPath;
    QString error;
};

} // namespace

MainWindowViewModel::MainWindowViewModel(AppState &appState, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_windowID(QUuid::createUuid())
    , m_windowState(std::make_unique<WindowState>(m_windowID))
    , m_repository(std::make_unique<RepositoryViewModel>())
    , m_dictation(DictationBackend::createDefault())
    , m_document(std::make_unique<EditorDocument>())
{
    m_showBreadcrumb = PreferenceDefaults::boolean(Preferences::shared(), QStringLiteral("ShowBreadcrumbBar"));
    m_keyLookup = [](const QString &account) {
        const std::optional<MultiKeyKeychainService::APIKeyType> type = MultiKeyKeychainService::fromRawValue(account);
        return type && MultiKeyKeychainService::shared().hasAPIKey(*type);
    };
    m_lastShowModifiedOnly = m_repository->showModifiedOnly();

    // The window redraws from the presenters, so every published change of the model counts.
    const RepositoryViewModel *repository = m_repository.get();
    for (auto signal : {&RepositoryViewModel::repositoryChanged, &RepositoryViewModel::fileTreeChanged,
                        &RepositoryViewModel::filteredFileTreeChanged, &RepositoryViewModel::claudeSessionsChanged,
                        &RepositoryViewModel::hasClaudeChangesChanged, &RepositoryViewModel::isRefreshingChanged,
                        &RepositoryViewModel::currentBranchChanged, &RepositoryViewModel::availableBranchesChanged,
                        &RepositoryViewModel::showModifiedOnlyChanged, &RepositoryViewModel::repositoryNameChanged,
                        &RepositoryViewModel::gitUserNameChanged, &RepositoryViewModel::selectedFilesForCommitChanged,
                        &RepositoryViewModel::fileChangeSummaryChanged, &RepositoryViewModel::errorMessageChanged})
        connect(repository, signal, this, &MainWindowViewModel::repositoryChanged);
    connect(&m_appState, &AppState::operationModeChanged, this, &MainWindowViewModel::changed);
    connect(&m_appState, &AppState::showingTipOfTheDayChanged, this, &MainWindowViewModel::changed);
    connect(&m_appState, &AppState::showingZeltoDriveSettingsChanged, this, &MainWindowViewModel::changed);
    connect(m_windowState.get(), &WindowState::showingSettingsChanged, this, [this](bool on) {
        // The settings sheet is where keys are entered: look again once it is closed.
        if (!on)
            refreshKeyPresence();
        Q_EMIT changed();
    });
    connect(m_windowState.get(), &WindowState::showingAboutChanged, this, &MainWindowViewModel::changed);
    connect(m_windowState.get(), &WindowState::showingHelpChanged, this, &MainWindowViewModel::changed);
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key == kProviderKey || key == kOptimisationKey) {
            if (key == kProviderKey)
                refreshKeyPresence();
            Q_EMIT changed();
        }
    });
    // The repository menu's "Recent" section lists what the windows opened, newest first. A
    // folder counts as opened once it is shown, even when another is chosen before its branch
    // list arrives.
    connect(repository, &RepositoryViewModel::repositoryChanged, this, [this] {
        if (m_repository->hasRepository())
            RepositoryMenuModel::recordRecent(Preferences::shared(), m_repository->repositoryPath());
    });
    // The watcher leaves our own writes out by design, so a save asks for the marks itself;
    // and every refresh (after a revert, say) may have changed the file the editor shows.
    connect(m_document.get(), &EditorDocument::saved, this, [this] { m_repository->refresh(); });
    connect(repository, &RepositoryViewModel::refreshFinished, this, [this](bool ok) {
        if (ok)
            m_document->checkDisk();
    });
    subscribeToNotifications();
    refreshKeyPresence();
}

MainWindowViewModel::~MainWindowViewModel() = default;

void MainWindowViewModel::setClock(Clock *clock) { m_clock = clock; }

Clock &MainWindowViewModel::clock() const { return m_clock ? *m_clock : Clock::system(); }

void MainWindowViewModel::setKeyLookup(KeyLookup lookup)
{
    m_keyLookup = std::move(lookup);
    refreshKeyPresence();
}

void MainWindowViewModel::setDictationBackend(std::unique_ptr<DictationBackend> backend)
{
    m_dictation = std::move(backend);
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
    NotificationCenter &center = NotificationCenter::shared();
    center.subscribe(NotificationNames::repositorySelected, this, [this](const Notification &n) {
        if (const std::optional<QString> folder = folderFrom(n.object))
            m_repository->loadRepository(*folder);
    });
    center.subscribe(NotificationNames::refreshRepository, this, [this](const Notification &) { m_repository->refresh(); });
    center.subscribe(NotificationNames::revertLastSession, this,
                     [this](const Notification &) { m_repository->revertLastClaudeSession(); });
    center.subscribe(NotificationNames::toggleDiffView, this, [this](const Notification &) { setShowDiffView(!m_showDiffView); });
    center.subscribe(NotificationNames::cloneRepository, this, [this](const Notification &) { setShowingCloneDialog(true); });
    center.subscribe(QStringLiteral("showTerminal"), this, [this](const Notification &) { setShowTerminal(true); });
    // About, Help and Settings address one window: the one that had focus when the menu was used.
    const auto forThisWindow = [this](const Notification &n) {
        return n.userInfo.value(NotificationNames::windowIDKey).value<QUuid>() == m_windowID;
    };
    center.subscribe(NotificationNames::showSettings, this, [this, forThisWindow](const Notification &n) {
        if (forThisWindow(n))
            m_windowState->setShowingSettings(true);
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

void MainWindowViewModel::repositoryChanged()
{
    if (m_repository->showModifiedOnly() != m_lastShowModifiedOnly) {
        m_lastShowModifiedOnly = m_repository->showModifiedOnly();
        updateModifiedFilesList();
    }
    Q_EMIT changed();
}

// --- state -------------------------------------------------------------------------------------

std::optional<QString> MainWindowViewModel::repositoryPath() const
{
    if (!m_repository->hasRepository())
        return std::nullopt;
    return m_repository->repositoryPath();
}

bool MainWindowViewModel::documentFollows(const std::optional<QString> &file, bool showDiffView)
{
    const DetailContentKind kind = DetailContent::kindFor(file, showDiffView);
    const bool edited = kind == DetailContentKind::code || kind == DetailContentKind::markdown;
    if (m_document->switchTo(edited ? *file : QString(), Prompter::shared()))
        return true;
    // The user kept editing: the views move back to what is still selected.
    Q_EMIT changed();
    return false;
}

bool MainWindowViewModel::prepareToClose()
{
    return m_document->finishEditing(Prompter::shared());
}

void MainWindowViewModel::setSelectedFile(const std::optional<QString> &file)
{
    if (m_selectedFile == file)
        return;
    if (!documentFollows(file, m_showDiffView))
        return;
    m_selectedFile = file;
    m_navigation.selectionChanged(file);
    Q_EMIT changed();
}

void MainWindowViewModel::setShowDiffView(bool show)
{
    if (m_showDiffView == show)
        return;
    if (!documentFollows(m_selectedFile, show))
        return;
    m_showDiffView = show;
    updateModifiedFilesList();
    Q_EMIT changed();
}

void MainWindowViewModel::setShowBreadcrumb(bool on)
{
    if (assignIfChanged(m_showBreadcrumb, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowTerminal(bool on)
{
    if (assignIfChanged(m_showTerminal, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowFileChangeSummary(bool on)
{
    if (assignIfChanged(m_showFileChangeSummary, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowingCommitDialog(bool on)
{
    if (assignIfChanged(m_showingCommitDialog, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowingCloneDialog(bool on)
{
    if (assignIfChanged(m_showingCloneDialog, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowingSpecLibraryDialog(bool on)
{
    if (assignIfChanged(m_showingSpecLibraryDialog, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setShowingCreateRepositoryDialog(bool on)
{
    if (assignIfChanged(m_showingCreateRepositoryDialog, on))
        Q_EMIT changed();
}

void MainWindowViewModel::setCommitMessage(const QString &message)
{
    if (m_commitMessage == message)
        return;
    m_commitMessage = message;
    Q_EMIT changed();
}

QString MainWindowViewModel::selectedGPTProvider() const
{
    return Preferences::shared().stringValue(kProviderKey, QStringLiteral("claude-code"));
}

void MainWindowViewModel::setSelectedGPTProvider(const QString &provider)
{
    Preferences::shared().setValue(kProviderKey, provider);
}

bool MainWindowViewModel::useVurorOdodo() const { return Preferences::shared().boolValue(kOptimisationKey, false); }

void MainWindowViewModel::toggleVurorOdodo() { Preferences::shared().setValue(kOptimisationKey, !useVurorOdodo()); }

bool MainWindowViewModel::hasGPTConfiguration() const
{
    return ToolbarPresenter::hasGPTConfiguration(selectedGPTProvider(),
                                                 [this](const QString &account) { return m_keyPresence.value(account); });
}

void MainWindowViewModel::refreshKeyPresence()
{
    const QString account = ToolbarPresenter::keyAccountFor(selectedGPTProvider());
    if (account.isEmpty() || !m_keyLookup)
        return;
    const quint64 generation = ++m_keyGeneration;
    auto *watcher = new QFutureWatcher<QHash<QString, bool>>(this);
    connect(watcher, &QFutureWatcher<QHash<QString, bool>>::finished, this, [this, watcher, generation] {
        applyKeyPresence(watcher->result(), generation);
        watcher->deleteLater();
    });
    // The key store may block (a locked keyring): read it on a worker, never while drawing.
    watcher->setFuture(QtConcurrent::run([lookup = m_keyLookup, account] {
        QHash<QString, bool> presence;
        presence.insert(account, lookup(account));
        return presence;
    }));
}

void MainWindowViewModel::applyKeyPresence(const QHash<QString, bool> &presence, quint64 generation)
{
    if (generation != m_keyGeneration)
        return;   // a newer read is on its way
    for (auto it = presence.begin(); it != presence.end(); ++it)
        m_keyPresence.insert(it.key(), it.value());
    Q_EMIT changed();
}

QString MainWindowViewModel::errorMessage() const { return m_repository->errorMessage(); }

void MainWindowViewModel::dismissError() { m_repository->setErrorMessage(QString()); }

ToolbarPresenter::State MainWindowViewModel::toolbarState() const
{
    ToolbarPresenter::Input in;
    in.hasRepository = repositoryPath().has_value();
    in.zeltoMode = m_appState.operationMode() == OperationMode::zelto;
    in.provider = selectedGPTProvider();
    in.providerConfigured = hasGPTConfiguration();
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
    in.isPushing = m_isPushing;
    in.isUpdating = m_isUpdating;
    in.modifiedFiles = getModifiedFiles();
    in.selectedFile = m_selectedFile;
    return SidebarPresenter::present(in);
}

StatusBarPresenter::State MainWindowViewModel::statusBarState() const
{
    const QString user = m_repository->gitUserName();
    return StatusBarPresenter::present(m_selectedFile, user.isEmpty() ? std::nullopt : std::optional<QString>(user),
                                       QCoreApplication::applicationVersion(), QString());
}

// --- repository actions ------------------------------------------------------------------------

void MainWindowViewModel::openRepository()
{
    const std::optional<QString> folder = Prompter::shared().chooseFolder(QStringLiteral("Select a Git repository"));
    if (!folder || folder->isEmpty())
        return;
    Logger::shared().log(QStringLiteral("Opening repository at ") + *folder, LogLevel::info, LogCategory::fileOperations);
    Logger::shared().log(QStringLiteral("Current mode: ") +
                             (m_appState.operationMode() == OperationMode::zelto ? QStringLiteral("zelto") : QStringLiteral("code")),
                         LogLevel::info, LogCategory::ui);
    if (repositoryPath() && !closeRepository())
        return;
    Logger::shared().log(QStringLiteral("Posting repository selected notification"), LogLevel::info, LogCategory::general);
    NotificationCenter::shared().post(NotificationNames::repositorySelected, *folder);
}

bool MainWindowViewModel::closeRepository()
{
    if (!documentFollows(std::nullopt, false))
        return false;
    m_repository->closeRepository();
    m_selectedFile.reset();
    m_showDiffView = false;
    m_navigation.reset();
    Q_EMIT changed();
    NotificationCenter::shared().post(NotificationNames::repositoryClosed, {},
                                      {{NotificationNames::windowIDKey, QVariant::fromValue(m_windowID)}});
    return true;
}

void MainWindowViewModel::showCreateBranchDialog()
{
    const std::optional<QString> name = Prompter::shared().textInput(
        QStringLiteral("Create New Branch"), QStringLiteral("Enter a name for the new branch:"), QString(),
        QStringLiteral("Create"));
    if (!name)
        return;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return;
    m_repository->createBranch(trimmed);
}

// --- navigation --------------------------------------------------------------------------------

QStringList MainWindowViewModel::getModifiedFiles() const
{
    return ModifiedFileNavigator::collectModifiedFiles(m_repository->filteredFileTree());
}

void MainWindowViewModel::updateModifiedFilesList()
{
    m_navigation.rebuild(getModifiedFiles(), m_selectedFile);
    Q_EMIT changed();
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
    if (const std::optional<QString> file = ModifiedFileNavigator::previousOf(getModifiedFiles(), m_selectedFile)) {
        setSelectedFile(file);
        setShowDiffView(true);
    }
}

void MainWindowViewModel::navigateToNextModifiedFile()
{
    if (const std::optional<QString> file = ModifiedFileNavigator::nextOf(getModifiedFiles(), m_selectedFile)) {
        setSelectedFile(file);
        setShowDiffView(true);
    }
}

// --- commit, push, fetch -----------------------------------------------------------------------

void MainWindowViewModel::beginCommit()
{
    setCommitMessage(QString());
    setShowingCommitDialog(true);
}

void MainWindowViewModel::performCommit(const QStringList &files)
{
    const std::optional<QString> path = repositoryPath();
    if (!path)
        return;
    NetworkActivityTracker &tracker = NetworkActivityTracker::shared();
    const QUuid activity = tracker.startOperation(QStringLiteral("Committing changes"), NetworkActivityTracker::OperationType::github);
    m_isCommitting = true;
    Q_EMIT changed();
    GitOperations::commit(*path, files, m_commitMessage, this, [this, activity](const GitOperationResult &result) {
        m_isCommitting = false;
        NetworkActivityTracker &tracker = NetworkActivityTracker::shared();
        if (result.ok) {
            tracker.endOperation(activity, true, QStringLiteral("Commit successful"));
            m_repository->refresh();
            m_showingCommitDialog = false;
            m_commitMessage.clear();
            Q_EMIT changed();
            Q_EMIT commitFinished(true);
            return;
        }
        tracker.endOperation(activity);
        Q_EMIT changed();
        Q_EMIT commitFinished(false);
        Prompter::shared().alert(QStringLiteral("Commit Failed"), result.errorText, {QStringLiteral("OK")},
                                 Prompter::Style::Critical);
    });
}

void MainWindowViewModel::pushChanges()
{
    const std::optional<QString> path = repositoryPath();
    if (!path || m_isPushing)
        return;
    m_isPushing = true;
    const QUuid activity =
        NetworkActivityTracker::shared().startOperation(QStringLiteral("Pushing to remote"), NetworkActivityTracker::OperationType::github);
    Q_EMIT changed();
    GitOperations::push(*path, this, [this, activity](const GitOperationResult &result) {
        m_isPushing = false;
        NetworkActivityTracker &tracker = NetworkActivityTracker::shared();
        if (result.ok)
            tracker.endOperation(activity, true, QStringLiteral("Push successful"));
        else
            tracker.endOperation(activity);
        Q_EMIT changed();
        if (!result.ok)
            Prompter::shared().alert(QStringLiteral("Push Failed"), result.errorText, {QStringLiteral("OK")},
                                     Prompter::Style::Critical);
    });
}

void MainWindowViewModel::performGitUpdate()
{
    const std::optional<QString> path = repositoryPath();
    if (!path || m_isUpdating)
        return;
    m_isUpdating = true;
    const QUuid activity =
        NetworkActivityTracker::shared().startOperation(QStringLiteral("Updating from remote"), NetworkActivityTracker::OperationType::github);
    Q_EMIT changed();
    GitOperations::fetch(*path, this, [this, activity](const GitOperationResult &result) {
        m_isUpdating = false;
        NetworkActivityTracker &tracker = NetworkActivityTracker::shared();
        if (result.ok) {
            tracker.endOperation(activity, true, QStringLiteral("Update successful"));
            m_repository->refresh();
        } else {
            tracker.endOperation(activity, false, QStringLiteral("Update failed"));
        }
        Q_EMIT changed();
        if (!result.ok)
            Prompter::shared().alert(QStringLiteral("Update Failed"), result.errorText, {QStringLiteral("OK")},
                                     Prompter::Style::Critical);
    });
}

// --- specs and bug reports ---------------------------------------------------------------------

void MainWindowViewModel::createSpecFromTemplate(const QString &name, const QString &focus, const QString &templateId,
                                                 bool isAIEnhanced)
{
    const std::optional<QString> root = repositoryPath();
    if (!root)
        return;
    auto *watcher = new QFutureWatcher<SpecOutcome>(this);
    connect(watcher, &QFutureWatcher<SpecOutcome>::finished, this, [this, watcher] {
        const SpecOutcome outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.specPath.isEmpty()) {
            Prompter::shared().alert(QStringLiteral("Create Spec Failed"),
                                     QStringLiteral("Could not create spec: ") + outcome.error, {QStringLiteral("OK")},
                                     Prompter::Style::Critical);
            return;
        }
        m_repository->refresh();
        const QString spec = outcome.specPath;
        clock().schedule(kSpecSelectionDelayMs, this, [this, spec] {
            setSelectedFile(spec);
            m_repository->ensureSpecsFolderExpanded();
        });
    });
    watcher->setFuture(QtConcurrent::run([=] {
        SpecOutcome outcome;
        outcome.specPath = SpecTemplateManager::shared().createSpecFileWithTemplate(name, focus, templateId, *root,
                                                                                    isAIEnhanced, &outcome.error);
        if (outcome.specPath.isEmpty())
            return outcome;
        QString plan = outcome.specPath;
        const qsizetype slash = plan.lastIndexOf(QLatin1Char('/'));
        plan.replace(slash + 1, plan.size() - slash - 1, plan.mid(slash + 1).replace(QStringLiteral("user-spec"), QStringLiteral("claude-plan")));
        QStringList toStage{outcome.specPath};
        if (QFileInfo::exists(plan))
            toStage.append(plan);
        // A failed add leaves the files unstaged but written; the spec still opens.
        const GitOperationResult added = GitOperations::addNow(*root, toStage);
        if (!added.ok)
            Logger::shared().log(QStringLiteral("Could not stage the new spec: ") + added.errorText, LogLevel::warning,
                                 LogCategory::git);
        return outcome;
    }));
}

void MainWindowViewModel::startZeltoReportCapture()
{
    if (!m_dictation->isAvailable()) {
        Prompter::shared().alert(QStringLiteral("Dictation Not Available"), m_dictation->unavailableReason(),
                                 {QStringLiteral("OK")}, Prompter::Style::Informational);
        return;
    }
    m_dictation->startDictation();
    clock().schedule(kDictationCheckMs, this, [this] { monitorDictationCompletion(); });
}

void MainWindowViewModel::monitorDictationCompletion()
{
    if (!m_dictation->isDictating() && !m_dictation->dictationText().isEmpty()) {
        createBugSpecFromDictation(m_dictation->dictationText());
        m_dictation->setDictationText(QString());
        return;
    }
    if (m_dictation->isDictating())
        clock().schedule(kDictationCheckMs, this, [this] { monitorDictationCompletion(); });
}

void MainWindowViewModel::createBugSpecFromDictation(const QString &text)
{
    const std::optional<QString> root = repositoryPath();
    if (!root)
        return;
    QString error;
    const std::optional<QString> folder = SpecsFolder::forRepository(*root, &error);
    if (!folder) {
        Prompter::shared().alert(QStringLiteral("Failed to Create Bug Report"), error, {QStringLiteral("OK")},
                                 Prompter::Style::Critical);
        return;
    }
    const BugReportWriter::Result result = BugReportWriter::write(*folder, text, clock().now());
    if (!result.ok) {
        Prompter::shared().alert(QStringLiteral("Failed to Create Bug Report"), result.error, {QStringLiteral("OK")},
                                 Prompter::Style::Critical);
        return;
    }
    m_repository->refresh();
    const QString path = result.path;
    clock().schedule(kReportSelectionDelayMs, this, [this, path] { setSelectedFile(path); });
    Prompter::shared().alert(QStringLiteral("Bug Report Created"),
                             QStringLiteral("Bug report '%1' has been created successfully.").arg(result.fileName),
                             {QStringLiteral("OK")}, Prompter::Style::Informational);
}
