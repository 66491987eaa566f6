#include "ScreenshotSteps.h"

#include "ContentView.h"
#include "Models/AppState.h"
#include "Models/WindowState.h"
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Views/Diff/DiffView.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Tree/FileTreeView.h"
#include "Views/Tree/RepositoryDropdown.h"

#include <GitHub/GitHubService.h>
#include <Platform/Clock.h>
#include <Security/SecretStore.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

constexpr int kStepGapMs = 400;

QString nameOf(const QString &step) { return step.section(QLatin1Char('='), 0, 0); }
QString argumentOf(const QString &step) { return step.section(QLatin1Char('='), 1); }

void popUpTreeMenu(ContentView &view, const QString &path)
{
    auto *tree = view.findChild<FileTreeView *>();
    if (!tree)
        return;
    const QModelIndex index = tree->treeModel()->indexForPath(path);
    if (!index.isValid())
        return;
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    QMenu *menu = tree->buildContextMenu(index, tree);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(tree->viewport()->mapToGlobal(QPoint(row.left() + 60, row.center().y())));
}

void popUpRepositoryMenu(ContentView &view)
{
    auto *dropdown = view.findChild<RepositoryDropdown *>();
    if (!dropdown)
        return;
    dropdown->rebuildMenu();
    dropdown->menu()->popup(dropdown->mapToGlobal(QPoint(0, dropdown->height())));
}

using Step = std::function<void(ContentView &view, MainWindowViewModel &model, const QString &root,
                                 const QString &argument)>;

/// Every window step by name; the one list both recognises and runs them.
const QHash<QString, Step> &stepTable()
{
    static const QHash<QString, Step> table{
        {QStringLiteral("changes"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) {
             model.repositoryViewModel().setShowModifiedOnly(true);
         }},
        {QStringLiteral("commit-dialog"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) {
             model.repositoryViewModel().setShowModifiedOnly(true);
             model.beginCommit();
             model.setCommitMessage(QStringLiteral("Tidy the parser and its tests"));
         }},
        {QStringLiteral("clone-dialog"),
         [](ContentView &view, MainWindowViewModel &model, const QString &, const QString &argument) {
             model.setShowingCloneDialog(true);
             // The URL as typed, so the caption shows where the clone goes.
             QTimer::singleShot(200, &view, [&view, argument] {
                 if (auto *url = view.findChild<QLineEdit *>(QStringLiteral("cloneUrl"))) {
                     url->setText(argument);
                     Q_EMIT url->textEdited(argument);
                 }
                 if (auto *privateRepo = view.findChild<QCheckBox *>(QStringLiteral("clonePrivate")))
                     privateRepo->setChecked(true);
             });
         }},
        {QStringLiteral("create-repository"),
         [](ContentView &view, MainWindowViewModel &model, const QString &, const QString &argument) {
             model.setShowingCreateRepositoryDialog(true);
             QTimer::singleShot(200, &view, [&view, argument] {
                 if (auto *name = view.findChild<QLineEdit *>(QStringLiteral("repositoryName"))) {
                     name->setText(argument);
                     Q_EMIT name->textEdited(argument);
                 }
             });
         }},
        {QStringLiteral("github-sign-in"),
         [](ContentView &view, MainWindowViewModel &, const QString &, const QString &) {
             const GitHubSheets::Services services = ContentView::gitHubSheetServices();
             if (!services.gitHub)
                 return;
             GitHubService *gitHub = services.gitHub;
             // A build without a client id cannot start a flow; pictures may bring their own,
             // with an account kept in memory only.
             const QString clientID = qEnvironmentVariable("ZW_SCREENSHOT_GITHUB_CLIENT_ID");
             if (!clientID.isEmpty()) {
                 static InMemorySecretStore secrets;
                 gitHub = new GitHubService({.secrets = secrets,
                                             .clock = Clock::system(),
                                             .clientID = clientID,
                                             .personalAccessTokenSetting = [] { return QVariant(); },
                                             .logProblem = [](const QString &) {}},
                                            &view);
             }
             QDialog *sheet = GitHubSheets::signInSheet(*gitHub, services, &view);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->open();
             // Start the flow as the button would, once the stored sign-in has been read.
             QTimer::singleShot(500, sheet, [sheet] {
                 if (auto *signIn = sheet->findChild<QPushButton *>(QStringLiteral("signInButton")))
                     signIn->click();
             });
         }},
        {QStringLiteral("select"),
         [](ContentView &, MainWindowViewModel &model, const QString &root, const QString &argument) {
             model.setSelectedFile(QDir(root).filePath(argument));
         }},
        {QStringLiteral("diff"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) { model.setShowDiffView(true); }},
        {QStringLiteral("unified"),
         [](ContentView &view, MainWindowViewModel &, const QString &, const QString &) {
             if (auto *diff = view.findChild<DiffView *>())
                 for (auto *button : diff->findChildren<QPushButton *>())
                     if (button->text() == QLatin1String("Unified"))
                         button->click();
         }},
        {QStringLiteral("enhanced"),
         [](ContentView &, MainWindowViewModel &, const QString &, const QString &) {
             Preferences::shared().setValue(QStringLiteral("useEnhancedSideBySide"), true);
         }},
        {QStringLiteral("terminal"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) { model.setShowTerminal(true); }},
        {QStringLiteral("breadcrumb"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) {
             model.setShowBreadcrumb(true);
         }},
        {QStringLiteral("context-menu"),
         [](ContentView &view, MainWindowViewModel &, const QString &root, const QString &argument) {
             popUpTreeMenu(view, QDir(root).filePath(argument));
         }},
        {QStringLiteral("repository-menu"),
         [](ContentView &view, MainWindowViewModel &, const QString &, const QString &) { popUpRepositoryMenu(view); }},
        {QStringLiteral("switch-branch"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &argument) {
             model.repositoryViewModel().switchToBranch(argument);
         }},
        {QStringLiteral("tip-of-the-day"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) {
             // The next tip rather than a random one, so the picture is the same each time.
             if (TipOfTheDayManager *tips = model.tipOfTheDay())
                 tips->showNextTip();
             model.appState().setShowingTipOfTheDay(true);
         }},
        {QStringLiteral("about"),
         [](ContentView &, MainWindowViewModel &model, const QString &, const QString &) {
             model.windowState().setShowingAbout(true);
         }},
        {QStringLiteral("help"),
         [](ContentView &view, MainWindowViewModel &model, const QString &, const QString &argument) {
             model.windowState().setShowingHelp(true);
             if (auto *help = view.findChild<HelpWindow *>(); help && !argument.isEmpty())
                 help->selectSection(argument);
         }},
    };
    return table;
}

void runStep(ContentView &view, const QString &step)
{
    MainWindowViewModel &model = view.model();
    if (const auto it = stepTable().constFind(nameOf(step)); it != stepTable().cend())
        (*it)(view, model, model.repositoryPath().value_or(QString()), argumentOf(step));
}

void runFrom(QPointer<ContentView> view, QStringList steps)
{
    if (!view || steps.isEmpty())
        return;
    runStep(*view, steps.takeFirst());
    QTimer::singleShot(kStepGapMs, view, [view, steps] { runFrom(view, steps); });
}

} // namespace

namespace ScreenshotSteps {

bool isWindowStep(const QString &step)
{
    return stepTable().contains(nameOf(step));
}

void run(ContentView &view, const QStringList &steps)
{
    QPointer<ContentView> guarded(&view);
    // Once the whole load has finished: the branches come after the tree.
    if (view.model().repositoryPath() && !view.model().repositoryViewModel().isLoading()) {
        runFrom(guarded, steps);
        return;
    }
    QObject::connect(&view.model().repositoryViewModel(), &RepositoryViewModel::loadFinished, &view,
                     [guarded, steps] { runFrom(guarded, steps); }, Qt::SingleShotConnection);
}

} // namespace ScreenshotSteps
