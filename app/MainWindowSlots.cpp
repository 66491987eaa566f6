/*
 * Builds the widgets that fill the main window's areas and the sheets it opens, and wires them to
 * the window's view model. A user's action leaves a widget as a signal and goes into the view
 * model; the model's change signals bring new state back through small sync functions, most of
 * which are also called once by hand, since a signal reports only later changes. Helper models are
 * made children of the widget that uses them. The lambdas hold references to the services and the
 * view model, so both must outlive the widgets.
 */
#include "MainWindowSlots.h"
#include "Git/Repository.h"
#include "Services/AppLaunch.h"

#include "Services/AnthropicClient.h"
#include "Services/ApiKeyConnectionTest.h"
#include "ViewModels/Settings/ClaudeSettingsModel.h"
#include "Services/Logger.h"
#include "Services/TokenUsageTracker.h"
#include "WindowManagement/AppState.h"
#include "ViewModels/ZeltoMode/TopicBoardModel.h"
#include "Views/ZeltoMode/TopicBoardView.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/NotificationCenter.h"
#include "WindowManagement/NotificationNames.h"
#include "Services/AppServices.h"
#include "Services/TipOfTheDayManager.h"
#include "Services/Prompter.h"
#include "ViewModels/Tree/ChangeSummaryLayout.h"
#include "ViewModels/Tree/FileRowActions.h"
#include "ViewModels/Tree/FileTreeSettings.h"
#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RecentRepositories.h"
#include "ViewModels/MainWindow/ToolbarPresenter.h"
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include "Pipeline/CommitSelection.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "DetailPane.h"
#include "Views/Detail/DetailView.h"
#include "Views/Help/AboutWindow.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Help/TipOfTheDaySheet.h"
#include "Views/Log/LogViewerView.h"
#include "Views/Settings/SettingsSheet.h"
#include "Views/Settings/GitHubSettingsTab.h"
#include "ViewModels/Settings/GitHubSettingsModel.h"
#include "GitHubSheets.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Views/ZeltoDrive/ZeltoDriveSettingsSheet.h"
#include "Views/Activity/NetworkActivityView.h"
#include "Views/Common/Announcer.h"
#include "Pipeline/RepositoryBranches.h"
#include "Views/Tree/BreadcrumbBar.h"
#include "Views/Tree/FileChangeSummaryView.h"
#include "Views/Tree/FileTreeView.h"
#include "Pipeline/RepositoryLoader.h"

#include <QApplication>
#include "Views/Tree/RepositoryDropdown.h"
#include "Views/Specs/SpecLibraryDialog.h"

#include <GitHub/GitHubService.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The row actions of the tree and of the change sections act on the window's repository and
// report to the process's activity tracker.
FileRowActions *makeRowActions(const AppServices &services, MainWindowViewModel &model, QObject *parent)
{
    // The hooks keep this plain pointer, so the window's model must outlive the returned object,
    // which belongs to `parent`.
    RepositoryViewModel *repo = &model.repositoryViewModel();
    FileRowActions::Hooks hooks;
    // Hands out a copy of the Repository object, so an action under way keeps the one it started
    // with even when the window opens another folder. The shared pointer keeps the source alive
    // while it is copied; nullopt means that no repository is open.
    hooks.repository = [repo]() -> std::optional<Repository> {
        if (const std::shared_ptr<const Repository> open = repo->repository())
            return *open;
        return std::nullopt;
    };
    hooks.refresh = [repo] { repo->refresh(); };
    hooks.setErrorMessage = [repo](const QString &text) { repo->setErrorMessage(text); };
    hooks.revealPlanForSpec = [repo](const QString &spec) { repo->revealPlanForSpec(spec); };
    // The plan opens in this window, also when its folder is one the tree does not list.
    hooks.selectFileInTree = [&model](const QString &plan) { model.setSelectedFile(plan); };
    hooks.selectedFile = [&model] { return model.selectedFile(); };
    NetworkActivityTracker &tracker = services.activity;
    // The row actions have an activity type of their own, which keeps them apart from the
    // tracker's; it is translated here. Whatever is not `github` counts as `general`, so a type
    // added later lands there until it gets its own branch.
    hooks.startOperation = [&tracker](const QString &description, FileRowActions::ActivityType type) {
        return tracker.startOperation(
            description, type == FileRowActions::ActivityType::github ? NetworkActivityTracker::OperationType::github
                                                                      : NetworkActivityTracker::OperationType::general);
    };
    // The hook always carries a string, while the tracker takes an optional one: an empty message
    // becomes nullopt, so it is passed as "no message" and not as a blank one.
    hooks.endOperation = [&tracker](const QUuid &id, bool success, const QString &message) {
        tracker.endOperation(id, success, message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    };
    return new FileRowActions(std::move(hooks), services, parent);
}

// A small dialog with centred text and a Close button, for a sheet that has no screen to show. A
// default QSize is invalid (-1 by -1), so without a size the resize is skipped and the layout
// decides.
QDialog *standInSheet(const QString &title, const QString &text, QWidget *parent, QSize size = {})
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    // Keeps Qt from guessing at rich text: markup in `text` would appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("sheetText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role in a button box, so its click arrives as `rejected`, not as
    // `accepted`.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (size.isValid())
        dialog->resize(size);
    return dialog;
}

// Gathers what the spec dialog needs: dictation is the window's own, the other services are the
// application's. The repository path is read once, at this moment, and is empty when no repository
// is open. The dialog does not create the spec itself; its choice goes back through the callback
// to the window's model.
QDialog *specLibrarySheet(const AppServices &app, MainWindowViewModel &model, QWidget *parent)
{
    SpecDialogServices services;
    services.client = &app.anthropic();
    services.preferences = &app.preferences;
    services.clock = &app.clock;
    services.tracker = &app.activity;
    services.dictation = &model.dictation();
    services.logger = &app.logger;
    services.prompter = &app.prompter;
    // The key the expansion is sent with, so the toggle is never on for a key that is not used.
    services.keyState = &app.keyState;
    services.ownWrites = &app.ownWrites;
    return new SpecLibraryDialog(std::move(services), model.repositoryPath().value_or(QString()),
                                 [&model](const QString &name, const QString &focus, const QString &key, bool enhanced) {
                                     model.createSpecFromTemplate(name, focus, key, enhanced);
                                 },
                                 parent);
}

// The ZeltoDrive settings of the window's application: its secret store and, when there is
// one, its GitHub account.
ZeltoDriveSettingsModel::Dependencies zeltoDriveDependencies(const AppServices &services, MainWindowViewModel &model)
{
    // `services.gitHub()` is a call, not a field: the account service is asked for at the moment
    // these dependencies are put together, and the result may be null.
    return {.preferences = services.preferences,
            .keychain = services.keychain,
            .logger = services.logger,
            .gitHub = services.gitHub(),
            .appState = &model.appState(),
            .homeFolder = QDir::homePath()};
}

// The settings model is built in its `sheet` mode here, and the sheet owns it from then on. Used
// both by `createSheet` and by the topic board, which is why the parent is left to the caller.
QDialog *zeltoDriveSheet(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    auto *settings = new ZeltoDriveSettingsModel(zeltoDriveDependencies(services, model), ZeltoDriveSettingsModel::Mode::sheet);
    auto *sheet = new ZeltoDriveSettingsSheet(*settings, services.prompter, parent);
    settings->setParent(sheet);
    // The GitHub sign-in sheet shows the device code and waits for it; this sheet follows the account.
    QObject::connect(sheet, &ZeltoDriveSettingsSheet::signInRequested, sheet, [&services, sheet] {
        // Asked for again at each click instead of being captured, so the answer is the current
        // one. With no service there is nothing to sign in to, and the request is dropped.
        GitHubService *gitHub = services.gitHub();
        if (!gitHub)
            return;
        // Only the first four fields are given; the remaining ones keep their defaults, which is
        // enough because `signInSheet` reads just the keychain and the preferences.
        const GitHubSheets::Services sheetServices{gitHub, services.keychain, services.preferences,
                                                   services.prompter};
        QDialog *signIn = GitHubSheets::signInSheet(*gitHub, sheetServices, sheet);
        // The settings sheet is the parent and may stay open through several sign-ins; each closed
        // one goes at once instead of waiting for it.
        signIn->setAttribute(Qt::WA_DeleteOnClose);
        signIn->open();
    });
    return sheet;
}

// Holds the place of the tab in the sheet and builds it when it is first looked at: the account
// service reads the stored sign-in from the keyring, which opening the settings on another tab
// should not do.
class DeferredGitHubTab : public QWidget {
public:
    // Stores what the tab will need and makes only an empty layout. `gitHub` is kept as a function
    // and not called here, so constructing the holder does not ask for the account service.
    DeferredGitHubTab(const ClaudeSettingsModel::Dependencies &window, Prompter &prompter,
                      std::function<GitHubService *()> gitHub, std::shared_ptr<const GitRunner> gitRunner,
                      QWidget *parent)
        : QWidget(parent), m_window(window), m_prompter(prompter), m_gitHub(std::move(gitHub)),
          m_gitRunner(std::move(gitRunner))
    {
        setObjectName(QStringLiteral("gitHubTabHolder"));
        auto *layout = new QVBoxLayout(this);
        // The holder adds no margins, so the tab sits in the sheet as if it had been placed there
        // directly.
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // A show event comes each time the tab is turned to, so the flag limits the building to
        // the first one. It is set before `build()`, so that a show event arriving during the
        // build cannot start a second tab.
        if (!m_built) {
            m_built = true;
            QWidget *tab = build();
            layout()->addWidget(tab);
            // Qt shows a widget's existing children before it sends the show event, so a child
            // added now needs its own call to appear in the same pass.
            tab->show();
        }
        QWidget::showEvent(event);
    }

private:
    // Makes the real tab with its model and, when there is a service, connects its sign-in button.
    // Called once, from `showEvent`.
    QWidget *build()
    {
        // Calling an empty std::function would throw, so it is tested first. An empty function and
        // one that returns null end alike: the model gets a null service and an empty web root.
        GitHubService *gitHub = m_gitHub ? m_gitHub() : nullptr;
        auto *model = new GitHubSettingsModel({.prefs = m_window.prefs,
                                               .logger = m_window.logger,
                                               .keychain = m_window.keychain,
                                               .prompter = m_prompter,
                                               .window = m_window.window,
                                               .gitHub = gitHub,
                                               .gitHubWebRoot = gitHub ? gitHub->webRoot() : QUrl(),
                                               .homeFolder = QDir::homePath(),
                                               .gitRunner = m_gitRunner});
        auto *tab = new GitHubSettingsTab(*model, this);
        model->setParent(tab);
        // The connection below dereferences the service, so it is made only when there is one.
        if (gitHub) {
            // The lambda takes these references and not `this`. They stay good for as long as it
            // can run: the tab is its context and is a child of the holder, so the connection goes
            // no later than the holder does.
            UnifiedKeychainManager &keychain = m_window.keychain;
            auto &prefs = m_window.prefs;
            Prompter &prompter = m_prompter;
            connect(tab, &GitHubSettingsTab::signInRequested, tab, [tab, gitHub, &keychain, &prefs, &prompter] {
                QDialog *sheet = GitHubSheets::signInSheet(*gitHub, {gitHub, keychain, prefs, prompter}, tab);
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            });
        }
        return tab;
    }

    // A copy, because `createSheet` passes a temporary that is gone long before the tab is first
    // looked at.
    ClaudeSettingsModel::Dependencies m_window;
    Prompter &m_prompter;
    std::function<GitHubService *()> m_gitHub;
    std::shared_ptr<const GitRunner> m_gitRunner;
    bool m_built = false;
};

} // namespace

namespace MainWindowSlots {

QWidget *createFileTreeArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    // Made without a parent because the tree takes it by reference in its constructor; the tree
    // becomes its owner right afterwards.
    auto *settings = new FileTreeSettings(services.preferences);
    RepositoryViewModel *repo = &model.repositoryViewModel();
    // The tree's rows come from the repository's own tree model, which every refresh edits.
    auto *view = new FileTreeView(*settings, repo->fileTreeModel(), parent);
    settings->setParent(view);
    view->setObjectName(QStringLiteral("fileTree"));
    // The tree gets its own set of row actions, owned by it. The change summary makes another, and
    // both work on the same repository model.
    view->setActions(makeRowActions(services, model, view));
    // The boxes read and write the model's commit selection, which the sidebar's All and None
    // buttons and the commit dialog share.
    view->setCommitSelection([repo](const QString &path) { return repo->selectedFilesForCommit().contains(path); },
                             [repo](const QString &path, bool on) { repo->setFileSelected(path, on); });
    // The boxes are not told of single changes: they ask the selection when they are painted. A
    // change made elsewhere therefore only needs a repaint, and it goes to the viewport, since
    // that is the widget a scroll area paints its content on. `qOverload<>` picks the `update()`
    // without arguments.
    QObject::connect(&repo->commitSelection(), &CommitSelection::changed, view->viewport(),
                     qOverload<>(&QWidget::update));
    // No selection is passed to the tree as an empty path.
    auto showSelection = [&model, view] { view->setSelectedPath(model.selectedFile().value_or(QString())); };
    QObject::connect(&model, &MainWindowViewModel::selectionChanged, view, showSelection);
    // The model is given the whole row and not just its path, so the first argument goes unused.
    QObject::connect(view, &FileTreeView::fileSelected, &model,
                     [&model](const QString &, const FileItem &row) { model.selectRow(row); });
    // An open leaves the keyboard nowhere (the empty state or the folder panel that started it
    // is gone): the tree of what was opened takes it, unless the user already works elsewhere.
    QObject::connect(repo, &RepositoryViewModel::changesArrived, view,
                     [view](const QString &said) { Announcer::announce(view, said); });
    QObject::connect(&repo->loader(), &RepositoryLoader::opened, view, [view] {
        const QWidget *focused = QApplication::focusWidget();
        // Focus counts as stranded when no widget has it, when the one that has it is hidden, or
        // when it lies in another window. In that last case the active-window test below normally
        // stops the tree from taking it. A visible text field in this window is not stranded and
        // keeps the keyboard.
        const bool stranded = !focused || !focused->isVisible() || focused->window() != view->window();
        if (stranded && view->isVisible() && view->window()->isActiveWindow())
            view->setFocus(Qt::OtherFocusReason);
    });
    // A selection made before this area was built sent its signal to nobody, so it is applied once
    // by hand.
    showSelection();
    return view;
}

QWidget *createChangeSummaryArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    auto *placement = new ChangeSummaryLayout(services.preferences);
    // The layout gets a getter and a setter in place of a value, so whether the panel is shown is
    // kept in one place, the window's model. The connection below passes on changes made there,
    // for instance from a menu.
    placement->bindShowFileChangeSummary([&model] { return model.showFileChangeSummary(); },
                                         [&model](bool show) { model.setShowFileChangeSummary(show); });
    QObject::connect(&model, &MainWindowViewModel::panelsChanged, placement,
                     &ChangeSummaryLayout::showFileChangeSummaryChanged);
    auto *view = new FileChangeSummaryView(*placement, parent);
    placement->setParent(view);
    // These actions belong to this panel, so deleting it does not touch those of the tree.
    view->setActions(makeRowActions(services, model, view));
    // The panel itself tells a summary with new files from one it already shows.
    auto sync = [&model, view] {
        // Holding the shared pointer keeps this snapshot alive while its summary is handed over,
        // even if a refresh replaces it meanwhile. `snapshot()` has to return one from the start,
        // since `sync()` is also called during construction.
        const std::shared_ptr<const RepositorySnapshot> shown = model.repositoryViewModel().snapshot();
        // A snapshot without a summary changes nothing: the panel keeps the last one it was given.
        if (shown->summary)
            view->setSummary(*shown->summary);
    };
    // Asks for the changes part alone, the one the summary is read from; `view` is passed as the
    // context of the callback.
    model.repositoryViewModel().whenChanged(RepositorySnapshot::changesPart, view, sync);
    QObject::connect(view, &FileChangeSummaryView::fileSelected, &model,
                     [&model](const QString &path) { model.setSelectedFile(path); });
    // Fills the panel with what is already loaded, instead of leaving it blank until the next
    // change.
    sync();
    return view;
}

QWidget *createDetailArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    // The pane's view model is the window's: it follows the selection, the repository and its
    // refreshes there, and keeps the open diff's view model.
    DetailView *view = DetailPane::create(model.detail(), model.document(), services, parent);
    view->setAppState(&model.appState());
    view->setCloseGuard([&model] { return model.prepareToClose(); });
    // Two small functions copy one setting each from the model to the view. They serve both as the
    // slots below and as the first fill at the end of this function.
    auto showTerminal = [&model, view] { view->setShowTerminal(model.showTerminal()); };
    auto showProvider = [&model, view] { view->setProvider(model.selectedGPTProvider()); };
    QObject::connect(&model, &MainWindowViewModel::panelsChanged, view, showTerminal);
    QObject::connect(&model.aiSettings(), &AIProviderSettings::changed, view, showProvider);
    // Hide and show requests from the pane only set the model's flag. The view itself is changed
    // in `showTerminal`, so it follows a change from elsewhere by the same path.
    QObject::connect(view, &DetailView::hideTerminalRequested, &model, [&model] { model.setShowTerminal(false); });
    QObject::connect(view, &DetailView::openRepositoryRequested, &model, &MainWindowViewModel::openRepository);
    QObject::connect(view, &DetailView::showTerminalRequested, &model, [&model] { model.setShowTerminal(true); });
    QObject::connect(view, &DetailView::refreshRequested, &model.repositoryViewModel(), &RepositoryViewModel::refresh);
    QObject::connect(view, &DetailView::showDiffRequested, &model, [&model] { model.setShowDiffView(true); });
    QObject::connect(view, &DetailView::fileChosen, &model,
                     [&model](const QString &path) { model.setSelectedFile(path); });
    // A spec just made is what the user goes on with; the window's own selection (made first)
    // has put it on screen by now.
    QObject::connect(&model.specs(), &SpecActions::selectRequested, view, &DetailView::focusContent);
    // The toolbar's steps through the changes are there only beside the diff; pressed in an
    // editor, their keys step to the neighbouring change and keep it in the editor.
    QList<QShortcut *> steps;
    // One shortcut is made for each key sequence of each direction: with two sequences for back
    // and two for forward, four shortcuts end up in `steps`. Sharing the toolbar's lists keeps
    // both sets of keys the same.
    for (const bool forward : {false, true}) {
        for (const QKeySequence &keys :
             forward ? ToolbarPresenter::nextShortcuts() : ToolbarPresenter::previousShortcuts()) {
            auto *step = new QShortcut(keys, view);
            // The keys work only while the focus is in the detail pane or one of its children, so
            // pressing them in the tree does not reach these shortcuts.
            step->setContext(Qt::WidgetWithChildrenShortcut);
            // `forward` is captured by value because each pass of the loop has its own, which ends
            // with the pass.
            QObject::connect(step, &QShortcut::activated, &model,
                             [&model, forward] { model.stepThroughModifiedFiles(forward); });
            steps.append(step);
        }
    }
    // Off beside the diff, where the toolbar's own keys are on: one key bound twice does nothing.
    auto followKind = [&model, steps] {
        // Only the code and markdown kinds switch the shortcuts on; every other kind, the diff
        // included, switches them off. Should two enabled shortcuts match one key, Qt emits
        // `activatedAmbiguously` in place of `activated`, and neither would step. The list is
        // captured as a copy of pointers whose objects the view owns.
        const DetailContentKind kind = model.detail().kind();
        for (QShortcut *step : steps)
            step->setEnabled(kind == DetailContentKind::code || kind == DetailContentKind::markdown);
    };
    QObject::connect(&model.detail(), &DetailViewModel::contentChanged, view, followKind);
    // New shortcuts are enabled by default, so the rule has to be applied before the first change
    // of content.
    followKind();
    showTerminal();
    showProvider();
    return view;
}

QWidget *createBreadcrumbBar(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    auto *bar = new BreadcrumbBar(parent);
    // Reads both the file and the repository path each time, whichever of them changed, so the bar
    // never combines a new file with an old root.
    auto sync = [&model, bar] {
        bar->setPath(model.selectedFile().value_or(QString()), model.repositoryPath().value_or(QString()));
    };
    // Either half of what the bar shows can change alone: the file with the selection, the root
    // with the repository. Hence two triggers for one function.
    QObject::connect(&model, &MainWindowViewModel::selectionChanged, bar, sync);
    model.repositoryViewModel().whenChanged(RepositorySnapshot::repositoryPart, bar, sync);
    QObject::connect(bar, &BreadcrumbBar::selectedFileRequested, &model, [&model](const QString &path) {
        // The reverse of the step in `sync`: there nullopt becomes an empty path, here an empty
        // path becomes nullopt. Passing it on as it is would select a file with an empty name
        // instead of clearing the selection.
        model.setSelectedFile(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    QObject::connect(bar, &BreadcrumbBar::visibilityToggled, &model, [&model](bool visible) {
        // Showing sets the flag directly, while hiding goes through a method of its own in the
        // model, so the bool cannot simply be passed along.
        if (visible)
            model.setShowBreadcrumb(true);
        else
            model.hideBreadcrumbBar();
    });
    sync();
    return bar;
}

QWidget *createRepositoryMenu(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    RepositoryViewModel *repo = &model.repositoryViewModel();
    // The dropdown is given this function and not a finished state, so it can ask for the current
    // one when it needs it. The name, the branches and the URL come from a single snapshot and
    // therefore belong to the same moment; only `isOpen` is read from the window's model.
    auto state = [&model, repo] {
        RepositoryMenuModel::State state;
        state.isOpen = model.repositoryPath().has_value();
        const std::shared_ptr<const RepositorySnapshot> shown = repo->snapshot();
        state.repositoryName = shown->name;
        state.currentBranch = shown->currentBranch;
        state.availableBranches = shown->availableBranches;
        state.remoteBranches = shown->remoteBranches;
        // An empty URL leaves the field as it was made, so the menu can tell a repository without
        // one from one whose address is known.
        if (!shown->url.isEmpty())
            state.repositoryURL = shown->url;
        return state;
    };
    // Created before the dropdown because the loading function captures it, then owned by the
    // dropdown, so the captured pointer lasts as long as the widget that holds the function.
    auto *recent = new RecentRepositories(services.preferences);
    auto *dropdown = new RepositoryDropdown(state, [recent] { return recent->load(); }, parent);
    recent->setParent(dropdown);
    dropdown->setObjectName(QStringLiteral("repositoryMenu"));
    // Posted like every other choice of a folder: each window listening for the name opens it.
    QObject::connect(dropdown, &RepositoryDropdown::recentRepositoryChosen, &model, [&services](const QString &folder) {
        services.notifications.post(NotificationNames::repositorySelected, folder);
    });
    // The menu shows both the repository and its branches, so the two parts are joined with `|`
    // and either one refreshes it.
    model.repositoryViewModel().whenChanged(RepositorySnapshot::repositoryPart | RepositorySnapshot::branchesPart,
                                            dropdown, [dropdown] { dropdown->refresh(); });
    // A change in the list of recent folders needs `reloadRecent()` as well; the repository and
    // branch changes above do not touch that list and call `refresh()` alone.
    QObject::connect(recent, &RecentRepositories::changed, dropdown, [dropdown] {
        dropdown->reloadRecent();
        dropdown->refresh();
    });
    // Branch requests go straight to the repository model, while those that open a dialog or
    // another folder go to the window's model.
    QObject::connect(dropdown, &RepositoryDropdown::switchBranchRequested, repo, &RepositoryViewModel::switchToBranch);
    // The branch's name changes on the button only: the switch is said, once.
    QObject::connect(&repo->branches(), &RepositoryBranches::switched, dropdown,
                     [dropdown](const QString &said) { Announcer::announce(dropdown, said); });
    QObject::connect(dropdown, &RepositoryDropdown::trackRemoteBranchRequested, repo,
                     &RepositoryViewModel::trackRemoteBranch);
    QObject::connect(dropdown, &RepositoryDropdown::createBranchRequested, &model,
                     &MainWindowViewModel::showCreateBranchDialog);
    QObject::connect(dropdown, &RepositoryDropdown::openRepositoryRequested, &model,
                     &MainWindowViewModel::openRepository);
    QObject::connect(dropdown, &RepositoryDropdown::createRepositoryRequested, &model,
                     [&model] { model.setShowingCreateRepositoryDialog(true); });
    QObject::connect(dropdown, &RepositoryDropdown::closeRepositoryRequested, &model,
                     &MainWindowViewModel::closeRepository);
    return dropdown;
}

QWidget *createActivityIndicator(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    // This is the tracker that `makeRowActions` reports to, so operations started from a file's
    // row are recorded in the same place the indicator reads.
    return new NetworkActivityView(services.activity, parent);
}

QWidget *createZeltoModeView(const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    // Takes the repository model by reference, so the board works on the repository of this
    // window.
    auto *topics = new TopicBoardModel(model.repositoryViewModel());
    auto *board = new TopicBoardView(*topics, services.prompter, parent);
    // The model lives as long as the board that shows it.
    topics->setParent(board);
    // Both act on this window alone: the sheet is the board's own, the folder loads here only.
    QObject::connect(board, &TopicBoardView::zeltoDriveRequested, board, [&services, &model, board] {
        // The sheet does not block this function, so the request can come again while one is open.
        // Looking for a direct child with this name finds the open sheet, and the second request
        // is ignored.
        if (board->findChild<QDialog *>(QStringLiteral("boardZeltoDriveSheet"), Qt::FindDirectChildrenOnly))
            return;
        QDialog *sheet = zeltoDriveSheet(services, model, board);
        // Must be the same name as the one searched for above, or a second sheet would open over
        // the first.
        sheet->setObjectName(QStringLiteral("boardZeltoDriveSheet"));
        // Needed for more than tidiness: a sheet that was closed but not deleted would still be
        // found by the search above, and the button would do nothing from then on.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    QObject::connect(board, &TopicBoardView::openProjectRequested, &model, [&model] { model.openProjectHere(); });
    return board;
}

// Returns the holder and not the tab itself, so `gitHub` is first called when the holder is shown.
// Both it and the runner are moved in and kept until then.
QWidget *createGitHubSettingsTab(const ClaudeSettingsModel::Dependencies &window, Prompter &prompter,
                                 std::function<GitHubService *()> gitHub, std::shared_ptr<const GitRunner> gitRunner,
                                 QWidget *parent)
{
    return new DeferredGitHubTab(window, prompter, std::move(gitHub), std::move(gitRunner), parent);
}

// Builds the asked-for sheet and returns it without showing it. Showing it, and deleting it before
// `parent` goes, are left to the caller.
QDialog *createSheet(Sheet sheet, const AppServices &services, MainWindowViewModel &model, QWidget *parent)
{
    // The one sheet still without its own screen (tips, when no tip manager exists) says so plainly.
    switch (sheet) {
    case Sheet::settings:
    {
        auto *settings = new SettingsViewModel(services.preferences, services.logger, &services.notifications);
        // From here to the end of the block `sheet` is the widget and hides the parameter of the
        // same name, which the switch has already read.
        auto *sheet = new SettingsSheet(
            *settings, services.prompter,
            SettingsSheet::WindowTabs{ClaudeSettingsModel::Dependencies{services.preferences, services.logger,
                                                                        services.keychain, services.anthropic(),
                                                                        services.tokenUsage, services.activity,
                                                                        model.windowState()},
                                      [&services, &model, &prompter = services.prompter](QWidget *parent) {
                                          // Runs when the sheet asks for the tab, after this
                                          // function may have returned, so the dependencies are
                                          // put together anew from `services` instead of being
                                          // captured. `parent` here is the lambda's own argument.
                                          // `services.gitHub` is passed as a function, without the
                                          // call, which leaves the asking to the holder.
                                          return createGitHubSettingsTab(
                                              ClaudeSettingsModel::Dependencies{services.preferences, services.logger,
                                                                                services.keychain, services.anthropic(),
                                                                                services.tokenUsage, services.activity,
                                                                                model.windowState()},
                                              prompter, services.gitHub, services.gitRunner, parent);
                                      }},
            CliToolsModel::Dependencies{services.keychain, services.logger, services.clock,
                                        [] { return qEnvironmentVariable("PATH"); },
                                        [&services](QObject *owner) {
                                            // Each call makes a new test object under the `owner`
                                            // it is given, so nothing here has to keep or delete
                                            // it.
                                            return new ApiKeyConnectionTest(services.preferences, services.tokenUsage,
                                                                            services.activity, services.logger,
                                                                            services.clock, std::nullopt, owner);
                                        },
                                        &services.keyState},
            parent, zeltoDriveDependencies(services, model));
        // The sheet took the model by reference, so it also takes it over: the two are deleted
        // together.
        settings->setParent(sheet);
        QObject::connect(sheet, &SettingsSheet::logViewerRequested, sheet,
                         [&logger = services.logger, &prompter = services.prompter,
                          &ownWrites = services.ownWrites] {
                             // The viewer gets only application services and neither the sheet nor
                             // the window's model, so it does not depend on the settings staying
                             // open.
                             LogViewerView::openWindow(logger, prompter, &ownWrites);
                         });
        return sheet;
    }
    case Sheet::about:
        return new AboutWindow(QCoreApplication::applicationVersion(), AppLaunch::buildNumber(), services.prompter,
                               parent);
    case Sheet::help:
        return new HelpWindow(parent);
    case Sheet::tipOfTheDay:
        if (TipOfTheDayManager *tips = model.tipOfTheDay())
            return new TipOfTheDaySheet(*tips, parent);
        return standInSheet(QStringLiteral("Tip of the Day"), QStringLiteral("Tips of the day are not available here."),
                            parent);
    case Sheet::zeltoDriveSettings:
        return zeltoDriveSheet(services, model, parent);
    case Sheet::specLibrary:
        return specLibrarySheet(services, model, parent);
    }
    // Every case above returns, so this is reached only by a value without a case. With no
    // `default`, a compiler can warn when a new Sheet value is not handled; callers have to be
    // ready for null.
    return nullptr;
}

} // namespace MainWindowSlots
