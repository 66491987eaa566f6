/*
 * Checks that the file tree view keeps its open folders, selection and scroll position while the
 * model's items are replaced under it. Items are nested values made by small helpers; setItems
 * hands the model a complete new list, and the view has to carry its state over by path, since
 * rows may shift. For that reason the slots look indexes up by path again after a refresh.
 * TreeUnderTest ties a preferences file, settings, model and view together, and expansion is read
 * back from that store. The last slot leaves the tree aside and checks the dialog that asks for a
 * new file's name and type.
 */
#include "support/QtTestMain.h"
#include <ViewModels/Tree/FileTreeSettings.h>
#include <ViewModels/Tree/FileTreeState.h>
#include <Services/Preferences.h>
#include "ViewModels/Tree/FileTreeModel.h"
#include <Models/NewFileTemplates.h>
#include <Views/Tree/FileTreeView.h>
#include "Views/Common/WidgetPrompter.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <QtTest>

namespace {
// The third field is true only for a status that is present and not unmodified: no status and
// unmodified both give false, modified gives true. The empty last field marks an item without
// children.
FileItem file(const QString &path, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{path, false, s.has_value() && s != FileStatus::unmodified, s, HiddenFromStatus::no, std::nullopt};
}
// A folder carries no status of its own, even when a file below it is modified.
FileItem folder(const QString &path, QList<FileItem> children)
{
    return FileItem{path, true, false, std::nullopt, HiddenFromStatus::no, children};
}
QList<FileItem> tree(bool extraFolder = false)
{
    QList<FileItem> items{
        folder("/r/src", {folder("/r/src/app", {file("/r/src/app/main.c", FileStatus::modified)}), file("/r/src/u.c")}),
        folder("/r/docs", {file("/r/docs/a.md")}),
        file("/r/README.md"),
    };
    // Put in front so that every other top-level item moves down one place in the list, src from 0
    // to 1. State kept by row and not by path would then land on the wrong item.
    if (extraFolder)
        items.prepend(folder("/r/aaa", {file("/r/aaa/x")}));
    return items;
}
// Returned as a set, so the comparisons do not depend on the order in which paths were stored.
QSet<QString> stored(Preferences &prefs)
{
    const QStringList list = prefs.stringList(FileTreeState::preferenceKey());
    return {list.begin(), list.end()};
}

// Returns the store it was given, so it can run inside a member initializer: the paths are in
// place before the settings are built on that store. With nothing to store, the key stays unset.
Preferences &storingExpansion(Preferences &prefs, const QStringList &expanded)
{
    if (!expanded.isEmpty())
        prefs.setValue(FileTreeState::preferenceKey(), expanded);
    return prefs;
}

/// A tree view over a preferences file of its own; `expanded` is what an earlier run stored.
struct TreeUnderTest {
    explicit TreeUnderTest(const QStringList &expanded = {})
        : prefs(dir.filePath("prefs.json")), settings(storingExpansion(prefs, expanded)), view(settings, model)
    {
    }
    // Members are built in this order and destroyed in reverse. The store needs the directory, the
    // settings need the store, and the view needs both the settings and the model, so reordering
    // them would break construction.
    QTemporaryDir dir;
    Preferences prefs;
    FileTreeSettings settings;
    FileTreeModel model;
    FileTreeView view;
};
} // namespace

class FileTreeViewTest : public QObject {
    Q_OBJECT
    /// The tree on screen at the size the slots click and read rows at.
    static std::unique_ptr<TreeUnderTest> shownTree(const QStringList &expanded = {})
    {
        // Held by pointer because the members refer to one another and QObjects can be neither
        // copied nor moved. The object keeps its address when it is returned.
        auto made = std::make_unique<TreeUnderTest>(expanded);
        made->view.resize(300, 400);
        made->view.show();
        return made;
    }

private Q_SLOTS:
    void restoringExpansionNeverFlipsAFolder()
    {
        // The last path is not in the tree. It stands for folders opened in another repository,
        // which must stay stored whatever this tree does.
        const auto shown = shownTree({"/r/src", "/r/src/app", "/other/repo"});
        FileTreeView &view = shown->view;
        Preferences &prefs = shown->prefs;
        // Checks the model's own consistency on each change it signals and reports a breach as a
        // test failure.
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Pass 1 adds a folder at the front and pass 2 takes it away again. Several passes are
        // needed because a restore that toggled folders, instead of setting them open, would look
        // right on every other pass.
        for (int refresh = 0; refresh < 3; ++refresh) {
            shown->model.setItems(tree(refresh == 1), false);
            FileTreeModel *model = view.treeModel();
            QVERIFY(view.isExpanded(model->indexForPath("/r/src")));
            QVERIFY(view.isExpanded(model->indexForPath("/r/src/app")));
            QVERIFY(!view.isExpanded(model->indexForPath("/r/docs")));
            QCOMPARE(stored(prefs), (QSet<QString>{"/r/src", "/r/src/app", "/other/repo"}));
        }

        // The user closes a folder: stored at once, and a refresh keeps it closed.
        view.collapse(view.treeModel()->indexForPath("/r/src"));
        // Only the closed folder's own path goes. The open folder inside it stays stored, though
        // it is now out of sight.
        QCOMPARE(stored(prefs), (QSet<QString>{"/r/src/app", "/other/repo"}));
        shown->model.setItems(tree(), false);
        QVERIFY(!view.isExpanded(view.treeModel()->indexForPath("/r/src")));
        QCOMPARE(stored(prefs), (QSet<QString>{"/r/src/app", "/other/repo"}));
        view.expand(view.treeModel()->indexForPath("/r/docs"));
        QVERIFY(stored(prefs).contains("/r/docs"));
    }

    void selectionFollowsThePathAcrossRefreshes()
    {
        const auto shown = shownTree();
        FileTreeView &view = shown->view;
        QSignalSpy selected(&view, &FileTreeView::fileSelected);
        shown->model.setItems(tree(), false);
        // Selecting from code must not emit fileSelected. The spy is already listening and still
        // counts 0 after the refresh below.
        view.setSelectedPath("/r/src/app/main.c");
        shown->model.setItems(tree(true), false);
        QCOMPARE(view.currentIndex().data(FileTreeModel::PathRole).toString(), QString("/r/src/app/main.c"));
        QCOMPARE(view.selectedPath(), QString("/r/src/app/main.c"));
        QCOMPARE(selected.count(), 0);

        // A click on a file selects it; a click on a folder selects nothing.
        const QModelIndex readme = view.treeModel()->indexForPath("/r/README.md");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(readme).center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toString(), QString("/r/README.md"));
        const QModelIndex docs = view.treeModel()->indexForPath("/r/docs");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(docs).center());
        QCOMPARE(selected.count(), 1);
        // The click on the folder left the chosen file as it was.
        QCOMPARE(view.selectedPath(), QString("/r/README.md"));
    }

    void aRefreshKeepsScrollSelectionAndOpenFoldersInPlace()
    {
        // 3 folders of 60 files, the last two open, scrolled to the middle, a file selected there.
        auto wide = [](const QString &changed, const QString &added) {
            // Paths are built from the two loop counters, the file number padded to two digits: d
            // 1 and f 5 give /r/d1/f05. The file matching `changed` is marked modified, and one
            // matching `added` is followed by an extra untracked file with -new at the end of its
            // name.
            QList<FileItem> top;
            for (int d = 0; d < 3; ++d) {
                QList<FileItem> files;
                for (int f = 0; f < 60; ++f) {
                    const QString path = QStringLiteral("/r/d%1/f%2").arg(d).arg(f, 2, 10, QLatin1Char('0'));
                    // Both branches need a common type, so the status is wrapped in an optional to
                    // match nullopt.
                    files << file(path, path == changed ? std::optional(FileStatus::modified) : std::nullopt);
                    if (path == added)
                        files << file(path + "-new", FileStatus::untracked);
                }
                top << folder(QStringLiteral("/r/d%1").arg(d), files);
            }
            return top;
        };
        const auto shown = shownTree({"/r/d1", "/r/d2"});
        FileTreeView &view = shown->view;
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        shown->model.setItems(wide({}, {}), false);
        view.setSelectedPath("/r/d1/f30");
        view.scrollTo(view.treeModel()->indexForPath("/r/d1/f30"), QAbstractItemView::PositionAtCenter);
        const int scroll = view.verticalScrollBar()->value();
        // Guards the comparison further down: if the list had not scrolled, 0 would equal 0 and
        // prove nothing.
        QVERIFY(scroll > 0);
        // A reset makes a view drop its open folders and current row. Counting none shows that the
        // model applied each new list as separate changes.
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);

        // The selected file changes, one above it is added and one below it: nothing moves on screen
        // but by the inserted row, and no signal reaches the window.
        QSignalSpy selected(&view, &FileTreeView::fileSelected);
        // The new row is /r/d2/f10-new, below the selected f30, so the scroll value has to stay
        // exactly the same.
        shown->model.setItems(wide("/r/d1/f30", "/r/d2/f10"), false);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(view.verticalScrollBar()->value(), scroll);
        QCOMPARE(view.currentIndex().data(FileTreeModel::PathRole).toString(), QString("/r/d1/f30"));
        QVERIFY(view.isExpanded(view.treeModel()->indexForPath("/r/d1")));
        QVERIFY(view.isExpanded(view.treeModel()->indexForPath("/r/d2")));
        QVERIFY(!view.isExpanded(view.treeModel()->indexForPath("/r/d0")));
        QCOMPARE(selected.count(), 0);

        // The selected file goes and comes back: selected again as it returns.
        shown->model.setItems(wide({}, {}).mid(0, 1), false);
        QVERIFY(!view.currentIndex().isValid());
        shown->model.setItems(wide({}, {}), false);
        QCOMPARE(view.currentIndex().data(FileTreeModel::PathRole).toString(), QString("/r/d1/f30"));
        // The folder was removed and created again, so being open now means that its state was
        // restored by path.
        QVERIFY(view.isExpanded(view.treeModel()->indexForPath("/r/d1")));
        QCOMPARE(resets.count(), 0);
    }

    void arrowKeysShowTheFileTheyLandOn()
    {
        const auto shown = shownTree();
        FileTreeView &view = shown->view;
        // The folder stays closed, so the keys walk three rows: a.c, docs, b.c. x.md is never
        // reached.
        shown->model.setItems({file("/r/a.c", FileStatus::modified), folder("/r/docs", {file("/r/docs/x.md")}),
                       file("/r/b.c")},
                      false);
        view.setSelectedPath("/r/a.c");
        view.setFocus();
        QSignalSpy selected(&view, &FileTreeView::fileSelected);
        // Each step lists the row it lands on and all files shown up to then, so a signal sent too
        // often fails just as a missing one does.
        const struct {
            Qt::Key key;
            QString current;
            QStringList chosen;   // every file shown so far
        } steps[] = {
            {Qt::Key_Down, "/r/docs", {}},   // a folder shows nothing
            {Qt::Key_Down, "/r/b.c", {"/r/b.c"}},
            {Qt::Key_Down, "/r/b.c", {"/r/b.c"}},   // at the end: no move, nothing new
            {Qt::Key_Up, "/r/docs", {"/r/b.c"}},
            {Qt::Key_Up, "/r/a.c", {"/r/b.c", "/r/a.c"}},
        };
        for (const auto &step : steps) {
            QTest::keyClick(&view, step.key);
            QCOMPARE(view.currentIndex().data(FileTreeModel::PathRole).toString(), step.current);
            QStringList chosen;
            // A spy holds one argument list for each signal, and the path is its first argument.
            for (const QList<QVariant> &args : selected)
                chosen << args.first().toString();
            QCOMPARE(chosen, step.chosen);
        }
        QCOMPARE(view.selectedPath(), QString("/r/a.c"));
    }

    // Tab into a list with nothing chosen puts the keyboard on its first row; the first Down (or
    // Up) shows that row, never the one after it.
    void theFirstStepAfterTabShowsTheFirstRow()
    {
        // Each key gets a fresh view, because the case exists only while nothing has been chosen.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            const auto shown = shownTree();
            FileTreeView &view = shown->view;
            shown->model.setItems({file("/r/a.c", FileStatus::modified), file("/r/b.c", FileStatus::modified)}, false);
            // A widget takes keyboard focus only in an active window, so setFocus before this
            // would have no dependable effect.
            QVERIFY(QTest::qWaitForWindowActive(&view));
            QSignalSpy selected(&view, &FileTreeView::fileSelected);
            view.setFocus(Qt::TabFocusReason);
            // Tab makes the first row current but does not show it: the count of 1 after the key
            // press includes no signal from here.
            QCOMPARE(view.currentIndex().data(FileTreeModel::PathRole).toString(), QString("/r/a.c"));
            QTest::keyClick(&view, key);
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().first().toString(), QString("/r/a.c"));
            QVERIFY(view.selectionModel()->isSelected(view.currentIndex()));
            // Once the first row is shown, Down moves on as usual, whichever key came first.
            QTest::keyClick(&view, Qt::Key_Down);
            QCOMPARE(selected.last().first().toString(), QString("/r/b.c"));
        }
    }

    void groupOpenStateIsStoredUnderItsKey()
    {
        const auto shown = shownTree();
        FileTreeView &view = shown->view;
        Preferences &prefs = shown->prefs;
        // With true as the second argument the untracked file goes into a group. The group is
        // found through indexForPath like a file, with its key in place of a path.
        shown->model.setItems({file("/r/m.c", FileStatus::modified), file("/r/n.c", FileStatus::untracked)}, true);
        const QModelIndex group = view.treeModel()->indexForPath(FileTreeState::unversionedKey());
        QVERIFY(group.isValid());
        QVERIFY(!view.isExpanded(group));
        view.expand(group);
        QCOMPARE(stored(prefs), QSet<QString>{FileTreeState::unversionedKey()});
        // The same items are set again to check that the group stays open across a refresh, as a
        // folder does.
        shown->model.setItems({file("/r/m.c", FileStatus::modified), file("/r/n.c", FileStatus::untracked)}, true);
        QVERIFY(view.isExpanded(view.treeModel()->indexForPath(FileTreeState::unversionedKey())));
    }

    void copyPathPutsThePlainPathOnTheClipboard()
    {
        // The view is never shown here; building the menu and triggering its action do not need it
        // on screen.
        TreeUnderTest hidden;
        FileTreeView &view = hidden.view;
        hidden.model.setItems(tree(), false);
        std::unique_ptr<QMenu> menu(view.buildContextMenu(view.treeModel()->indexForPath("/r/README.md"), nullptr));
        QVERIFY(menu);
        QAction *copy = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == "Copy Path")
                copy = a;
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("/r/README.md"));
        // Without a row under the pointer there is no menu, and the result is null.
        QVERIFY(!view.buildContextMenu(QModelIndex(), nullptr));
    }

    void newFileAsksForANameAndAType()
    {
        // The dialog is made but not run, so the slot can type and click without blocking in a
        // modal loop.
        std::unique_ptr<QDialog> dialog(WidgetPrompter::makeTextChoiceDialog(
            "Create New File", "Enter a name for the new file:", NewFileTemplates::titles(), 0, "Create", nullptr));
        auto *name = dialog->findChild<QLineEdit *>("textValue");
        auto *type = dialog->findChild<QComboBox *>("choice");
        QPushButton *create = nullptr;
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->text() == "Create")
                create = b;
        QVERIFY(name && type && create);
        // The type list offers one entry for each template title and starts on the index passed
        // above, 0.
        QCOMPARE(type->count(), NewFileTemplates::titles().size());
        QCOMPARE(type->currentIndex(), 0);
        QVERIFY(!create->isEnabled());
        // Typed as key presses, so the button's state is checked through the edit's normal input
        // path. Text made only of spaces counts as blank.
        QTest::keyClicks(name, "   ");
        QVERIFY(!create->isEnabled());   // a blank name cannot be created
        name->setText("widget");
        QVERIFY(create->isEnabled());
        type->setCurrentIndex(2);
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        // click() does nothing on a disabled button, so the single accepted signal also shows that
        // picking a type left it enabled.
        create->click();
        QCOMPARE(accepted.count(), 1);
    }
};

ZW_QTEST_MAIN(FileTreeViewTest)
#include "tst_FileTreeView.moc"
