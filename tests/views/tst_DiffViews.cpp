// The diff views: loading through the view model, the display modes, the enhanced view's
// header, navigation and connectors following scrolling, long lines, and following the window's
// refreshes.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include <support/GitRepoFixture.h>
#include <support/LoadingDiff.h>
#include <support/ScratchFolder.h>
#include <support/TestServices.h>
#include <ViewModels/Diff/DiffDisplayOptions.h>
#include <support/ScriptedPrompter.h>
#include <WindowManagement/AppState.h>
#include "Git/Repository.h"
#include <Services/Preferences.h>
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <Views/Diff/DiffCountLabel.h>
#include <Views/Diff/DiffLinesView.h>
#include <Views/Diff/DiffView.h>
#include <Views/Diff/MinimalSideBySideView.h>
#include <Views/Diff/OptimizedSideBySideView.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QToolButton>
#include <QSemaphore>
#include <QtTest>
#include <functional>

namespace {

/// A file of `lines` lines and a diff that changes every tenth one.
struct BigChange {
    // The file as it stands after the change, that is, the new side of the diff only.
    QString text;
    QString diff;
    // With 20000 lines, every tenth is replaced: 2000 removed rows, 2000 added rows and 18000
    // unchanged ones.
    explicit BigChange(int lines)
    {
        // Both sides have the same count because each replaced line swaps one row for one: 18000
        // kept plus 2000 changed make 20000 on either side. The one arg() call fills both places.
        diff = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,%1 +1,%1 @@\n").arg(lines);
        for (int i = 1; i <= lines; ++i) {
            const QString line = QStringLiteral("line %1").arg(i);
            if (i % 10 == 0) {
                diff += QStringLiteral("-old ") + line + QLatin1Char('\n');
                diff += QStringLiteral("+") + line + QLatin1Char('\n');
            } else {
                diff += QStringLiteral(" ") + line + QLatin1Char('\n');
            }
            text += line + QLatin1Char('\n');
        }
    }
};

} // namespace

// Most tests here give loadingDiff a lambda that returns diff text, so no repository is needed;
// those on a single widget build a ProcessedDiff by hand, and the last test drives a whole window
// over a real repository. A DiffView loads asynchronously, so a test waits for displayUpdated
// before it reads the presenter or the content widget.
class tst_DiffViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test gets fresh preferences, so a display mode set in one does not reach the next. The
    // order matters: the services are built on the scratch preferences, and the options on both.
    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        m_services = std::make_unique<TestServices>(m_scratch->prefs());
        m_options = std::make_unique<DiffDisplayOptions>(m_scratch->prefs(), m_services->services().anthropic);
    }
    // The reverse of init(): the options go before the services they were built from, and the
    // folder that holds the preferences goes last.
    void cleanup()
    {
        m_options.reset();
        m_services.reset();
        m_scratch.reset();
    }

    void aLargeDiffOpensInEveryMode()
    {
        // The expected numbers below all follow from 20000: 2000 lines replaced and one hunk,
        // which adds one separator row.
        const BigChange change(20000);
        const QString path = write("big.txt", change.text.toUtf8());
        const QString diff = change.diff;
        DiffView view(loadingDiff(path, [diff](const QString &) { return diff; }), *m_options);
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.resize(900, 600);
        view.show();
        QVERIFY(updated.wait(10000));
        QCOMPARE(view.viewModel()->presenter().addedCount(), 2000);
        QCOMPARE(view.viewModel()->presenter().removedCount(), 2000);
        QVERIFY2(qobject_cast<MinimalSideBySideView *>(view.contentWidget()), "side by side, minimal by default");

        // Writing the preference is enough to switch the view, and it does so at once: the next
        // line reads the new content widget without running the event loop. A pointer to the
        // earlier content widget should not be used after this.
        m_scratch->prefs().setValue("useEnhancedSideBySide", true);
        auto *enhanced = qobject_cast<OptimizedSideBySideView *>(view.contentWidget());
        QVERIFY(enhanced);
        // The column takes its rows in passes from the event loop, so its block count is complete
        // only once it says it is filled.
        QTRY_VERIFY_WITH_TIMEOUT(enhanced->rightColumn()->isFilled(), 20000);
        // The new side has 20000 lines, plus the separator row that stands for the hunk header.
        QCOMPARE(enhanced->rightColumn()->document()->blockCount(), 20001);

        for (auto *button : view.findChildren<QPushButton *>())
            if (button->text() == "Unified")
                button->click();
        auto *unified = qobject_cast<DiffLinesView *>(view.contentWidget());
        QVERIFY(unified);
        // The unified list shows a replaced line twice, as removed and as added: 18000 unchanged,
        // 2000 removed, 2000 added and one separator make 22001 rows.
        QCOMPARE(unified->lines().size(), 20000 + 2000 + 1);
        QVERIFY(unified->lines().first().changeType == DiffLine::ChangeType::contextSeparator);
    }

    // A diff cut inside a hunk: both headers say their counts are of the lines shown, beside
    // the banner's count of the whole change; a whole diff's headers say nothing of the kind.
    void theCountsOfACutDiffSayTheyAreOfTheLinesShown()
    {
        const QString path = write("cut.txt", "1\n2\n3\n");
        // Both passes show the same four rows and differ only in the hunk header, so the header's
        // count alone decides what the scope label says.
        for (const bool cut : {true, false}) {
            // The cut header promises 2000000 new lines but only three follow. The whole one
            // promises three and has them.
            const QString diff = cut ? QStringLiteral("@@ -1 +1,2000000 @@\n-a\n+1\n+2\n+3\n")
                                     : QStringLiteral("@@ -1 +1,3 @@\n-a\n+1\n+2\n+3\n");
            // The first pass leaves the enhanced view switched on, so each pass sets the starting
            // mode itself.
            m_scratch->prefs().setValue("useEnhancedSideBySide", false);
            DiffView view(loadingDiff(path, [diff](const QString &) { return diff; }), *m_options);
            QSignalSpy updated(&view, &DiffView::displayUpdated);
            view.show();
            QVERIFY(updated.wait(10000));
            const auto scopes = [&view] {
                // Only labels on screen count, because a header that is hidden in the current mode
                // may still have its scope label among the children.
                QStringList shown;
                for (QLabel *label : view.findChildren<QLabel *>("diffCountsScope"))
                    if (label->isVisible())
                        shown << label->text();
                return shown;
            };
            // The rows +1, +2 and +3 make three added lines. The removed line has a count of its
            // own.
            QCOMPARE(view.findChildren<DiffCountLabel *>().first()->text(), QStringLiteral("3"));
            QCOMPARE(scopes(), cut ? QStringList{"in the lines shown"} : QStringList{});
            m_scratch->prefs().setValue("useEnhancedSideBySide", true);
            auto *enhanced = qobject_cast<OptimizedSideBySideView *>(view.contentWidget());
            QVERIFY(enhanced);
            // The enhanced view's own header is the one on screen.
            QCOMPARE(scopes(), cut ? QStringList{"in the lines shown"} : QStringList{});
            // In a whole diff the enhanced header has no scope label at all, not merely a hidden
            // one.
            QCOMPARE(enhanced->findChildren<QLabel *>("diffCountsScope").size(), cut ? 1 : 0);
        }
    }

    // While the diff loads the view itself holds the keyboard; a screen reader there hears
    // whose diff it is and that it is loading, then that it is the diff.
    void aDiffStillLoadingTellsAScreenReaderWhatItIs()
    {
        const QString path = write("slow.txt", "x\n");
        // The semaphore starts empty, so the loader stands still in acquire() until the test
        // releases it, which holds the view in its loading state for as long as the checks need.
        // The loader has to run off this thread, or nothing would get as far as release(). It
        // shares ownership of the gate and so does not depend on this function's locals.
        auto gate = std::make_shared<QSemaphore>(0);
        DiffView view(loadingDiff(path,
                                  [gate](const QString &) {
                                      gate->acquire();
                                      return QStringLiteral("@@ -1 +1 @@\n-a\n+x\n");
                                  }),
                      *m_options);
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.focusText();
        // There is no text to focus yet, so focusText() leaves the keyboard with the view itself.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&view));
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), QStringLiteral("Loading diff of slow.txt"));
        // One release lets exactly one load through.
        gate->release();
        QVERIFY(updated.wait(10000));
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), QStringLiteral("Diff of slow.txt"));
        // The request made while loading still holds: once the diff is there, the focus has moved
        // from the view into its content.
        QVERIFY(QApplication::focusWidget() && view.contentWidget()->isAncestorOf(QApplication::focusWidget()));
    }

    void gitsErrorIsShownAndAFileWithoutChangesSaysSo()
    {
        const QString path = write("a.txt", "x\n");
        // The return type is spelled out because the lambda would otherwise be deduced to return a
        // bare GitFailure and not the outcome that can hold either a diff or a failure.
        DiffView failing(loadingDiff(path, [](const QString &) -> GitOutcome<FileDiff> { return GitFailure{"fatal: broken", {}}; }),
                         *m_options);
        QSignalSpy failed(&failing, &DiffView::displayUpdated);
        failing.show();
        QVERIFY(failed.wait(10000));
        QVERIFY(labelTexts(failing).join('|').contains("fatal: broken"));

        // An empty diff text is a successful load that found no changes, which is a different case
        // from the failure above.
        DiffView clean(loadingDiff(path, [](const QString &) { return QString(); }), *m_options);
        QSignalSpy loaded(&clean, &DiffView::displayUpdated);
        clean.show();
        QVERIFY(loaded.wait(10000));
        const QString texts = labelTexts(clean).join('|');
        QVERIFY(texts.contains("No Changes"));
        QVERIFY(texts.contains("This file has no uncommitted changes."));
        // With nothing to draw there is no content widget, so code that uses contentWidget() has
        // to expect null.
        QVERIFY(!clean.contentWidget());
    }

    void navigationStepsThroughChangesAndStopsAtTheEnds()
    {
        // Removed old rows 4, 5, 9 and one added new row 5, plus separators in front.
        ProcessedDiff diff;
        // The rows are numbered from 0 here, so a row's index and its line number are the same in
        // the checks below.
        for (int i = 0; i < 12; ++i) {
            diff.oldLines << DiffLine{i, QStringLiteral("o%1").arg(i),
                                      (i == 4 || i == 5 || i == 9) ? DiffLine::ChangeType::removed
                                                                   : DiffLine::ChangeType::unchanged};
            diff.newLines << DiffLine{i, QStringLiteral("n%1").arg(i),
                                      i == 5 ? DiffLine::ChangeType::added : DiffLine::ChangeType::unchanged};
        }
        OptimizedSideBySideView view(diff, "f.txt");
        view.resize(800, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The view opens on the first change, old row 4, without a key being pressed.
        QCOMPARE(view.model()->currentChangeIndex(), 0);
        QCOMPARE(view.leftColumn()->highlightedRow(), 4);
        view.leftColumn()->setFocus();
        // Going back from the first change stays there and does not wrap round to the last one.
        QTest::keyClick(view.leftColumn(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(view.model()->currentChangeIndex(), 0);
        // Three presses reach the last change, and the other two must leave it there.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view.leftColumn(), Qt::Key_BracketRight, Qt::ControlModifier);
        // The removed rows 4, 5 and 9 have the indexes 0, 1 and 2, and added row 5 has index 3.
        // The old side's changes come first, even though old row 9 lies further down than new row
        // 5.
        QCOMPARE(view.model()->currentChangeIndex(), 3);
        QCOMPARE(view.rightColumn()->highlightedRow(), 5);
        // Only the side that holds the current change is highlighted; -1 stands for no row.
        QCOMPARE(view.leftColumn()->highlightedRow(), -1);
        // Row 5 is the only one changed on both sides, so it alone gets a connector.
        QCOMPARE(view.visibleCurves().size(), 1);
    }

    void theChangeKeysWorkWhereverFocusIsInTheWindow()
    {
        ProcessedDiff diff;
        // Only old rows 2 and 6 are changed, which gives two changes, indexes 0 and 1: one step
        // forward and one back.
        for (int i = 0; i < 8; ++i) {
            diff.oldLines << DiffLine{i, QStringLiteral("o%1").arg(i),
                                      (i == 2 || i == 6) ? DiffLine::ChangeType::removed : DiffLine::ChangeType::unchanged};
            diff.newLines << DiffLine{i, QStringLiteral("n%1").arg(i), DiffLine::ChangeType::unchanged};
        }
        QWidget window;
        // The line edit is a sibling of the view, not a child, so a key pressed in it reaches the
        // view only if the shortcut covers the whole window.
        auto *elsewhere = new QLineEdit(&window);
        auto *view = new OptimizedSideBySideView(diff, "f.txt", &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(elsewhere);
        layout->addWidget(view);
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        QCOMPARE(view->model()->currentChangeIndex(), 0);
        QTest::keyClick(elsewhere, Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(view->model()->currentChangeIndex(), 1);
        QTest::keyClick(elsewhere, Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(view->model()->currentChangeIndex(), 0);
        // Stepping through the changes from elsewhere must not take the keyboard away from where
        // the user is typing.
        QVERIFY(elsewhere->hasFocus());
        // A screen reader knows the navigation buttons by their accessible names, so these are
        // checked rather than any caption.
        QStringList names;
        for (auto *button : view->findChildren<QToolButton *>())
            names << button->accessibleName();
        QVERIFY2(names.contains("Previous Change") && names.contains("Next Change"), qPrintable(names.join('|')));
    }

    void connectorsFollowEachColumnsScrolling()
    {
        ProcessedDiff diff;
        // Rows 3, 23, 43 and so on are changed on both sides, which makes 20 pairs over 400 rows,
        // each pair on the same row left and right.
        for (int i = 0; i < 400; ++i) {
            diff.oldLines << DiffLine{i + 1, QStringLiteral("old %1").arg(i),
                                      i % 20 == 3 ? DiffLine::ChangeType::removed : DiffLine::ChangeType::unchanged};
            diff.newLines << DiffLine{i + 1, QStringLiteral("new %1").arg(i),
                                      i % 20 == 3 ? DiffLine::ChangeType::added : DiffLine::ChangeType::unchanged};
        }
        OptimizedSideBySideView view(diff, "f.txt");
        view.resize(800, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Both columns go to the top first, whatever position the view opened at, so that the two
        // ends of a pair start out level.
        view.leftColumn()->verticalScrollBar()->setValue(0);
        view.rightColumn()->verticalScrollBar()->setValue(0);
        // Lets whatever the scrolling queued run before the curves are read.
        QCoreApplication::processEvents();
        const auto before = view.visibleCurves();
        QVERIFY(!before.isEmpty());
        const auto first = before.first();
        // With both columns at the top, row 3 is at the same height on either side and its
        // connector is flat.
        QCOMPARE(first.start.y(), first.end.y());

        view.rightColumn()->verticalScrollBar()->setValue(2);
        QCoreApplication::processEvents();
        const auto after = view.visibleCurves();
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.first().start.y(), first.start.y()); // the left column did not move
        QVERIFY(after.first().end.y() < first.end.y());     // the right end moved up with its column
        // A curve starts at the left column and ends at the right one.
        QVERIFY(after.first().end.x() > after.first().start.x());

        // Scrolled far apart, a pair with one end on screen still crosses the gap, heading off
        // the edge where its other end lies; pairs with no end on screen are left out.
        view.leftColumn()->verticalScrollBar()->setValue(0);
        view.rightColumn()->verticalScrollBar()->setValue(200);
        QCoreApplication::processEvents();
        const auto apart = view.visibleCurves();
        QVERIFY(!apart.isEmpty());
        // One end inside the view's height is enough for a curve to be listed; the other may lie
        // anywhere.
        for (const auto &curve : apart)
            QVERIFY((curve.start.y() >= 0 && curve.start.y() <= view.height()) || (curve.end.y() >= 0 && curve.end.y() <= view.height()));
        QVERIFY(apart.first().end.y() < 0);   // its right end is far above the right column's top
        // The range gives the first and the last visible row. An end below 100 shows that it stops
        // with the viewport and not at row 399.
        const auto rows = view.leftColumn()->visibleRowRange();
        QCOMPARE(rows.first, 0);
        QVERIFY(rows.second > 0 && rows.second < 100);
        // A row outside the visible range has its place worked out from the nearest known row, one
        // line spacing for each row between: ten rows past the last visible one is ten spacings
        // further down. This is how a curve can head for an end that is off screen.
        const double line = view.leftColumn()->fontMetrics().lineSpacing();
        QCOMPARE(view.leftColumn()->rowRectOrEstimate(rows.second + 10, rows)->top(),
                 view.leftColumn()->rowRect(rows.second)->top() + 10 * line);
        // For a row inside the range the measured rectangle is returned, not an estimate.
        QCOMPARE(view.leftColumn()->rowRectOrEstimate(2, rows), view.leftColumn()->rowRect(2));

        // Switching the connectors off narrows the gap and removes the curves' overlay.
        view.model()->setShowConnectorLines(false);
        QCoreApplication::processEvents();
        // With the connectors off, a width of 1 is all that is left between the columns.
        QCOMPARE(view.model()->gapWidth(), 1);
    }

    void enhancedHeaderNamesTheFileAndCountsWithSymbols()
    {
        ProcessedDiff diff;
        // A separator row has no line number, since it stands for skipped lines and not for a line
        // of the file.
        diff.oldLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{1, "gone", DiffLine::ChangeType::removed},
                         DiffLine{2, "kept", DiffLine::ChangeType::unchanged},
                         DiffLine{3, "gone too", DiffLine::ChangeType::removed}};
        // Three added rows here and two removed ones above differ in number on purpose for the
        // checks below: together they give the "1 / 5", and apart they tell the two count labels
        // from each other.
        diff.newLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{1, "new", DiffLine::ChangeType::added},
                         DiffLine{2, "kept", DiffLine::ChangeType::unchanged},
                         DiffLine{3, "newer", DiffLine::ChangeType::added},
                         DiffLine{4, "newest", DiffLine::ChangeType::added}};
        // The path has folders in it because the header is to show the last part only.
        OptimizedSideBySideView view(diff, "/some/where/Parser.swift");
        view.resize(900, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Exact matches are looked for here, so "Parser.swift" would not be found inside a label
        // that showed the full path.
        QStringList texts = labelTexts(view);
        QVERIFY2(texts.contains("Parser.swift"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("1 / 5"));
        QVERIFY(texts.contains("Original") && texts.contains("Modified"));
        QVERIFY(!texts.join('|').contains("added") && !texts.join('|').contains("removed"));

        // Added first, then removed, each a plain number beside its symbol.
        const auto counts = view.findChildren<DiffCountLabel *>();
        QCOMPARE(counts.size(), 2);
        // The labels are told apart by their count, because the order findChildren() returns does
        // not say where they stand on screen.
        DiffCountLabel *added = counts[0]->count() == 3 ? counts[0] : counts[1];
        DiffCountLabel *removed = added == counts[0] ? counts[1] : counts[0];
        QCOMPARE(added->text(), QString("3"));
        QCOMPARE(removed->text(), QString("2"));
        QVERIFY(added->isVisible() && removed->isVisible());
        // The order the user sees is a matter of position, so the x coordinates are compared.
        QVERIFY(added->x() < removed->x());

        auto *connectors = view.findChild<QCheckBox *>();
        QVERIFY(connectors && connectors->isVisible());
        // The box has no caption, so its tooltip has to say what it does.
        QCOMPARE(connectors->text(), QString());
        QCOMPARE(connectors->toolTip(), QString("Show connector lines"));
        QVERIFY(connectors->isChecked());
        // The click goes through the box to the model, which then narrows the gap just as a direct
        // call to the model does.
        connectors->click();
        QVERIFY(!view.model()->showConnectorLines());
        QCOMPARE(view.model()->gapWidth(), 1);

        // Without changes: no navigation and no counts, the switch stays.
        ProcessedDiff same;
        same.oldLines = same.newLines = {DiffLine{1, "kept", DiffLine::ChangeType::unchanged}};
        OptimizedSideBySideView quiet(same, "b.txt");
        quiet.resize(900, 400);
        quiet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&quiet));
        texts = labelTexts(quiet);
        // A position counter without changes could only read "0 / 0" or "1 / 0", so neither may
        // appear.
        QVERIFY2(!texts.contains("0 / 0") && !texts.contains("1 / 0"), qPrintable(texts.join('|')));
        for (auto *count : quiet.findChildren<DiffCountLabel *>())
            QVERIFY(!count->isVisible());
        QVERIFY(quiet.findChild<QCheckBox *>()->isVisible());
    }

    void everyLineReachesAScreenReaderWithItsKind()
    {
        ProcessedDiff diff;
        // The markup in the removed line shows that a reader hears the characters as they are, not
        // a formatted text.
        diff.oldLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{3, "keep", DiffLine::ChangeType::unchanged},
                         DiffLine{4, "old <b>text</b>", DiffLine::ChangeType::removed}};
        // An added line without text would otherwise be read as nothing, so it is announced as
        // "(empty)".
        diff.newLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{3, "keep", DiffLine::ChangeType::unchanged},
                         DiffLine{4, "", DiffLine::ChangeType::added}};
        diff.unifiedLines = {DiffLine{std::nullopt, "@@ -3,2 +3,2 @@", DiffLine::ChangeType::contextSeparator},
                             DiffLine{3, "keep", DiffLine::ChangeType::unchanged},
                             DiffLine{4, "old <b>text</b>", DiffLine::ChangeType::removed},
                             DiffLine{4, "", DiffLine::ChangeType::added}};
        DiffLinesView unified(true);
        unified.setLines(diff.unifiedLines);
        MinimalSideBySideView sideBySide(diff, "f.txt");
        // `shown` is the window to open and activate, and `column` the list to question inside it.
        // For the unified view they are the same widget.
        const struct {
            const char *name;
            QWidget *shown;
            DiffLinesView *column;
            QStringList heard;
        } cases[] = {
            {"unified", &unified, &unified,
             {"Skipped lines: @@ -3,2 +3,2 @@", "Unchanged, line 3: keep", "Removed, line 4: old <b>text</b>",
              "Added, line 4: (empty)"}},
            {"old side", &sideBySide, sideBySide.leftColumn(),
             {"Skipped lines: ...", "Unchanged, line 3: keep", "Removed, line 4: old <b>text</b>"}},
            {"new side", &sideBySide, sideBySide.rightColumn(),
             {"Skipped lines: ...", "Unchanged, line 3: keep", "Added, line 4: (empty)"}},
        };
        for (const auto &c : cases) {
            c.shown->resize(700, 400);
            c.shown->show();
            c.shown->activateWindow();
            // The window has to be active, or the column would not get the focus that focusChild()
            // depends on.
            QVERIFY(QTest::qWaitForWindowActive(c.shown));
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(c.column);
            QVERIFY2(list && list->role() == QAccessible::List, c.name);
            QStringList heard;
            // Each line is checked in both directions, from list to line and from line back to
            // list and index, because a screen reader moves both ways. The rectangle must not be
            // empty either, as it tells where the line is on screen.
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface *line = list->child(i);
                QVERIFY2(line && line->role() == QAccessible::ListItem && line->parent() == list, c.name);
                QVERIFY2(list->indexOfChild(line) == i, c.name);
                QVERIFY2(!line->rect().isEmpty(), c.name);
                heard << line->text(QAccessible::Name);
            }
            QCOMPARE(heard, c.heard);
            // The line the cursor is on is the one a reader is on.
            c.column->setFocus();
            // Block 2 is the third row. Blocks and accessible children are numbered alike, so the
            // cursor's block is also the index of the child expected to have the focus.
            QTextCursor cursor(c.column->document()->findBlockByNumber(2));
            c.column->setTextCursor(cursor);
            QCOMPARE(list->focusChild(), list->child(2));
        }
    }

    void longLinesAreCutInEveryViewAndCopyWhole()
    {
        QString huge;
        // The piece is 20 characters long, so 50000 of them bring the line to exactly 1000000
        // characters.
        while (huge.size() < 1000 * 1000)
            huge += QStringLiteral("{\"key\": [1, 2, 3]}, ");
        ProcessedDiff diff;
        diff.oldLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{1, "short", DiffLine::ChangeType::removed}};
        diff.newLines = {DiffLine{std::nullopt, "...", DiffLine::ChangeType::contextSeparator},
                         DiffLine{1, huge, DiffLine::ChangeType::added}};
        diff.unifiedLines = {DiffLine{std::nullopt, "@@ -1 +1 @@", DiffLine::ChangeType::contextSeparator},
                             DiffLine{1, "short", DiffLine::ChangeType::removed},
                             DiffLine{1, huge, DiffLine::ChangeType::added}};
        // Each entry makes its view only when its turn comes, so one view at a time holds the huge
        // line.
        struct View {
            const char *name;
            std::function<std::pair<QWidget *, DiffLinesView *>()> make; ///< the view and its column holding the line
        };
        const View views[] = {
            {"unified", [&] { auto *v = new DiffLinesView(true); v->setLines(diff.unifiedLines); return std::pair<QWidget *, DiffLinesView *>(v, v); }},
            {"minimal side by side", [&] { auto *v = new MinimalSideBySideView(diff, "f.json"); return std::pair<QWidget *, DiffLinesView *>(v, v->rightColumn()); }},
            {"enhanced side by side", [&] { auto *v = new OptimizedSideBySideView(diff, "f.json"); return std::pair<QWidget *, DiffLinesView *>(v, v->rightColumn()); }},
        };
        for (const View &entry : views) {
            // The column is either the widget itself or a part of it, so only the widget is owned
            // and the column must not be used after it.
            const auto [widget, column] = entry.make();
            std::unique_ptr<QWidget> owner(widget);
            widget->resize(900, 500);
            widget->show();
            QVERIFY(QTest::qWaitForWindowExposed(widget));
            // The huge line is the last row in all three views.
            const int row = int(column->lines().size()) - 1;
            const QString drawn = column->document()->findBlockByNumber(row).text();
            // The drawn text is the start of the line plus a marker telling how much is missing;
            // the extra 100 characters leave room for that marker.
            QVERIFY2(drawn.size() < DiffLinesPresenter::defaultLineLimit + 100, entry.name);
            QVERIFY2(drawn.startsWith(huge.left(100)) && drawn.contains("more characters"), entry.name);

            // Cleared for each view, so that a copy that did nothing cannot pass on the text the
            // view before it left there.
            QGuiApplication::clipboard()->clear();
            column->copyLine(row);
            QVERIFY2(QGuiApplication::clipboard()->text() == huge, entry.name);
            // A selection is copied with the full text of a cut row as well, although the document
            // holds only the shortened one.
            column->selectAll();
            column->copy();
            // The line break in front shows that the huge line still follows the earlier rows as a
            // line of its own.
            QVERIFY2(QGuiApplication::clipboard()->text().endsWith("\n" + huge), entry.name);
        }
    }

    void aLongListFillsInPassesAndEndsAsOneWholeText()
    {
        // The case sizes are built from the view's own constants, so they stay on the boundaries
        // if those are changed.
        constexpr int first = DiffLinesView::kRowsFirst, pass = DiffLinesView::kRowsPerPass;
        // Ten characters over the limit is enough for the row to be drawn cut.
        const QString huge(DiffLinesPresenter::defaultLineLimit + 10, QLatin1Char('x'));
        struct Case {
            const char *name;
            int rows;
            bool markers;      ///< false: an empty line stays empty, so the text may end in "\n"
            int cutRow;        ///< a row drawn cut, -1 for none
            bool lastIsEmpty;
        };
        // The sizes lie on either side of the places where filling starts and stops. With `first`
        // + 1 rows, for instance, the cut row `first` is the only one left for a later pass. In
        // the last case rows `first` to `first` + `pass` - 1 make up one pass, so the cut row
        // falls in the one after it.
        const Case cases[] = {
            {"no rows", 0, true, -1, false},
            {"one empty row", 1, false, -1, true},
            {"just under the first fill", first - 1, true, first - 2, false},
            {"exactly the first fill", first, true, -1, false},
            {"one row more", first + 1, true, first, false},
            {"a cut row in a later pass, an empty last row", first + pass + 5, false, first + pass + 1, true},
        };
        for (const Case &c : cases) {
            QList<DiffLine> lines;
            for (int i = 0; i < c.rows; ++i) {
                const bool empty = c.lastIsEmpty && i == c.rows - 1;
                // An empty last row takes precedence over the huge text, and the huge text over
                // the plain one. Every seventh row, from row 0 on, is added, so the kinds
                // alternate within and across the passes.
                lines << DiffLine{i + 1, empty ? QString() : i == c.cutRow ? huge : QStringLiteral("line %1").arg(i),
                                  i % 7 ? DiffLine::ChangeType::unchanged : DiffLine::ChangeType::added};
            }
            DiffLinesView view(c.markers);
            view.resize(600, 300);
            view.setLines(lines);
            view.show();
            // The remaining rows come from the event loop, which this check keeps running until
            // the view reports that it is filled.
            QTRY_VERIFY2(view.isFilled(), c.name);
            // Text put in piece by piece has to equal the whole text the presenter gives, with no
            // line break lost or doubled where two passes meet.
            QCOMPARE(view.document()->toPlainText(), view.presenter().displayText());
            // A text document has at least one block, so a list without rows still counts one.
            QCOMPARE(view.document()->blockCount(), std::max(1, c.rows));
            if (c.cutRow >= 0) {
                const QTextBlock cut = view.document()->findBlockByNumber(c.cutRow);
                QVERIFY2(cut.text().contains("more characters"), c.name);
                QTextCursor marker(cut);
                // A block's length includes its separator, so position + length - 1 is the end of
                // the text, and one less lies just inside the marker at the end of the row. The
                // format there is that of the character before the cursor.
                marker.setPosition(cut.position() + cut.length() - 2);
                QVERIFY2(marker.charFormat().fontItalic(), c.name);
                // At the start of the block stands the line's own text, which must not take over
                // the marker's italics.
                QVERIFY2(!QTextCursor(cut).charFormat().fontItalic(), c.name);
            }
        }

        // What needs every row fills the rest at once: a key, Select All, the last row.
        QList<DiffLine> many;
        // Three passes' worth of rows remain after the first fill, so an action that filled only
        // one pass more would be noticed.
        for (int i = 0; i < first + 3 * pass; ++i)
            many << DiffLine{i + 1, QStringLiteral("row %1").arg(i), DiffLine::ChangeType::unchanged};
        // selectAll is called by name through the meta-object, so it has to remain a slot or an
        // invokable method.
        const std::pair<const char *, std::function<void(DiffLinesView &)>> needsAll[] = {
            {"End key", [](DiffLinesView &v) { QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier); }},
            {"Select All", [](DiffLinesView &v) { QMetaObject::invokeMethod(&v, "selectAll"); }},
            {"a far row", [&](DiffLinesView &v) { v.centerOnRow(int(many.size()) - 1); }},
        };
        for (const auto &[name, act] : needsAll) {
            DiffLinesView view(true);
            view.resize(600, 300);
            view.setLines(many);
            // No event loop runs between setLines() and the action, so if the view is filled
            // afterwards, the action itself did it.
            QVERIFY2(!view.isFilled(), name);
            act(view);
            QVERIFY2(view.isFilled(), name);
            QCOMPARE(view.document()->blockCount(), many.size());
        }
        // A row in the middle (the first change of a long diff) is filled through and shown
        // at once; the rows after it follow.
        DiffLinesView view(true);
        view.resize(600, 300);
        view.setLines(many);
        view.show();
        // This row lies past the first fill and past one whole pass, with nearly two passes of
        // rows still behind it.
        const int middle = first + pass;
        view.centerOnRow(middle);
        // A row gets a rectangle only once it is in the document, so a value here means the view
        // filled up to it within the call.
        QVERIFY(view.rowRect(middle).has_value());
        QCOMPARE(view.textCursor().blockNumber(), middle);
        // Unlike a jump to the last row, a jump to the middle leaves the rows behind it to the
        // later passes.
        QVERIFY(!view.isFilled());
        QTRY_VERIFY(view.isFilled());
        QCOMPARE(view.document()->toPlainText(), view.presenter().displayText());
    }

    void reloadKeepsTheModeAndRebuildsOnlyForAChange()
    {
        const QString path = write("a.txt", "one\nTWO\n");
        // The loader reads through a shared pointer, so the test can change what the next load
        // returns. It does so only while no load is running.
        auto diff = std::make_shared<QString>("@@ -1,2 +1,2 @@\n one\n-two\n+TWO\n");
        DiffView view(loadingDiff(path, [diff](const QString &) { return *diff; }), *m_options);
        // The two signals are kept apart: `loaded` comes with a finished load, `displayUpdated`
        // only when the view is drawn anew.
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        QSignalSpy loaded(view.viewModel(), &DiffViewModel::loaded);
        view.resize(800, 400);
        view.show();
        QVERIFY(updated.wait(10000));
        for (auto *button : view.findChildren<QPushButton *>())
            if (button->text() == "Unified")
                button->click();
        QWidget *unified = view.contentWidget();
        QVERIFY(qobject_cast<DiffLinesView *>(unified));

        // The spies are emptied so that the counts below belong to the second load alone.
        loaded.clear();
        updated.clear();
        view.viewModel()->load();
        // Waits for `loaded`, since a reload of the same diff is expected to give no
        // `displayUpdated` to wait for.
        QVERIFY(loaded.wait(10000));
        QCOMPARE(view.contentWidget(), unified); // same diff: kept as drawn, scroll position and all
        QCOMPARE(updated.count(), 0);

        *diff = QStringLiteral("@@ -1,2 +1,3 @@\n one\n-two\n+TWO\n+three\n");
        // The file is rewritten along with the diff, so that the content and the hunk's three new
        // lines agree.
        write("a.txt", "one\nTWO\nthree\n");
        view.viewModel()->load();
        QVERIFY(updated.wait(10000));
        QVERIFY(qobject_cast<DiffLinesView *>(view.contentWidget()));
        // The added lines are now "TWO" and "three".
        QCOMPARE(view.viewModel()->presenter().addedCount(), 2);
        QVERIFY(labelTexts(view).contains("2"));
    }

    void theOpenDiffFollowsTheWindowsRefreshes()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "one\n");
        repo.write("b.txt", "bee\n");
        repo.commitAll("initial");
        // Set before the window is made, so the window starts in this mode.
        m_scratch->prefs().setValue("OperationMode", "Code Mode");
        ScriptedPrompter prompter;
        AppState app(m_services->prefs());
        ContentView window(app, *m_services);
        window.show();
        MainWindowViewModel &model = window.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        // The selection is an absolute path, not one relative to the repository.
        model.setSelectedFile(repo.absolutePath("a.txt"));
        model.setShowDiffView(true);
        DiffView *diff = nullptr;
        // The condition is evaluated again and again, so the assignment in it picks up the view as
        // soon as the window has made one. The pointer is tested first, as there may be none yet.
        QTRY_VERIFY((diff = window.findChild<DiffView *>()) && diff->viewModel()->hasLoaded());
        QCOMPARE(diff->viewModel()->presenter().body(), DiffViewPresenter::Body::noChanges);
        // The mode is chosen while there is nothing to show, and has to hold when the first real
        // diff arrives.
        clickUnified(*diff);

        // Changed behind the window's back, then Refresh: the tree and the open diff agree.
        repo.write("a.txt", "one\ntwo\n");
        model.repositoryViewModel().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(diff->viewModel()->presenter().body() == DiffViewPresenter::Body::diff, 20000);
        // A refresh updates the open view in place. Were it replaced, the user would lose the
        // scroll position and this pointer would be stale.
        QCOMPARE(window.findChild<DiffView *>(), diff);
        QCOMPARE(diff->viewModel(), model.detail().diff().get());
        QCOMPARE(diff->viewModel()->presenter().addedCount(), 1);
        QVERIFY2(qobject_cast<DiffLinesView *>(diff->contentWidget()), "still unified");

        // Another file gets a view of its own, in the mode the user chose; and back again.
        for (const bool sideBySide : {false, true}) {
            // The QPointer turns null when the old view is destroyed. Waiting for that first keeps
            // findChild() from returning the view that is on its way out.
            QPointer<DiffView> previous(diff);
            // The first pass goes from a.txt to b.txt and expects the unified mode chosen above.
            // It then presses Side by Side, and the second pass goes back to a.txt and expects
            // that mode.
            model.setSelectedFile(repo.absolutePath(previous->viewModel()->fileName() == "a.txt" ? "b.txt" : "a.txt"));
            QTRY_VERIFY(!previous && (diff = window.findChild<DiffView *>()));
            QCOMPARE(diff->viewModel()->showSideBySide(), sideBySide);
            // A new view's buttons have to show the mode it took over, not just draw in it.
            for (auto *button : diff->findChildren<QPushButton *>())
                if (button->text() == "Side by Side" || button->text() == "Unified")
                    QCOMPARE(button->isChecked(), (button->text() == "Side by Side") == sideBySide);
            if (!sideBySide)
                for (auto *button : diff->findChildren<QPushButton *>())
                    if (button->text() == "Side by Side")
                        button->click();
        }

        // The two modes act as radio buttons, for the mouse and for a screen reader's Toggle:
        // the shown mode pressed again stays, the other one toggled is shown.
        QPushButton *sideBySideButton = nullptr;
        QPushButton *unifiedButton = nullptr;
        for (auto *button : diff->findChildren<QPushButton *>()) {
            if (button->text() == "Side by Side")
                sideBySideButton = button;
            if (button->text() == "Unified")
                unifiedButton = button;
        }
        QVERIFY(sideBySideButton && unifiedButton && diff->viewModel()->showSideBySide());
        // A plain checkable button would switch itself off when pressed again; the shown mode has
        // to stay checked.
        sideBySideButton->click();
        QVERIFY(diff->viewModel()->showSideBySide() && sideBySideButton->isChecked() && !unifiedButton->isChecked());
        QAccessibleInterface *unified = QAccessible::queryAccessibleInterface(unifiedButton);
        QVERIFY(unified->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // This is the path a screen reader takes. It must change the mode itself and uncheck the
        // other button, not only flip the look of this one.
        unified->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!diff->viewModel()->showSideBySide());
        QVERIFY(unifiedButton->isChecked() && !sideBySideButton->isChecked());
    }

private:
    // Writes into this test's scratch folder and returns the path to load.
    QString write(const QString &name, const QByteArray &bytes) { return m_scratch->write(name, bytes); }
    // Finds the button by its caption, as a user would. It checks nothing itself, so the test
    // looks at the content widget afterwards.
    static void clickUnified(DiffView &view)
    {
        for (auto *button : view.findChildren<QPushButton *>())
            if (button->text() == "Unified")
                button->click();
    }
    // isVisibleTo() asks whether a label would show if `widget` did, so texts in hidden parts are
    // left out whether or not `widget` itself is on screen.
    static QStringList labelTexts(QWidget &widget)
    {
        QStringList texts;
        for (auto *label : widget.findChildren<QLabel *>())
            if (label->isVisibleTo(&widget))
                texts << label->text();
        return texts;
    }

    // Members are destroyed from the last to the first, so this order also suits their dependence
    // on each other: options, then services, then the folder.
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<DiffDisplayOptions> m_options;
};

ZW_QTEST_MAIN(tst_DiffViews)
#include "tst_DiffViews.moc"
