/*
 * Drives the change summary panel as a live widget and checks what it shows, what it emits and
 * what it leaves in the preferences. Each slot builds its own temporary directory and preferences
 * store, then one or more layouts and panels over them, so no state passes between slots. File
 * lists go in through setSummary, and results come back from the count labels, the list model's
 * rows and signal spies. Clicks are aimed at row geometry looked up by kind and path. Slots that
 * depend on settled layout or focus wait for the window to be exposed first.
 */
#include "support/QtTestMain.h"
#include <Services/Preferences.h>
#include "ViewModels/Tree/FileChangeListModel.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"
#include "ViewModels/Tree/FileRowActions.h"
#include <Views/Tree/FileChangeRowDelegate.h>
#include <ViewModels/Tree/ChangeSummaryLayout.h>
#include <Views/Tree/FileChangeSummaryView.h>
#include <support/GitRepoFixture.h>
#include <support/TestServices.h>

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Matches labels by object name, whether or not they are visible, so an empty result means that
// the labels are gone and not just hidden. The order of the result is that of the child widgets,
// which lets callers check the order of the kinds too.
QStringList countTexts(const QWidget &panel)
{
    QStringList texts;
    for (const QLabel *label : panel.findChildren<QLabel *>("count"))
        texts << label->text();
    return texts;
}
// Headings and files share one flat list of rows, so the sections are found by walking every row
// and keeping the headings.
QStringList sectionTitles(const FileChangeSummaryView &panel)
{
    QStringList titles;
    const FileChangeListModel *model = panel.listModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->isHeading(model->index(r)))
            titles << model->index(r).data().toString();
    }
    return titles;
}
// Collects every highlighted row, so comparing the result with a one-item list also proves that no
// other row is lit.
QStringList highlighted(const FileChangeSummaryView &panel)
{
    QStringList paths;
    const FileChangeListModel *model = panel.listModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r).data(FileChangeListModel::IsHighlightedRole).toBool())
            paths << model->pathAt(model->index(r));
    }
    return paths;
}
/// Clicks the row of `path` in the section of `kind` where the user would: its centre, or
/// (`onAddButton`) its add button.
void clickRow(FileChangeSummaryView &panel, FileChangeSummaryPresenter::Kind kind, const QString &path,
              bool onAddButton = false)
{
    QListView *list = panel.list();
    const QModelIndex index = panel.listModel()->indexOf(kind, path);
    // QVERIFY returns from the enclosing function on failure, which is why this helper is void. A
    // missing row records a failure and no click is sent.
    QVERIFY(index.isValid());
    // visualRect is in viewport coordinates, so a row scrolled out of sight would give a point
    // outside the viewport and the click would miss it.
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    // The add button's place is computed from the row's rectangle, so both kinds of click go to
    // the viewport and differ only in position.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      onAddButton ? FileChangeRowDelegate::addButtonRect(rect).center() : rect.center());
}
} // namespace

// Qt Test runs each private slot as one test. Everything a slot uses is local to it, so no setup
// or cleanup slots are needed.
class FileChangeSummaryViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsOnlyNonEmptyKindsAndFollowsNewSummaries()
    {
        // Declaration order matters here and in the other slots: locals are destroyed in reverse,
        // so the panel goes before the layout it was given, the layout before the store, and the
        // store before its directory.
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView panel(placement);
        panel.show();
        FileChangeSummary summary;
        summary.untrackedFiles = {"/r/a.txt", "/r/docs/b.md"};
        panel.setSummary(summary);
        // Two untracked files give one label and one heading. The four empty kinds must add
        // neither.
        QCOMPARE(countTexts(panel), QStringList{"2 Untracked"});
        QCOMPARE(sectionTitles(panel), QStringList{"Untracked Files"});

        summary.modifiedFiles = {"/r/m.c"};
        summary.deletedFiles = {"/r/d.c"};
        // Emptying the kind shown so far checks that a new summary replaces the old one: the
        // untracked label and heading must go.
        summary.untrackedFiles.clear();
        panel.setSummary(summary);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into two macro arguments. One-item lists do not need them.
        QCOMPARE(countTexts(panel), (QStringList{"1 Modified", "1 Deleted"}));
        QCOMPARE(sectionTitles(panel), (QStringList{"Modified Files", "Deleted Files"}));
        // Nothing has been stored in this fresh preferences file, so this is the default height.
        QCOMPARE(panel.listHeight(), 200);
    }

    void everyCountShowsWholeInANarrowSidebar()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView panel(placement);
        FileChangeSummary summary;
        // All five kinds are filled, which gives the largest number of count labels the width has
        // to hold.
        summary.modifiedFiles = {"/r/a.c", "/r/b.c", "/r/c.c"};
        summary.renamedFiles = {"/r/r.c"};
        summary.newFiles = {"/r/n.c"};
        summary.untrackedFiles = {"/r/u.c", "/r/v.c"};
        summary.deletedFiles = {"/r/d.c"};
        panel.setSummary(summary);
        panel.resize(300, 500);
        panel.show();
        // Label geometry is read below, so the layout has to have run at the final size first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.width(), 300); // the counts must not hold the sidebar wider than the user made it
        const QList<QLabel *> counts = panel.findChildren<QLabel *>("count");
        QCOMPARE(counts.size(), 5);
        // Bounding rectangle of the labels visited so far. Geometry is relative to the parent, so
        // the rectangles compare only between labels of one parent.
        QRect used;
        for (const QLabel *label : counts) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text() + " is clipped"));
            // right() is left + width - 1, so a label 300 wide at x 0 in a parent 300 wide ends at
            // 299 and still fits.
            QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(label->text() + " runs out"));
            QVERIFY2(!used.intersects(label->geometry()), qPrintable(label->text() + " overlaps another count"));
            // united() also covers the gaps, so the overlap check is stricter than label against
            // label: after labels at 0 to 50 and 100 to 150 in one line, a third at 60 to 90 would
            // fail.
            used = used.united(label->geometry());
        }
    }

    void collapseIsRememberedAndSectionsGoAway()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        FileChangeSummary summary;
        summary.modifiedFiles = {"/r/m.c"};
        {
            // This layout and panel live in an inner scope, so they are gone before the second
            // pair is built. The reopened panel can learn the collapsed state only from the store.
            ChangeSummaryLayout placement(prefs);
            FileChangeSummaryView panel(placement);
            panel.resize(300, 400);
            panel.setSummary(summary);
            panel.show();
            QVERIFY(panel.isExpanded());
            clickRow(panel, FileChangeSummaryPresenter::Kind::modified, "/r/m.c");
            QCOMPARE(highlighted(panel), QStringList{"/r/m.c"});
            panel.toggleExpanded();
            QVERIFY(!panel.isExpanded());
            QVERIFY(!panel.list()->isVisible());
            QVERIFY(countTexts(panel).isEmpty());
            panel.toggleExpanded();
            QVERIFY(highlighted(panel).isEmpty()); // a section shown again starts without a highlight
            // The third toggle ends on collapsed (open, closed, open, closed), so the value read
            // below is false and differs from the state the panel started in.
            panel.toggleExpanded();
        }
        QCOMPARE(prefs.value(FileChangeSummaryPresenter::expandedKey()).toBool(), false);
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView reopened(placement);
        reopened.setSummary(summary);
        reopened.show();
        QVERIFY(!reopened.isExpanded());
    }

    // Two values are in play, the window's flag and the stored one. Showing the panel copies the
    // stored value to the flag, the button changes both, and a change of the flag from outside
    // reaches the panel but not the store.
    void expandedStateIsTheWindowsAndTheRememberedOneSeedsItOnShow()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        // Stored as the opposite of the window's flag, so each check can tell which of the two the
        // panel followed.
        prefs.setValue(FileChangeSummaryPresenter::expandedKey(), false);
        FileChangeSummary summary;
        summary.modifiedFiles = {"/r/m.c"};
        bool windowFlag = true; // a new window's showFileChangeSummary
        ChangeSummaryLayout placement(prefs);
        // Both lambdas hold windowFlag by reference, so it has to be declared before the layout
        // and outlive it.
        placement.bindShowFileChangeSummary([&] { return windowFlag; }, [&](bool show) { windowFlag = show; });
        FileChangeSummaryView panel(placement);
        panel.setSummary(summary);
        QVERIFY(panel.isExpanded()); // the window's value until the panel comes on screen
        panel.show();
        // The flag itself must turn false, which shows that the remembered value went through the
        // bound setter and not just into the panel.
        QVERIFY(!windowFlag && !panel.isExpanded());

        // The button flips the window's flag and remembers the new state.
        panel.toggleExpanded();
        QVERIFY(windowFlag && panel.isExpanded());
        QCOMPARE(prefs.value(FileChangeSummaryPresenter::expandedKey()), QVariant(true));
        QCOMPARE(countTexts(panel), QStringList{"1 Modified"});

        // A change of the window's flag elsewhere collapses the panel without touching the memory.
        windowFlag = false;
        // The variable was written directly, past the bound setter, so the panel learns of the
        // change only through this signal.
        Q_EMIT placement.showFileChangeSummaryChanged();
        QVERIFY(!panel.isExpanded());
        QVERIFY(countTexts(panel).isEmpty());
        QCOMPARE(prefs.value(FileChangeSummaryPresenter::expandedKey()), QVariant(true));

        // Shown again, it takes the remembered state once more.
        panel.hide();
        panel.show();
        // The flag was false and the store true, so the store wins on show and writes the flag
        // back.
        QVERIFY(windowFlag && panel.isExpanded());
    }

    void sharedHeightFollowsThePreference()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        // Each window keeps its own layout over the one store.
        ChangeSummaryLayout placementA(prefs), placementB(prefs);
        FileChangeSummaryView a(placementA), b(placementB);
        a.show();
        b.show();
        // Written straight to the store while both panels are already up, so each must react to
        // the change and not just read the height when built. The stored double 320.0 comes back
        // as the integer 320.
        prefs.setValue(FileChangeSummaryPresenter::heightKey(), 320.0);
        QCOMPARE(a.listHeight(), 320);
        QCOMPARE(b.listHeight(), 320);
    }

    void clickingOrTheKeysReachARowAndOnlyTheClickedOneIsHighlighted()
    {
        using K = FileChangeSummaryPresenter::Kind;
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView panel(placement);
        panel.resize(300, 400);
        panel.show();
        FileChangeSummary summary;
        summary.modifiedFiles = {"/r/m1.c", "/r/m2.c"};
        summary.deletedFiles = {"/r/gone.c"};
        panel.setSummary(summary);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy selected(&panel, &FileChangeSummaryView::fileSelected);

        clickRow(panel, K::modified, "/r/m2.c");
        clickRow(panel, K::deleted, "/r/gone.c"); // a deleted file still selects
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(0).at(0).toString(), QString("/r/m2.c"));
        QCOMPARE(selected.at(1).at(0).toString(), QString("/r/gone.c"));
        // The first click lit m2.c. The second must move the highlight and not add to it.
        QCOMPARE(highlighted(panel), QStringList{"/r/gone.c"});

        // Headings select nothing; a refresh with the same files keeps the highlight.
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {},
                          panel.list()->visualRect(panel.listModel()->index(0)).center());
        QCOMPARE(selected.count(), 2);
        FileChangeSummary same;
        // Joined at run time so that the string has the same text but its own storage. The
        // highlight has to survive by comparing paths by value.
        same.modifiedFiles = {"/r/m1.c", QString("/r/m2") + ".c"};
        same.deletedFiles = {"/r/gone.c"};
        panel.setSummary(same);
        QCOMPARE(highlighted(panel), QStringList{"/r/gone.c"});
        // Modified rows offer no menu, and the result is then null instead of an empty menu.
        QVERIFY(!panel.buildRowMenu(panel.listModel()->indexOf(K::modified, "/r/m1.c"), nullptr));

        // The keys go from file row to file row, over the headings: Home to the first file, End
        // to the last, the arrows across a section's end.
        QListView *list = panel.list();
        list->setFocus();
        const auto current = [&] { return panel.listModel()->pathAt(list->currentIndex()); };
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(current(), QString("/r/gone.c"));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(current(), QString("/r/m1.c"));
        // The rows are heading, m1.c, m2.c, heading, gone.c. The first Down reaches m2.c and the
        // second skips the heading to gone.c; the Up below skips it again on the way back.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(current(), QString("/r/gone.c"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(current(), QString("/r/m2.c"));
    }

    void untrackedRowsAddToGitAndToTheIgnoreFile()
    {
        GitRepoFixture repo;
        repo.write("kept.txt", "k\n");
        repo.commitAll("initial");
        // Written after the commit, since commitAll before this point would have left them
        // tracked.
        repo.write("new.txt", "n\n");
        repo.write("build.log", "l\n");
        int refreshes = 0;
        FileRowActions::Hooks hooks;
        // Opens a new Repository on each call and returns nothing if that fails.
        hooks.repository = [&repo]() -> std::optional<Repository> {
            Repository r(std::make_shared<GitRunner>(), repo.path());
            if (!r.open())
                return std::nullopt;
            return r;
        };
        hooks.refresh = [&refreshes] { ++refreshes; };
        TestServices services;
        // The panel is handed this object's address, so it is declared first and destroyed last.
        FileRowActions actions(hooks, services);

        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView panel(placement);
        panel.setActions(&actions);
        panel.resize(300, 400);
        panel.show();
        FileChangeSummary summary;
        summary.untrackedFiles = {repo.absolutePath("build.log"), repo.absolutePath("new.txt")};
        panel.setSummary(summary);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy selected(&panel, &FileChangeSummaryView::fileSelected);

        using K = FileChangeSummaryPresenter::Kind;
        // Built with no parent, so the unique_ptr is the menu's sole owner.
        std::unique_ptr<QMenu> menu(
            panel.buildRowMenu(panel.listModel()->indexOf(K::untracked, repo.absolutePath("build.log")), nullptr));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("Add to Git"));
        QCOMPARE(menu->actions()[1]->text(), QString("Add to .gitignore"));
        menu->actions()[1]->trigger();
        // The work may finish after trigger() returns. Waiting for the refresh hook runs the event
        // loop until then, and the ignore file is read only afterwards.
        QTRY_COMPARE(refreshes, 1);
        QFile ignore(repo.absolutePath(".gitignore"));
        QVERIFY(ignore.open(QIODevice::ReadOnly));
        // The leading slash ties the pattern to the directory of the ignore file, so a build.log
        // in a subfolder is not ignored.
        QCOMPARE(ignore.readAll(), QByteArray("/build.log\n"));

        // The add button stages the file and does not also select the row.
        clickRow(panel, K::untracked, repo.absolutePath("new.txt"), true);
        QTRY_COMPARE(refreshes, 2);
        // The first column is the index and the second the working tree: A then a blank means
        // added to the index with no further change on disk.
        QCOMPARE(QString::fromUtf8(repo.git({"status", "--porcelain", "--", "new.txt"}).out), QString("A  new.txt\n"));
        QCOMPARE(selected.count(), 0);
    }

    void aHundredThousandChangesAddNoWidgets()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        ChangeSummaryLayout placement(prefs);
        FileChangeSummaryView panel(placement);
        panel.resize(300, 400);
        panel.show();
        FileChangeSummary few;
        few.untrackedFiles = {"/r/inbox/a.json"};
        few.modifiedFiles = {"/r/m.c"};
        panel.setSummary(few);
        // Taken with a modified and an untracked file present. The large summary has the same two
        // kinds, so the number of count labels cannot account for a difference.
        const qsizetype widgetsForFew = panel.findChildren<QWidget *>().size();

        FileChangeSummary many = few;
        many.untrackedFiles.clear();
        // The number is padded to six digits: 7 gives part-000007.json and the last one, 99999,
        // gives part-099999.json.
        for (int i = 0; i < 100000; ++i)
            many.untrackedFiles << QStringLiteral("/r/inbox/part-%1.json").arg(i, 6, 10, QLatin1Char('0'));
        panel.setSummary(many);
        QCOMPARE(panel.findChildren<QWidget *>().size(), widgetsForFew);
        QCOMPARE(countTexts(panel), (QStringList{"1 Modified", "100000 Untracked"}));

        // The last row is reachable and draws as the others do.
        const QModelIndex last =
            panel.listModel()->indexOf(FileChangeSummaryPresenter::Kind::untracked, "/r/inbox/part-099999.json");
        panel.list()->scrollTo(last);
        QVERIFY(panel.list()->viewport()->rect().contains(panel.list()->visualRect(last).center()));
        // The row's path is split in two: the display text carries the bare file name and the
        // folder has a role of its own.
        QCOMPARE(last.data().toString(), QString("part-099999.json"));
        QCOMPARE(last.data(FileChangeListModel::FolderRole).toString(), QString("inbox"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included here,
// after the class.
ZW_QTEST_MAIN(FileChangeSummaryViewTest)
#include "tst_FileChangeSummaryView.moc"
