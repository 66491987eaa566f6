/*
 * Builds one main window around its view model and keeps the widgets in step with it. The
 * constructor lays out two pages under a shared error strip and registers one binding per sheet.
 * After that, signals from the model, the window state and the application state lead to sync() or
 * syncSheets(), which re-read the current values. Raising a sheet's flag opens its dialog, and the
 * dialog's finished signal lowers the flag again. The bindings must be registered before the first
 * syncSheets(), and the dialogs must go before the model.
 */
#include "ContentView.h"
#include <Views/Common/Dividers.h>
#include <Views/Common/AccessibleFocus.h>
#include <Views/Common/FocusKeeping.h>
#include <Views/Common/ScreenFit.h>

#include <WindowManagement/AppState.h>
#include <Services/AnthropicCommitMessageGenerator.h>
#include <Services/AppServices.h>
#include <WindowManagement/WindowState.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <Views/MainWindow/CommitDialog.h>
#include <Views/MainWindow/ErrorBanner.h>
#include <Views/MainWindow/MainToolbar.h>
#include "MainWindowSlots.h"
#include <Views/MainWindow/SidebarView.h>
#include <Views/MainWindow/StatusBarView.h>
#include <GitHubSheets.h>
#include <Services/Preferences.h>

#include <Platform/Allocator.h>
#include <Platform/Background.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

ContentView::ContentView(AppState &appState, const AppServices &services, TipOfTheDayManager *tips, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_model(std::make_unique<MainWindowViewModel>(appState, services))
    , m_defaultGenerator(std::make_unique<AnthropicCommitMessageGenerator>(services.anthropic()))
{
    m_model->setTipOfTheDay(tips);
    m_generator = m_defaultGenerator.get();
    setObjectName(QStringLiteral("contentView"));
    setWindowTitle(QStringLiteral("ZeltoWorks"));
    setMinimumSize(800, 600);
    resize(1280, 800);
    // The menus tag their posts with the focused window's identifier.
    setProperty("windowID", m_model->windowID());
    // Every sheet and question this window raises gives the keyboard back when it closes, and
    // fits the screen it opens on.
    returnFocusAfterDialogs();
    reportOneFocusedObject();
    fitDialogsToTheirScreen();
    // A close that stopped a commit waits for git to end, then closes.
    connect(m_model.get(), &MainWindowViewModel::closeAfterCommit, this, &QWidget::close, Qt::QueuedConnection);

    addToolBar(Qt::TopToolBarArea,
               new MainToolbar(
                   *m_model,
                   [this](QWidget *parent) { return MainWindowSlots::createRepositoryMenu(m_services, *m_model, parent); },
                   this));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    auto *split = new QSplitter(Qt::Horizontal, m_pages);
    split->setObjectName(QStringLiteral("mainSplit"));
    split->setChildrenCollapsible(false);
    auto *sidebar = new SidebarView(
        *m_model,
        [this](QWidget *parent) { return MainWindowSlots::createChangeSummaryArea(m_services, *m_model, parent); },
        [this](QWidget *parent) { return MainWindowSlots::createFileTreeArea(m_services, *m_model, parent); }, split);
    split->addWidget(sidebar);

    auto *detail = new QWidget(split);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    // The bar and its divider share one container, so sync() hides both with a single call and
    // leaves no stray line.
    m_breadcrumb = new QWidget(detail);
    auto *crumbLayout = new QVBoxLayout(m_breadcrumb);
    crumbLayout->setContentsMargins(0, 0, 0, 0);
    crumbLayout->setSpacing(0);
    crumbLayout->addWidget(MainWindowSlots::createBreadcrumbBar(services, *m_model, m_breadcrumb));
    crumbLayout->addWidget(horizontalDivider(m_breadcrumb));
    detailLayout->addWidget(m_breadcrumb);
    detailLayout->addWidget(MainWindowSlots::createDetailArea(services, *m_model, detail), 1);
    detailLayout->addWidget(horizontalDivider(detail));
    detailLayout->addWidget(
        new StatusBarView(
            *m_model,
            [this](QWidget *parent) { return MainWindowSlots::createActivityIndicator(m_services, *m_model, parent); },
            detail));
    split->addWidget(detail);
    // Index 1 is the detail column, which is favoured when the window grows. The starting widths
    // below add up to the initial window width: 320 + 960 = 1280.
    split->setStretchFactor(1, 1);
    split->setSizes({320, 960});
    m_codePage = split;
    m_zeltoPage = MainWindowSlots::createZeltoModeView(services, *m_model, m_pages);
    m_pages->addWidget(m_codePage);
    m_pages->addWidget(m_zeltoPage);
    // The error strip spans the window, above both layouts: a failure shows in either mode.
    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    m_errorBanner = new ErrorBanner(central);
    connect(m_errorBanner, &ErrorBanner::dismissRequested, m_model.get(), &MainWindowViewModel::dismissError);
    centralLayout->addWidget(m_errorBanner);
    m_pages->setParent(central);
    centralLayout->addWidget(m_pages, 1);
    setCentralWidget(central);

    // The lambdas below capture these references. They name objects that m_model keeps alive, so
    // they stay valid after the constructor has returned.
    MainWindowViewModel &model = *m_model;
    WindowState &window = model.windowState();
    using MainWindowSlots::Sheet;
    // Calling slotSheet() creates no dialog yet: it returns a maker that syncSheets() runs when
    // the flag goes up, so a sheet that stays closed costs no widget.
    auto slotSheet = [this](Sheet sheet) { return [this, sheet] { return MainWindowSlots::createSheet(sheet, m_services, *m_model, this); }; };
    addSheet(QStringLiteral("settings"), [&window] { return window.showingSettings(); },
             [&window] { window.setShowingSettings(false); }, slotSheet(Sheet::settings));
    addSheet(QStringLiteral("about"), [&window] { return window.showingAbout(); },
             [&window] { window.setShowingAbout(false); }, slotSheet(Sheet::about));
    addSheet(QStringLiteral("help"), [&window] { return window.showingHelp(); },
             [&window] { window.setShowingHelp(false); }, slotSheet(Sheet::help));
    // This flag and the next live in the application's shared AppState rather than in this window,
    // so lowering one here lowers it for other windows too.
    addSheet(QStringLiteral("tip"), [&appState] { return appState.showingTipOfTheDay(); },
             [&appState] { appState.setShowingTipOfTheDay(false); }, slotSheet(Sheet::tipOfTheDay));
    addSheet(QStringLiteral("zeltoDrive"), [&appState] { return appState.showingZeltoDriveSettings(); },
             [&appState] { appState.setShowingZeltoDriveSettings(false); }, slotSheet(Sheet::zeltoDriveSettings));
    addSheet(QStringLiteral("commit"), [&model] { return model.showingCommitDialog(); },
             [&model] { model.setShowingCommitDialog(false); },
             [this] { return new CommitDialog(*m_model, m_services, m_generator, this); });
    addSheet(QStringLiteral("clone"), [&model] { return model.showingCloneDialog(); },
             [&model] { model.setShowingCloneDialog(false); },
             [this] { return GitHubSheets::cloneDialog(gitHubSheetServices(), this, [this](const QString &path) { openRepository(path); }); });
    addSheet(QStringLiteral("specLibrary"), [&model] { return model.showingSpecLibraryDialog(); },
             [&model] { model.setShowingSpecLibraryDialog(false); }, slotSheet(Sheet::specLibrary));
    addSheet(QStringLiteral("createRepository"), [&model] { return model.showingCreateRepositoryDialog(); },
             [&model] { model.setShowingCreateRepositoryDialog(false); },
             [this] { return GitHubSheets::createRepositoryDialog(gitHubSheetServices(), this, [this](const QString &path) { openRepository(path); }); });

    for (auto signal : {&MainWindowViewModel::panelsChanged, &MainWindowViewModel::errorMessageChanged})
        connect(m_model.get(), signal, this, &ContentView::sync);
    connect(&m_model->appState(), &AppState::operationModeChanged, this, &ContentView::sync);
    // The repository shown, and its failures in the error banner.
    m_model->repositoryViewModel().whenChanged(RepositorySnapshot::repositoryPart | RepositorySnapshot::detailsPart,
                                               this, [this] { sync(); });
    // The sheets follow their owners: this model, the window's state and the application's.
    connect(m_model.get(), &MainWindowViewModel::sheetsChanged, this, &ContentView::syncSheets);
    for (auto signal : {&AppState::showingTipOfTheDayChanged, &AppState::showingZeltoDriveSettingsChanged})
        connect(&m_model->appState(), signal, this, &ContentView::syncSheets);
    for (auto signal : {&WindowState::showingSettingsChanged, &WindowState::showingAboutChanged,
                        &WindowState::showingHelpChanged})
        connect(&m_model->windowState(), signal, this, &ContentView::syncSheets);
    // The signals report only later changes, so the first state is applied by hand; a flag that is
    // already up opens its sheet here.
    sync();
    syncSheets();
}

// services.gitHub() builds its service on first use, so this is asked when a dialog is made and
// not in the constructor.
GitHubSheets::Services ContentView::gitHubSheetServices() const
{
    const AppServices &services = m_services;
    return {services.gitHub(), services.keychain, services.preferences, services.prompter, &services.desktopNotifier,
            &services.activity, services.gitRunner};
}

ContentView::~ContentView()
{
    // The focused view (an editor saves when it loses the keyboard) loses it now, while the
    // model it saves through is still there, not when the closing window moves the focus after
    // its members went.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Sheets go before the model they are bound to.
    for (SheetBinding &sheet : m_sheets)
        delete sheet.dialog.data();
    // The window's repository, tree and rows are freed once its members are gone; what they
    // leave inside the heap goes back to the system after this turn of the event loop, from a
    // worker: walking a large heap takes a hundred milliseconds.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [] { Background::detach([] { Allocator::giveBackFreePages(); }); });
}

// A refused close leaves the window open. When the model later emits closeAfterCommit, the queued
// close() comes back here and mayClose() is asked again.
void ContentView::closeEvent(QCloseEvent *event)
{
    if (!m_model->mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window can be shown more than once, for instance after being hidden, but windowAppeared()
    // runs just once. The flag is set before the call so that a show event raised from inside it
    // does not start it again.
    if (!m_appeared) {
        m_appeared = true;
        m_model->windowAppeared();
    }
}

void ContentView::openRepository(const QString &folder)
{
    m_model->openFolder(folder);
}

// Bindings are only appended, never removed or reordered, because the finished handler in
// syncSheets() finds its binding by index.
void ContentView::addSheet(const QString &name, std::function<bool()> isRaised, std::function<void()> lower,
                           std::function<QDialog *()> make)
{
    Q_UNUSED(name)
    m_sheets.append({std::move(isRaised), std::move(lower), std::move(make), {}});
}

// Recomputes what is shown from the model's present state and keeps none of its own, so any number
// of signals can share it.
void ContentView::sync()
{
    const bool zelto = m_model->appState().operationMode() == OperationMode::zelto;
    m_pages->setCurrentWidget(zelto ? m_zeltoPage : m_codePage);
    m_breadcrumb->setVisible(m_model->showBreadcrumb() && m_model->repositoryPath().has_value());
    m_errorBanner->setMessage(m_model->errorMessage());
    const std::optional<QString> root = m_model->repositoryPath();
    setWindowTitle(root ? QStringLiteral("ZeltoWorks — %1").arg(m_model->repositoryViewModel().snapshot()->name)
                        : QStringLiteral("ZeltoWorks"));
}

// Compares each flag with whether its dialog exists and acts on the two mismatches: flag up
// without a dialog makes and opens one, flag down with a dialog closes it. Where both agree
// nothing happens, so a repeated signal does not open a second sheet.
void ContentView::syncSheets()
{
    // Making, opening or closing a dialog can change a flag and signal back into this method; the
    // nested call returns at once, so the loop never runs inside itself.
    if (m_syncingSheets)
        return;
    m_syncingSheets = true;
    for (int i = 0; i < m_sheets.size(); ++i) {
        SheetBinding &sheet = m_sheets[i];
        const bool raised = sheet.isRaised();
        if (raised && !sheet.dialog) {
            QDialog *dialog = sheet.make();
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::WindowModal);
            sheet.dialog = dialog;
            // Closing the sheet any way lowers its flag; the flag going down closes the sheet.
            connect(dialog, &QDialog::finished, this, [this, i] {
                // Cleared before lower(), because lowering the flag can lead straight back to
                // syncSheets(). With the pointer still set, that pass would see the flag down and
                // a dialog present, and call done() on a dialog that is already finishing.
                m_sheets[i].dialog = nullptr;
                m_sheets[i].lower();
            });
            // open() returns at once rather than waiting for an answer, so the loop goes on to the
            // remaining sheets; the end of the dialog arrives through finished.
            dialog->open();
        } else if (!raised && sheet.dialog) {
            // done() emits finished, so the handler above runs inside that call and lowers a flag
            // that is already down. The binding is emptied first, and this local pointer keeps the
            // dialog reachable meanwhile.
            QPointer<QDialog> dialog = sheet.dialog;
            sheet.dialog = nullptr;
            dialog->done(QDialog::Accepted);
        }
    }
    m_syncingSheets = false;
}

#include "moc_ContentView.cpp"
