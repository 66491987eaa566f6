/*
 * Tests the log viewer against a real Logger that is given a temporary folder. Each test gets a
 * new logger, prompter and visible view; it adds entries through the private log() helper, which
 * also delivers posted events, and then reads the list, the count label or the scroll bar.
 * SavePrompter stands in for the file dialog, so the export runs without a user.
 */
#include "support/QtTestMain.h"
#include "Views/Log/LogEntryDelegate.h"
#include "Views/Log/LogViewerView.h"

#include "Services/Logger.h"
#include "Services/Prompter.h"
#include "ViewModels/Log/LogViewerModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives a save dialog the reply in answer and records each alert. The other questions get an empty
// optional, and so does the save dialog until a test sets answer.
struct SavePrompter : Prompter {
    std::optional<QString> answer;
    QStringList alerts;
    int alert(const QString &title, const QString &message, const QStringList &, Style) override
    {
        // Joined as "title | message", so one comparison covers both.
        alerts << title + " | " + message;
        return 0;
    }
    std::optional<QString> textInput(const QString &, const QString &, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, const QString &) override { return answer; }
};

} // namespace

class TestLogViewerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Redirects the standard locations to test folders. It runs before the first logger or view
    // exists, so none of them can pick up the user's own paths.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        logger = std::make_unique<Logger>(dir.filePath("Logs"), true);
        prompter = std::make_unique<SavePrompter>();
        view = std::make_unique<LogViewerView>(*logger, *prompter, nullptr);
        view->resize(800, 600);
        view->show();
        // Row rectangles and scroll ranges need a window that has been laid out. A failure here in
        // init() keeps the test function from running.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        // The view was built on the logger and the prompter, so it goes before them.
        view.reset();
        prompter.reset();
        logger.reset();
    }

    void menusFilterTheListAndTheCount()
    {
        log("cloning", LogLevel::info, LogCategory::git);
        log("disk nearly full", LogLevel::warning, LogCategory::fileOperations);
        log("push rejected", LogLevel::error, LogCategory::git);
        QCOMPARE(view->countLabel()->text(), QString("3 entries"));

        // The level is a minimum, not an exact match: WARNING keeps the warning and the error and
        // drops the info entry, so 2 of 3 remain.
        view->levelMenu()->setCurrentIndex(view->levelMenu()->findText(logLevelEmoji(LogLevel::warning) + " WARNING"));
        QCOMPARE(view->list()->model()->rowCount(), 2);
        QCOMPARE(view->countLabel()->text(), QString("2 entries"));

        // Both menus apply together. Of the two entries left, only the error belongs to Git, so 1
        // remains.
        view->categoryMenu()->setCurrentIndex(view->categoryMenu()->findText("Git"));
        QCOMPARE(view->countLabel()->text(), QString("1 entries"));

        // Index 0 lifts the filter in each menu, so the next count depends on the search text
        // alone. "DISK" finds "disk nearly full", so case does not matter.
        view->levelMenu()->setCurrentIndex(0);
        view->categoryMenu()->setCurrentIndex(0);
        QTest::keyClicks(view->searchField(), "DISK");
        QCOMPARE(view->countLabel()->text(), QString("1 entries"));
        QVERIFY(view->logFileLabel()->text().startsWith("Log file: "));
    }

    void longMessagesExpandWithTheChevron()
    {
        // The limit is tested from both sides: a message of 100 characters gets no chevron, one of
        // 101 does.
        log(QString(100, 'a'), LogLevel::info, LogCategory::general);
        log(QString(101, 'b'), LogLevel::info, LogCategory::general);
        QListView *list = view->list();
        // Rows stand in the order of logging, so row 0 is the message of 100 characters.
        const QModelIndex exact = list->model()->index(0, 0);
        const QModelIndex longer = list->model()->index(1, 0);
        QVERIFY(view->rowDelegate()->chevronRect(list->visualRect(exact), exact).isEmpty());
        const QRect chevron = view->rowDelegate()->chevronRect(list->visualRect(longer), longer);
        QVERIFY(!chevron.isEmpty());

        const int collapsed = list->visualRect(longer).height();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron.center());
        QVERIFY(view->rowDelegate()->isExpanded(longer));
        // Polled, because the list may lay its rows out again only after the click has returned.
        QTRY_VERIFY(list->visualRect(longer).height() > collapsed);
    }

    void followsNewEntriesOnlyWithAutoScroll()
    {
        // Enough lines to overflow a view 600 pixels high, so that the scroll bar has somewhere to
        // go.
        for (int i = 0; i < 80; ++i)
            log(QString("line %1").arg(i), LogLevel::info, LogCategory::general);
        QScrollBar *bar = view->list()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());

        view->autoScrollSwitch()->setChecked(false);
        bar->setValue(0);
        log("one more", LogLevel::info, LogCategory::general);
        // log() has already delivered the posted events, so a jump to the end posted for the new
        // entry would show here.
        QCOMPARE(bar->value(), 0);
    }

    // Opened with Auto-scroll on, the viewer starts at the newest entry, where it then follows.
    void opensAtTheNewestEntryWhileAutoScrollIsOn()
    {
        for (int i = 0; i < 80; ++i)
            log(QString("line %1").arg(i), LogLevel::info, LogCategory::general);
        // A second viewer on the same logger, created after the entries were logged, so it has to
        // load what is already there.
        LogViewerView opened(*logger, *prompter, nullptr);
        opened.resize(800, 600);
        opened.show();
        QVERIFY(QTest::qWaitForWindowExposed(&opened));
        QVERIFY(opened.autoScrollSwitch()->isChecked());
        QScrollBar *bar = opened.list()->verticalScrollBar();
        // The maximum has to be above 0 as well, since before the layout 0 == 0 would pass without
        // any scrolling.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    }

    void clearAndExport()
    {
        log("kept", LogLevel::info, LogCategory::ui);
        prompter->answer = dir.filePath("export.txt");
        QTest::mouseClick(view->exportButton(), Qt::LeftButton);
        QCOMPARE(prompter->alerts, QStringList{"Export Logs | Logs exported to: " + dir.filePath("export.txt")});
        QFile file(dir.filePath("export.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the end is compared, which leaves open what comes before the level. It also means
        // that no newline follows the last entry.
        QVERIFY(file.readAll().endsWith(" INFO [UI] kept"));

        QTest::mouseClick(view->clearButton(), Qt::LeftButton);
        QCOMPARE(view->countLabel()->text(), QString("0 entries"));
    }

private:
    // Sends the posted events after logging, so a test can check the view at once without waiting.
    void log(const QString &message, LogLevel level, LogCategory category)
    {
        logger->log(message, level, category);
        QCoreApplication::sendPostedEvents();
    }

    // Declared first and so destroyed last: the folder outlives the objects that use it.
    QTemporaryDir dir;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<SavePrompter> prompter;
    std::unique_ptr<LogViewerView> view;
};

ZW_QTEST_MAIN(TestLogViewerView)
#include "tst_LogViewerView.moc"
