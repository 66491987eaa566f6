/*
 * Tests the tip-of-the-day sheet, the About window and the help window by operating their named
 * widgets and reading back labels, dialog results and preferences. The tip tests share a manager
 * made anew for each test, whose random source is replaced by the draw field: a test sets draw,
 * calls showRandomTip() and so knows which tip appears. The About and help windows are built
 * inside their own tests and use none of that state. Some tests walk the Tab stops to check what a
 * screen reader is told.
 */
#include "support/QtTestMain.h"
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "ViewModels/Help/HelpSections.h"
#include "Views/Help/AboutWindow.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Help/TipOfTheDaySheet.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompter.h"
#include "support/TabStops.h"
#include "support/FocusedObjects.h"
#include "Views/Common/AccessibleFocus.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QAccessible>
#include <QtTest>

namespace {

// Reads the id kept under Qt::UserRole, not the visible title, so a reworded title does not
// disturb the comparisons.
QStringList rowIds(QListWidget *list)
{
    QStringList ids;
    for (int row = 0; row < list->count(); ++row)
        ids << list->item(row)->data(Qt::UserRole).toString();
    return ids;
}

// The order expected of an unfiltered list. It is taken from HelpSections itself, so a new section
// needs no change here.
QStringList allIds()
{
    QStringList ids;
    for (const HelpSection &section : HelpSections::all())
        ids << section.id;
    return ids;
}

} // namespace

class HelpViewsTest : public QObject {
    Q_OBJECT
private:
    // One folder serves the whole run; init() keeps the tests apart by file name.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock;
    // The index the next showRandomTip() will choose. The lambda in init() reads it at each call,
    // so a test may change it at any time. It is not reset between tests, so a test that draws
    // sets it first.
    int draw = 0;
    std::unique_ptr<TipOfTheDayManager> tips;

    QString text(QWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }
    QPushButton *button(QWidget &w, const char *name) { return w.findChild<QPushButton *>(name); }

private Q_SLOTS:
    // As the application does before it makes a window.
    void initTestCase() { reportOneFocusedObject(); }

    void init()
    {
        // The file is named after the running test function, for example
        // tipSheetToggleIsThePreference.json, so no test starts with preferences another one
        // wrote.
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        // Written before the manager is made. The toggle test relies on starting from this
        // unchecked state.
        prefs->setValue(QStringLiteral("showTipsOnStartup"), false);
        tips = std::make_unique<TipOfTheDayManager>(*prefs, clock, [this](int) { return draw; });
    }
    void cleanup()
    {
        // The manager was built on *prefs, so it goes first.
        tips.reset();
        prefs.reset();
    }

    void tipSheetStepsThroughTheListAndStopsAtItsEnds()
    {
        TipOfTheDaySheet sheet(*tips);
        QCOMPARE(sheet.size(), QSize(500, 350));
        // Nothing chosen yet: the content area stays empty.
        QVERIFY(sheet.findChild<QLabel *>("tipTitle")->isHidden());

        // Index 12 is one short of the last tip, so a single Next reaches the end and disables the
        // button.
        draw = 12;
        tips->showRandomTip();
        QVERIFY(!sheet.findChild<QLabel *>("tipTitle")->isHidden());
        QVERIFY(button(sheet, "nextTip")->isEnabled());
        button(sheet, "nextTip")->click();
        QCOMPARE(text(sheet, "tipTitle"), QStringLiteral("External Merge Tools"));
        QVERIFY(!button(sheet, "nextTip")->isEnabled());
        QVERIFY(button(sheet, "previousTip")->isEnabled());

        // Index 1 is one step from the start: Previous leads to index 0, where the button is
        // disabled and 0 is the stored index.
        draw = 1;
        tips->showRandomTip();
        button(sheet, "previousTip")->click();
        QCOMPARE(text(sheet, "tipTitle"), QStringLiteral("Welcome to ZeltoWorks!"));
        QVERIFY(!button(sheet, "previousTip")->isEnabled());
        QVERIFY(button(sheet, "nextTip")->isEnabled());
        QCOMPARE(prefs->value(QStringLiteral("lastTipIndex")).toInt(), 0);
    }

    // Each Tab stop of the tip sheet, in the middle of the list and at its first tip (where
    // Previous is disabled), is one the user sees and a screen reader names.
    void everyTabStopOfTheTipSheetIsSeenAndNamed()
    {
        TipOfTheDaySheet sheet(*tips);
        for (const int at : {5, 1}) {
            draw = at;
            tips->showRandomTip();
            sheet.show();
            // Keyboard focus needs an active window, so this waits for activation and not just for
            // exposure as the tests without a Tab walk do.
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            // The faults of both checks are collected first, so one failure message lists them
            // all.
            QStringList faults = tabStopFaults(&sheet);
            faults += focusFaultsAtEveryTabStop(&sheet);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        }
    }

    void tipSheetBadgeNamesTheCategory()
    {
        TipOfTheDaySheet sheet(*tips);
        // Each case holds a tip index, the category text expected and the symbol name expected.
        // The symbol is compared through a property of the icon label, because a drawn picture
        // carries no name to compare.
        const std::tuple<int, const char *, const char *> cases[] = {
            {10, "Productivity", "bolt.fill"},
            {6, "Git Features", "arrow.triangle.branch"},
        };
        for (const auto &[index, category, symbol] : cases) {
            draw = index;
            tips->showRandomTip();
            QCOMPARE(text(sheet, "tipCategory"), QString::fromUtf8(category));
            QCOMPARE(sheet.findChild<QLabel *>("tipCategoryIcon")->property("symbol").toString(), QString::fromUtf8(symbol));
        }
    }

    void tipSheetToggleIsThePreference()
    {
        TipOfTheDaySheet sheet(*tips);
        auto *toggle = sheet.findChild<QCheckBox *>("showTipsOnStartup");
        QVERIFY(!toggle->isChecked());
        // A click, unlike setChecked(), takes the path a user takes, and the preference has to be
        // written before it returns.
        toggle->click();
        QCOMPARE(prefs->value(QStringLiteral("showTipsOnStartup")), QVariant(true));
        // Another window's sheet changing it shows here too.
        tips->setShowTipsOnStartup(false);
        // The change was made on the manager, so the box can only be right if the sheet listens to
        // it. It has to follow within the call, as no events are run in between.
        QVERIFY(!toggle->isChecked());
        QVERIFY(!tips->shouldShowTip());
    }

    void returnClosesTheTipSheetEvenFromTheStepButtons()
    {
        draw = 5;
        tips->showRandomTip();
        TipOfTheDaySheet sheet(*tips);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        button(sheet, "nextTip")->setFocus();
        // The key goes to the focused Next button itself. If Return pressed that button, the sheet
        // would stay open and the index would move from 5 to 6; it has to close the sheet and
        // leave 5.
        QTest::keyClick(button(sheet, "nextTip"), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // Closing changes nothing in the manager.
        QCOMPARE(tips->currentTipIndex(), 5);
    }

    void aboutShowsTheVersionAndReturnChoosesOK()
    {
        ScriptedPrompter prompter;
        // Version and build number, in that order: "2.0" and "57" are put together as "Version 2.0
        // (57)".
        AboutWindow about(QStringLiteral("2.0"), QStringLiteral("57"), prompter);
        QCOMPARE(about.size(), QSize(400, 500));
        QCOMPARE(text(about, "aboutVersion"), QStringLiteral("Version 2.0 (57)"));
        QCOMPARE(text(about, "aboutTagline"), QStringLiteral("Visual diff viewer for Claude Code"));
        // The logo keeps its area whether or not the image loads.
        QCOMPARE(about.findChild<QLabel *>("appLogo")->size(), QSize(128, 128));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The keyboard starts on OK, so Space closes it as Return does and never opens Credits.
        QCOMPARE(about.focusWidget(), static_cast<QWidget *>(button(about, "aboutOK")));
        // Sent to the window and not to the button, so it is the dialog that has to turn Return
        // into OK.
        QTest::keyClick(&about, Qt::Key_Return);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void creditsCloseBackIntoTheAboutWindow()
    {
        ScriptedPrompter prompter;
        // With null strings for version and build the window falls back to its own defaults, 1.1.0
        // and 1.
        AboutWindow about{QString(), QString(), prompter};
        QCOMPARE(text(about, "aboutVersion"), QStringLiteral("Version 1.1.0 (1)"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Set before the click, because the credits question is asked and answered while click()
        // runs.
        prompter.answerAlert("OK");
        button(about, "aboutCredits")->click();
        QCOMPARE(prompter.questions().size(), 1);
        QCOMPARE(prompter.lastQuestion().title, QStringLiteral("Credits"));
        QVERIFY(prompter.lastQuestion().message.contains(QStringLiteral("Qt 6")));
        // Answering the credits with OK must not close the window behind them, although that
        // window has an OK of its own.
        QVERIFY(about.isVisible());
    }

    void helpStartsOnTheOverviewAndAnyClickInARowChoosesIt()
    {
        HelpWindow help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QCOMPARE(help.size(), QSize(800, 600));
        QCOMPARE(help.findChild<QWidget *>("helpSidebar")->width(), 200);
        auto *list = help.findChild<QListWidget *>("helpSections");
        auto *page = help.findChild<QTextBrowser *>("helpPage");
        QCOMPARE(rowIds(list), allIds());
        // selectedSection() tells which page is shown, and the current item tells which row is
        // highlighted. They can differ, as during a search, so both are checked.
        QCOMPARE(help.selectedSection(), QStringLiteral("overview"));
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("overview"));
        QVERIFY(page->toPlainText().startsWith(QStringLiteral("Welcome to ZeltoWorks")));

        // The empty space right of the title counts as the row.
        const QRect row = list->visualItemRect(list->item(8));
        // Four pixels in from the right edge at half the row's height. visualItemRect() gives
        // viewport coordinates, so the click goes to the viewport and not to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
        QCOMPARE(help.selectedSection(), QStringLiteral("keyboard-shortcuts"));
        QVERIFY(page->toPlainText().startsWith(QStringLiteral("Keyboard Shortcuts")));
        // The keys are a table with rows and columns for a screen reader, not cells run together
        // in the page's text.
        auto *table = help.findChild<QTreeWidget *>("shortcutTable");
        QVERIFY(table->isVisible());
        // U+FDD0 is a Unicode noncharacter, meant for a program's internal use, so it must not
        // come through in the text of the page.
        QVERIFY(!page->toPlainText().contains(QChar(0xFDD0)));
        // Qt keeps and owns the interface it returns, so it is not deleted here.
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(table);
        // The table interface is what lets a screen reader speak of rows and columns. Its row
        // count has to match the items, or some shortcuts could not be reached.
        QVERIFY(shown->tableInterface());
        QCOMPARE(shown->tableInterface()->columnCount(), 2);
        QCOMPARE(shown->tableInterface()->rowCount(), table->topLevelItemCount());
        QStringList keys;
        // Column 0 holds the keys. They are gathered into one list so that a failed check can
        // print them all.
        for (int i = 0; i < table->topLevelItemCount(); ++i)
            keys << table->topLevelItem(i)->text(0);
        QVERIFY(keys.contains(QStringLiteral("Ctrl+Alt+Z")));
        // Help answers to F1, as in other desktop applications; the steps through the changes
        // name first the key the desktops' workspace switch leaves to the window.
        QVERIFY2(keys.contains(QStringLiteral("F1 or Ctrl+?")), qPrintable(keys.join('|')));
        QVERIFY2(keys.contains(QStringLiteral("Alt+Down or Ctrl+Alt+Right")), qPrintable(keys.join('|')));
        // A second click, now in the middle of the row already chosen, must keep the choice and
        // not toggle it off.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(help.selectedSection(), QStringLiteral("keyboard-shortcuts"));

        // A null string, an id in the wrong case and the beginning of an id: ids are matched whole
        // and with case. Each of these leads to the overview, and the first one does so from the
        // shortcuts page, so a call that changed nothing would be noticed.
        for (const QString &unknown : {QString(), QStringLiteral("Overview"), QStringLiteral("keyboard")}) {
            help.selectSection(unknown);
            QCOMPARE(help.selectedSection(), QStringLiteral("overview"));
        }
        // The table belongs to the shortcuts page and has to disappear with it.
        QVERIFY(!table->isVisible());
    }

    void helpSearchNarrowsTheListAndLeavesThePage()
    {
        HelpWindow help;
        auto *list = help.findChild<QListWidget *>("helpSections");
        auto *search = help.findChild<QLineEdit *>("helpSearch");
        QCOMPARE(search->placeholderText(), QStringLiteral("Search help..."));
        // A section other than the default one, so a search that sent the window back to the
        // overview would be caught.
        help.selectSection(QStringLiteral("navigation"));
        const QString shown = help.findChild<QTextBrowser *>("helpPage")->toPlainText();

        QTest::keyClicks(search, QStringLiteral("microphone"));
        // Neither id contains the word, so the search has to look further than the ids.
        QCOMPARE(rowIds(list), (QStringList{QStringLiteral("voice-dictation"), QStringLiteral("troubleshooting")}));
        QCOMPARE(help.selectedSection(), QStringLiteral("navigation"));
        QCOMPARE(help.findChild<QTextBrowser *>("helpPage")->toPlainText(), shown);

        // Typed behind the earlier word, so the search text is now "microphonezzqqxx".
        QTest::keyClicks(search, QStringLiteral("zzqqxx"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("No results"));
        // Without flags the row is neither enabled nor selectable, so the message cannot be chosen
        // as if it were a section.
        QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
        QCOMPARE(help.selectedSection(), QStringLiteral("navigation"));

        search->clear();
        QCOMPARE(rowIds(list), allIds());
        // The filtered lists had no row for navigation, so the highlight has to be restored from
        // the section the window still shows.
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("navigation"));
    }

    void theGitPageDescribesWhatThisBuildDoes()
    {
        HelpWindow help;
        help.selectSection(QStringLiteral("git-features"));
        const QString page = help.findChild<QTextBrowser *>("helpPage")->toPlainText();
        // The page has to contain each of these phrases and must not contain the one checked after
        // the loop. A failure prints the phrase that is missing.
        for (const char *said : {"Commit", "Push", "Update from remote", "does not record Claude Code sessions"})
            QVERIFY2(page.contains(QLatin1String(said)), said);
        QVERIFY(!page.contains("appear in the sidebar"));
    }

    // At every stop of the help window one object says it has the keyboard: the search field
    // alone, not the section it shows as well, nor the row of the shortcuts last read.
    void helpSaysOneObjectHasTheKeyboardAtEveryStop()
    {
        HelpWindow help;
        help.show();
        help.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        QStringList faults;
        for (const QString &section : {QStringLiteral("overview"), QStringLiteral("keyboard-shortcuts")}) {
            help.selectSection(section);
            // Both sections start their walk from the same widget, so their faults can be
            // compared.
            help.findChild<QLineEdit *>("helpSearch")->setFocus();
            // The first walk can leave something behind, such as a current row in the shortcut
            // table; the second walk meets the window in that state.
            for (int round = 0; round < 2; ++round)
                for (const QString &fault : focusFaultsAtEveryTabStop(&help))
                    faults << section + QStringLiteral(": ") + fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void doneClosesTheHelpWindow()
    {
        HelpWindow help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        button(help, "helpDone")->click();
        QVERIFY(!help.isVisible());
    }
};

ZW_QTEST_MAIN(HelpViewsTest)
#include "tst_HelpViews.moc"
