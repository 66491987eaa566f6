/*
 * Drives the log viewer's model against a real logger that writes to a temporary folder, with a
 * scripted prompter in place of dialogs. Entries pass from the logger through the event queue to
 * the model, which filters them, counts them and exports those shown. A test must therefore
 * deliver posted events before it looks at the model, and the fixture's helper does so after each
 * entry. Export is followed through its three outcomes: written, cancelled and failed.
 */
#include "ViewModels/Log/LogViewerModel.h"
#include "Services/Logger.h"

#include "support/ScriptedPrompter.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder is declared before the logger because members are built in order and destroyed in
// reverse: the logger needs the path at the start and must be gone before the folder is removed.
class LogViewerModelTest : public ::testing::Test {
protected:
    void log(const QString &message, LogLevel level, LogCategory category)
    {
        logger.log(message, level, category);
        QCoreApplication::sendPostedEvents(); // the list is updated through the main queue
    }
    // Returns a marker text for a file that can't be opened, so that a missing file and an empty
    // one compare differently.
    QString readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    Logger logger{dir.filePath("Logs"), true};
};

TEST_F(LogViewerModelTest, FiltersByMinimumLevelCategoryAndSearchText)
{
    LogViewerModel model(logger, nullptr);
    // Checks the model's signals and indexes on every change and aborts the run at the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    log("cloning", LogLevel::info, LogCategory::git);
    log("disk nearly full", LogLevel::warning, LogCategory::fileOperations);
    log("push rejected", LogLevel::error, LogCategory::git);
    log("tick", LogLevel::debug, LogCategory::network);

    struct Case {
        std::optional<LogLevel> level;
        std::optional<LogCategory> category;
        QString search;
        QStringList shown;
    };
    // The level is a minimum, so "warning" also shows the error. The search ignores case and looks
    // at category names too: "gIT" finds two entries whose messages don't contain it. Filters
    // combine, so "error" with "network" shows nothing, as the one network entry is only a debug
    // message.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", {"cloning", "disk nearly full", "push rejected", "tick"}},
        {LogLevel::warning, std::nullopt, "", {"disk nearly full", "push rejected"}},
        {std::nullopt, LogCategory::git, "", {"cloning", "push rejected"}},
        {std::nullopt, std::nullopt, "gIT", {"cloning", "push rejected"}},
        {std::nullopt, std::nullopt, "DISK", {"disk nearly full"}},
        {LogLevel::error, LogCategory::network, "", {}},
    };
    for (const Case &c : cases) {
        // All three filters are set in every case, so nothing carries over from the case before.
        model.setSelectedLevel(c.level);
        model.setSelectedCategory(c.category);
        model.setSearchText(c.search);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row)).toString();
        EXPECT_EQ(shown, c.shown) << c.search.toStdString();
        // The count follows the filter, not the log: the "warning" case reads "2 entries" although
        // four were logged.
        EXPECT_EQ(model.countText(), QString::number(c.shown.size()) + " entries");
    }
}

TEST_F(LogViewerModelTest, FollowsNewEntriesAndClear)
{
    LogViewerModel model(logger, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSelectedLevel(LogLevel::warning);
    // The spy is made after the level is set, so a signal from the filter change isn't counted.
    QSignalSpy grew(&model, &LogViewerModel::shownCountChanged);

    log("quiet", LogLevel::info, LogCategory::general);
    EXPECT_TRUE(grew.isEmpty()) << "a hidden entry changes nothing shown";
    log("loud", LogLevel::error, LogCategory::general);
    EXPECT_EQ(grew.size(), 1);
    EXPECT_EQ(model.rowCount(), 1);

    // Clearing goes through to the logger, so the entries are gone for good, not just hidden in
    // this view.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(logger.entries().isEmpty());
}

TEST_F(LogViewerModelTest, ExportWritesShownEntriesOnePerLine)
{
    // The half second shows that exported times are cut to whole seconds. The line break inside
    // the message is kept, so this one entry takes two lines in the export.
    LogEntry first{QUuid::createUuid(), QDateTime(QDate(2025, 3, 4), QTime(8, 9, 10, 500), Qt::UTC),
                   LogLevel::warning, LogCategory::git, "two\nlines", "/src/a.cpp", "f()", 3};
    LogEntry second{QUuid::createUuid(), QDateTime(QDate(2025, 3, 4), QTime(9, 0, 0), Qt::UTC),
                    LogLevel::info, LogCategory::fileOperations, "done", "/src/b.cpp", "g()", 4};
    // Entries are joined by line ends with none after the last, which is why an empty list gives
    // an empty text.
    EXPECT_EQ(LogViewerModel::exportText({first, second}),
              "2025-03-04T08:09:10Z WARNING [Git] two\nlines\n2025-03-04T09:00:00Z INFO [FileOps] done");
    EXPECT_EQ(LogViewerModel::exportText({}), "");
    EXPECT_EQ(LogViewerModel::suggestedExportFileName(first.timestamp), "ZeltoWorks-logs-2025-03-04T08:09:10Z.txt");
    EXPECT_EQ(LogViewerModel::detailLine(first), "a.cpp:3 f()");

    // Logged before the model is built, so the export also shows that a new model takes over
    // existing entries.
    log("exported line", LogLevel::info, LogCategory::ui);
    LogViewerModel model(logger, nullptr);
    ScriptedPrompter prompter;
    // The answers are queued in the order in which the export asks: first the save dialog, then
    // the confirmation.
    prompter.answerSaveFile(dir.filePath("out.txt"));
    prompter.answerAlert(0);
    // Passing a fixed time makes the suggested file name predictable.
    ASSERT_EQ(model.exportLogs(prompter, first.timestamp), LogViewerModel::ExportOutcome::exported);
    ASSERT_EQ(prompter.questions().size(), 2);
    EXPECT_TRUE(prompter.questions().first().initialText.endsWith("/ZeltoWorks-logs-2025-03-04T08:09:10Z.txt"));
    // Only the end is compared, because the entry's time is that of the test run.
    EXPECT_TRUE(readFile(dir.filePath("out.txt")).endsWith(" INFO [UI] exported line"));
    EXPECT_EQ(prompter.lastQuestion().title, "Export Logs");
    EXPECT_EQ(prompter.lastQuestion().message, "Logs exported to: " + dir.filePath("out.txt"));
    EXPECT_EQ(model.exportURL(), dir.filePath("out.txt"));
}

TEST_F(LogViewerModelTest, EmptyExportStillWritesAndCancelWritesNothing)
{
    LogViewerModel model(logger, nullptr);
    model.setSearchText("matches nothing");
    {
        ScriptedPrompter prompter;
        prompter.answerSaveFile(dir.filePath("empty.txt"));
        prompter.answerAlert(0); // the confirmation still comes
        ASSERT_EQ(model.exportLogs(prompter), LogViewerModel::ExportOutcome::exported);
        // An absent file would read as the marker text, so this also proves that the file was
        // created.
        EXPECT_EQ(readFile(dir.filePath("empty.txt")), "");
    }

    ScriptedPrompter cancelling;
    // No value stands for a cancelled save dialog. No alert answer is queued, as none should be
    // asked for.
    cancelling.answerSaveFile(std::nullopt);
    EXPECT_EQ(model.exportLogs(cancelling), LogViewerModel::ExportOutcome::cancelled);
    EXPECT_EQ(cancelling.questions().size(), 1) << "no alert after cancel";
    // Only plain files directly in the folder are listed, so the logger's own folder doesn't
    // disturb the comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"empty.txt"});
    // Cancelling keeps the location of the last successful export.
    EXPECT_EQ(model.exportURL(), dir.filePath("empty.txt"));
}

// A failure is reported through the log alone: the only question is the save dialog, and the
// export location stays unset.
TEST_F(LogViewerModelTest, FailedExportIsLoggedWithoutAlert)
{
    LogViewerModel model(logger, nullptr);
    ScriptedPrompter prompter;
    prompter.answerSaveFile(dir.filePath("no-such-folder/out.txt"));
    EXPECT_EQ(model.exportLogs(prompter), LogViewerModel::ExportOutcome::failed);
    // Lets the entry logged by the failed export arrive before the log is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompter.questions().size(), 1) << "no alert after a failed export";
    EXPECT_EQ(model.exportURL(), "");
    ASSERT_FALSE(logger.entries().isEmpty());
    EXPECT_TRUE(logger.entries().last().message.startsWith("Failed to export logs: "));
    EXPECT_EQ(logger.entries().last().level, LogLevel::error);
}

// Uses static functions only, so it needs neither the fixture nor a logger.
TEST(LogViewerMenuTest, MenusAndExpandThreshold)
{
    EXPECT_EQ(LogViewerModel::levelMenuItems().first(), "All Levels");
    // The "all" item takes index 0, so level items are shifted by one against a plain list of
    // levels.
    EXPECT_EQ(LogViewerModel::levelMenuItems().at(3), logLevelEmoji(LogLevel::info) + " INFO");
    EXPECT_EQ(LogViewerModel::categoryMenuItems(),
              (QStringList{"All Categories", "General", "FileOps", "Git", "API", "UI", "Network", "Cache", "Keychain",
                           "Performance"}));
    LogEntry entry;
    // The limit is inclusive: 100 characters still count as short, and the 101st makes the entry
    // expandable.
    entry.message = QString(100, 'x');
    EXPECT_FALSE(LogViewerModel::isExpandable(entry));
    entry.message += 'x';
    EXPECT_TRUE(LogViewerModel::isExpandable(entry));
}

} // namespace
