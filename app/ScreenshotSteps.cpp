/*
 * Plays a list of textual steps against the window, each a name or name=argument, to bring the
 * view into a wanted state. run() starts once a repository path is set, waiting for a load to
 * finish if there is none yet. runFrom() then takes one step at a time off the list, hands it to
 * runStep() and schedules the rest after a fixed gap, so the event loop can lay out and repaint in
 * between. The view is held weakly throughout, so closing it ends the sequence.
 */
#include "ScreenshotSteps.h"

#include "ContentView.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "ViewModels/FileTreeModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/RepositoryViewModel.h"
#include "Views/Diff/DiffView.h"
#include "Views/Tree/FileTreeView.h"
#include "Views/Tree/RepositoryDropdown.h"

#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kStepGapMs = 400;

QString nameOf(const QString &step) { return step.section(QLatin1Char('='), 0, 0); }
// Takes everything after the first "=", so "select=a=b.txt" gives "a=b.txt"; a step without "="
// gives an empty string.
QString argumentOf(const QString &step) { return step.section(QLatin1Char('='), 1); }

void popUpTreeMenu(ContentView &view, const QString &path)
{
    auto *tree = view.findChild<FileTreeView *>();
    if (!tree)
        return;
    const QModelIndex index = tree->treeModel()->indexForPath(path);
    if (!index.isValid())
        return;
    // Scrolling comes first because visualRect() is in viewport coordinates and would be out of
    // date after it.
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    QMenu *menu = tree->buildContextMenu(index, tree);
    if (!menu)
        return;
    // popup() returns at once, so the menu has to delete itself when it closes.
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

void runStep(ContentView &view, const QString &step)
{
    MainWindowViewModel &model = view.model();
    const QString root = model.repositoryPath().value_or(QString());
    const QString name = nameOf(step);
    if (name == QLatin1String("changes")) {
        model.repositoryViewModel().setShowModifiedOnly(true);
    } else if (name == QLatin1String("commit-dialog")) {
        model.repositoryViewModel().setShowModifiedOnly(true);
        model.beginCommit();
        model.setCommitMessage(QStringLiteral("Tidy the parser and its tests"));
    } else if (name == QLatin1String("select")) {
        // With root "/w/app", "select=src/a.cpp" selects "/w/app/src/a.cpp"; an absolute argument
        // is used unchanged.
        model.setSelectedFile(QDir(root).filePath(argumentOf(step)));
    } else if (name == QLatin1String("diff")) {
        model.setShowDiffView(true);
    } else if (name == QLatin1String("unified")) {
        // The button is found by its exact label, so renaming it turns this step into a silent
        // no-op, as does a diff view that does not exist yet.
        if (auto *diff = view.findChild<DiffView *>())
            for (auto *button : diff->findChildren<QPushButton *>())
                if (button->text() == QLatin1String("Unified"))
                    button->click();
    } else if (name == QLatin1String("enhanced")) {
        Preferences::shared().setValue(QStringLiteral("useEnhancedSideBySide"), true);
    } else if (name == QLatin1String("terminal")) {
        model.setShowTerminal(true);
    } else if (name == QLatin1String("breadcrumb")) {
        model.setShowBreadcrumb(true);
    } else if (name == QLatin1String("context-menu")) {
        popUpTreeMenu(view, QDir(root).filePath(argumentOf(step)));
    } else if (name == QLatin1String("repository-menu")) {
        popUpRepositoryMenu(view);
    } else {
        Logger::shared().log(QStringLiteral("Unknown screenshot step: ") + step, LogLevel::warning, LogCategory::ui);
    }
}

void runFrom(QPointer<ContentView> view, QStringList steps)
{
    if (!view || steps.isEmpty())
        return;
    runStep(*view, steps.takeFirst());
    // Two steps run at 0 and 400 ms, and the call at 800 ms finds the list empty and stops. With
    // the view as context, the timer is dropped when the view goes.
    QTimer::singleShot(kStepGapMs, view, [view, steps] { runFrom(view, steps); });
}

} // namespace

namespace ScreenshotSteps {

bool isWindowStep(const QString &step)
{
    // Must name the same steps as the branches of runStep().
    static const QStringList names{QStringLiteral("changes"), QStringLiteral("commit-dialog"), QStringLiteral("select"),
                                   QStringLiteral("diff"), QStringLiteral("unified"), QStringLiteral("enhanced"),
                                   QStringLiteral("breadcrumb"), QStringLiteral("terminal"), QStringLiteral("context-menu"),
                                   QStringLiteral("repository-menu")};
    return names.contains(nameOf(step));
}

void run(ContentView &view, const QStringList &steps)
{
    QPointer<ContentView> guarded(&view);
    if (view.model().repositoryPath()) {
        runFrom(guarded, steps);
        return;
    }
    // Single-shot, so a later load does not replay the steps.
    QObject::connect(&view.model().repositoryViewModel(), &RepositoryViewModel::loadFinished, &view,
                     [guarded, steps] { runFrom(guarded, steps); }, Qt::SingleShotConnection);
}

} // namespace ScreenshotSteps
