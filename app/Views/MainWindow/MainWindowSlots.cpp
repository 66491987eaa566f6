/*
 * Makes the panels, bars and dialogs of the main window and ties them to the window model where
 * they need it. Most of the panel factories follow one pattern: build the view, define a sync
 * function that copies model state into it, run that on the model's changed signal, send the
 * view's requests back to the model, and sync once so the view starts filled. The view is the
 * context of its sync connection, so the connection ends with the view. The model is captured by
 * reference and must outlive the widgets. Dialogs are handed to the caller without being opened
 * here.
 */
#include "MainWindowSlots.h"

#include "Models/AppState.h"
#include "ViewModels/ZeltoMode/TopicBoardModel.h"
#include "Views/ZeltoMode/TopicBoardView.h"

#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "ViewModels/Tree/FileRowActions.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Views/Detail/DetailView.h"
#include "Views/Diff/DiffView.h"
#include "Views/Help/AboutWindow.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Help/TipOfTheDaySheet.h"
#include "Views/Activity/NetworkActivityView.h"
#include "Views/Tree/BreadcrumbBar.h"
#include "Views/Tree/FileChangeSummaryView.h"
#include "Views/Tree/FileTreeView.h"
#include "Views/Tree/RepositoryDropdown.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The row actions of the tree and of the change sections act on the window's repository and
// report to the process's activity tracker.
FileRowActions *makeRowActions(MainWindowViewModel &model, QObject *parent)
{
    // The hooks keep this plain pointer, so the repository view model must outlive the actions
    // returned below.
    RepositoryViewModel *repo = &model.repositoryViewModel();
    FileRowActions::Hooks hooks;
    // Looked up at each call rather than stored, so the actions follow the window when another
    // repository is opened. The caller gets a copy of the repository, or nothing when none is
    // open.
    hooks.repository = [repo]() -> std::optional<Repository> {
        if (const std::shared_ptr<Repository> open = repo->repository())
            return *open;
        return std::nullopt;
    };
    hooks.refresh = [repo] { repo->refresh(); };
    hooks.setErrorMessage = [repo](const QString &text) { repo->setErrorMessage(text); };
    hooks.revealPlanForSpec = [repo](const QString &spec) { repo->revealPlanForSpec(spec); };
    // Only the github type is carried over as such; any other type is recorded as general.
    hooks.startOperation = [](const QString &description, FileRowActions::ActivityType type) {
        return NetworkActivityTracker::shared().startOperation(
            description, type == FileRowActions::ActivityType::github ? NetworkActivityTracker::OperationType::github
                                                                      : NetworkActivityTracker::OperationType::general);
    };
    // An empty message becomes no message at all, so the tracker is not given a blank text to
    // keep.
    hooks.endOperation = [](const QUuid &id, bool success, const QString &message) {
        NetworkActivityTracker::shared().endOperation(id, success, message.isEmpty() ? std::nullopt
                                                                                     : std::optional<QString>(message));
    };
    // The parent owns the result. Each view passes itself, so the tree and the change summary have
    // separate action objects that work on the same repository.
    return new FileRowActions(std::move(hooks), Clock::system(), parent);
}

// Builds a dialog with one centred, wrapping text and a Close button. The text takes the spare
// height, so the button stays at the bottom.
QDialog *standInSheet(const QString &title, const QString &text, QWidget *parent, QSize size = {})
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("sheetText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role in a button box, so the click arrives as rejected and not as
    // accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // A default QSize is -1 by -1 and therefore not valid; the dialog then keeps the size its
    // layout asks for.
    if (size.isValid())
        dialog->resize(size);
    return dialog;
}

// Asks for a name and a focus text and has the model create the spec. Cancel closes the dialog
// without calling the model.
QDialog *specLibrarySheet(MainWindowViewModel &model, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Create New Spec"));
    auto *form = new QFormLayout(dialog);
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("specName"));
    auto *focus = new QPlainTextEdit(dialog);
    focus->setObjectName(QStringLiteral("specFocus"));
    form->addRow(QStringLiteral("Task name"), name);
    form->addRow(QStringLiteral("Focus"), focus);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *create = buttons->addButton(QStringLiteral("Create Spec"), QDialogButtonBox::AcceptRole);
    // The field starts empty and sends no textChanged for that, so the button has to start
    // disabled.
    create->setEnabled(false);
    // Blanks alone do not count as a name: three spaces trim to nothing and keep the button off,
    // while " a " turns it on and is later sent as "a".
    QObject::connect(name, &QLineEdit::textChanged, create, [create](const QString &t) { create->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The name is trimmed just as in the check above, so the model gets what the button was
    // enabled for; the focus text goes as typed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [&model, dialog, name, focus] {
        model.createSpecFromTemplate(name->text().trimmed(), focus->toPlainText(), QStringLiteral("default"), false);
        dialog->accept();
    });
    form->addRow(buttons);
    return dialog;
}

} // namespace

namespace MainWindowSlots {

QWidget *createFileTreeArea(MainWindowViewModel &model, QWidget *parent)
{
    auto *view = new FileTreeView(Preferences::shared(), parent);
    view->setObjectName(QStringLiteral("fileTree"));
    view->setActions(makeRowActions(model, view));
    RepositoryViewModel *repo = &model.repositoryViewModel();
    // The boxes read and write the model's commit selection, which the sidebar's All and None
    // buttons and the commit dialog share.
    view->setCommitSelection([repo](const QString &path) { return repo->selectedFilesForCommit().contains(path); },
                             [repo](const QString &path, bool on) { repo->setFileSelected(path, on); });
    // The boxes get their state from the function passed above, so a change made elsewhere needs
    // only a repaint, not a rebuild. An item view paints on its viewport, so that is the widget to
    // update; qOverload picks the update() without arguments.
    QObject::connect(repo, &RepositoryViewModel::selectedFilesForCommitChanged, view->viewport(),
                     qOverload<>(&QWidget::update));
    // The view model publishes a new list on every refresh; only a new list (or mode) rebuilds the tree.
    auto shown = std::make_shared<std::pair<QList<FileItem>, bool>>();
    // The connection stores its own copy of this function. The shared pointer makes that copy and
    // the direct call below compare against the same last list.
    auto sync = [&model, view, shown] {
        const QList<FileItem> tree = model.repositoryViewModel().filteredFileTree();
        const bool modifiedOnly = model.repositoryViewModel().showModifiedOnly();
        // Compares the address of the list's data, not its items, which is cheap for a large tree.
        // Copies of a QList share their data, so a mere change of selection finds the same address
        // and skips the rebuild. The copy kept in shown holds the old data alive, so a new list
        // cannot turn up at the same address. At the start shown is empty and false, so an empty
        // tree with the filter off needs no setItems() call.
        if (tree.constData() != shown->first.constData() || tree.size() != shown->first.size()
            || modifiedOnly != shown->second) {
            *shown = {tree, modifiedOnly};
            view->setItems(tree, modifiedOnly);
        }
        // Runs on every change, also when the tree stayed, and after setItems() so that the path
        // is applied to the new rows. No selection is passed as an empty path.
        view->setSelectedPath(model.selectedFile().value_or(QString()));
    };
    QObject::connect(&model, &MainWindowViewModel::changed, view, sync);
    QObject::connect(view, &FileTreeView::fileSelected, &model,
                     [&model](const QString &path) { model.setSelectedFile(path); });
    sync();
    return view;
}

QWidget *createChangeSummaryArea(MainWindowViewModel &model, QWidget *parent)
{
    auto *view = new FileChangeSummaryView(Preferences::shared(), parent);
    view->setActions(makeRowActions(model, view));
    // The panel itself tells a summary with new files from one it already shows.
    auto sync = [&model, view] {
        // While the model has no summary, the panel keeps what it showed last.
        if (const std::optional<FileChangeSummary> summary = model.repositoryViewModel().fileChangeSummary())
            view->setSummary(*summary);
    };
    QObject::connect(&model, &MainWindowViewModel::changed, view, sync);
    QObject::connect(view, &FileChangeSummaryView::fileSelected, &model,
                     [&model](const QString &path) { model.setSelectedFile(path); });
    sync();
    return view;
}

QWidget *createDetailArea(MainWindowViewModel &model, QWidget *parent)
{
    auto *view = new DetailView(model.document(), parent);
    view->setAppState(&model.appState());
    // The decision is left to the model; the view only gets the answer of prepareToClose().
    view->setCloseGuard([&model] { return model.prepareToClose(); });
    // Passes on all of the state at every change without comparing it first, unlike the tree and
    // the breadcrumbs.
    auto sync = [&model, view] {
        view->setRepositoryRoot(model.repositoryPath().value_or(QString()));
        view->setSelection(model.selectedFile().value_or(QString()), model.showDiffView());
        view->setShowTerminal(model.showTerminal());
    };
    QObject::connect(&model, &MainWindowViewModel::changed, view, sync);
    QObject::connect(view, &DetailView::hideTerminalRequested, &model, [&model] { model.setShowTerminal(false); });
    QObject::connect(view, &DetailView::openRepositoryRequested, &model, &MainWindowViewModel::openRepository);
    // Every action of the window (revert, commit, a save, Refresh) ends in a refresh; the open
    // diff follows it, so the tree and the diff never disagree.
    auto reloadDiff = [view](bool ok) {
        // The content is not always a diff: the cast gives null for another view or for none, and
        // then nothing is reloaded. After a failed refresh the diff stays as it is.
        if (auto *diff = qobject_cast<DiffView *>(view->contentWidget()); diff && ok)
            diff->reload();
    };
    // A refresh and a load report their end through separate signals, so the diff listens to both.
    QObject::connect(&model.repositoryViewModel(), &RepositoryViewModel::refreshFinished, view, reloadDiff);
    QObject::connect(&model.repositoryViewModel(), &RepositoryViewModel::loadFinished, view, reloadDiff);
    sync();
    return view;
}

QWidget *createBreadcrumbBar(MainWindowViewModel &model, QWidget *parent)
{
    auto *bar = new BreadcrumbBar(Preferences::shared(), parent);
    // The window reports every change of its model; the crumbs are rebuilt only for a new path.
    auto shown = std::make_shared<std::optional<std::pair<QString, QString>>>();
    auto sync = [&model, bar, shown] {
        const std::pair<QString, QString> path{model.selectedFile().value_or(QString()),
                                               model.repositoryPath().value_or(QString())};
        // The optional starts empty and so differs from any pair. The first call therefore sets
        // the path even when file and repository are both empty; after that, only a change in one
        // of the two gets through.
        if (*shown == path)
            return;
        *shown = path;
        bar->setPath(path.first, path.second);
    };
    QObject::connect(&model, &MainWindowViewModel::changed, bar, sync);
    // The bar uses an empty path for no file, while the model wants no value, so the empty string
    // is translated here.
    QObject::connect(bar, &BreadcrumbBar::selectedFileRequested, &model, [&model](const QString &path) {
        model.setSelectedFile(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    });
    QObject::connect(bar, &BreadcrumbBar::visibilityToggled, &model,
                     [&model](bool visible) { model.setShowBreadcrumb(visible); });
    sync();
    return bar;
}

QWidget *createRepositoryMenu(MainWindowViewModel &model, QWidget *parent)
{
    RepositoryViewModel *repo = &model.repositoryViewModel();
    // Handed over as a function and not as a finished state, so the dropdown can ask for current
    // values each time it needs them.
    auto state = [&model, repo] {
        RepositoryMenuModel::State state;
        state.isOpen = model.repositoryPath().has_value();
        state.repositoryName = repo->repositoryName();
        state.currentBranch = repo->currentBranch();
        state.availableBranches = repo->availableBranches();
        state.remoteBranches = repo->remoteBranches();
        // Left unset when empty, so the menu can tell a repository without a URL from one that has
        // it.
        if (!repo->repositoryURL().isEmpty())
            state.repositoryURL = repo->repositoryURL();
        return state;
    };
    auto *dropdown = new RepositoryDropdown(Preferences::shared(), state, parent);
    dropdown->setObjectName(QStringLiteral("repositoryMenu"));
    QObject::connect(&model, &MainWindowViewModel::changed, dropdown, &RepositoryDropdown::refresh);
    // Preferences report every key, but only the recent list concerns this menu. The list is read
    // again before the refresh, so that the refresh already shows the new entries.
    QObject::connect(&Preferences::shared(), &Preferences::changed, dropdown, [dropdown](const QString &key) {
        if (key == RepositoryMenuModel::recentKey()) {
            dropdown->reloadRecent();
            dropdown->refresh();
        }
    });
    QObject::connect(dropdown, &RepositoryDropdown::switchBranchRequested, repo, &RepositoryViewModel::switchToBranch);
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

QWidget *createActivityIndicator(QWidget *parent) { return new NetworkActivityView(parent); }

QWidget *createZeltoModeView(MainWindowViewModel &model, QWidget *parent)
{
    // The board needs the model in its constructor, so the model is made first, without a parent,
    // and is handed to the board afterwards. As a child it is deleted only after the board's own
    // destructor has run, so the board can still use it until then.
    auto *topics = new TopicBoardModel(model.repositoryViewModel());
    auto *board = new TopicBoardView(*topics, parent);
    // The model lives as long as the board that shows it.
    topics->setParent(board);
    // This only sets a flag in the application state; no dialog is opened here.
    QObject::connect(board, &TopicBoardView::zeltoDriveRequested, &model,
                     [&model] { model.appState().setShowingZeltoDriveSettings(true); });
    QObject::connect(board, &TopicBoardView::openProjectRequested, &model, [&model] { model.openRepository(); });
    return board;
}

// Makes a new dialog for the given sheet at each call, so no input carries over from an earlier
// one. The given parent is passed on to each dialog.
QDialog *createSheet(Sheet sheet, MainWindowViewModel &model, QWidget *parent)
{
    // Sheets whose screens are not built yet say so plainly rather than pretend to work.
    switch (sheet) {
    case Sheet::settings:
        return standInSheet(QStringLiteral("Settings"), QStringLiteral("Settings are not available yet."), parent,
                            {800, 700});
    case Sheet::about:
        // No build number is stamped into the program yet: the window shows the version's own default.
        return new AboutWindow(QCoreApplication::applicationVersion(), QString(), parent);
    case Sheet::help:
        return new HelpWindow(parent);
    case Sheet::tipOfTheDay:
        // The manager may be null, and the tip sheet takes a reference, so the pointer is checked
        // before it is used.
        if (TipOfTheDayManager *tips = model.tipOfTheDay())
            return new TipOfTheDaySheet(*tips, parent);
        return standInSheet(QStringLiteral("Tip of the Day"), QStringLiteral("Tips of the day are not available here."),
                            parent);
    case Sheet::zeltoDriveSettings:
        return standInSheet(QStringLiteral("ZeltoDrive Settings"),
                            QStringLiteral("ZeltoDrive settings are not available yet."), parent, {600, 500});
    case Sheet::clone:
        return standInSheet(QStringLiteral("Clone Repository"),
                            QStringLiteral("Cloning from GitHub is not available yet."), parent);
    case Sheet::specLibrary:
        return specLibrarySheet(model, parent);
    case Sheet::createRepository:
        return standInSheet(QStringLiteral("Create Repository"),
                            QStringLiteral("Creating a repository is not available yet."), parent);
    }
    // Reached only for a value that matches none of the cases. The switch has no default, so a
    // compiler that warns about unhandled enum values can point to a newly added sheet.
    return nullptr;
}

} // namespace MainWindowSlots
