// The Zelto Mode board's two buttons act on their own window, with two windows open.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <WindowManagement/AppState.h>
#include <Services/Preferences.h>
#include <support/GitRepoFixture.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>
#include <support/FakeClock.h>
#include "ViewModels/ZeltoMode/TopicBoardModel.h"
#include "Views/ZeltoMode/TopicBoardView.h"

#include <QDialog>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Two tests put a TopicBoardView on a real repository in a temporary folder, and the third opens
// two whole windows that share one app state. Topics reach the model after loadRepository() or
// refreshInBackground() has returned, hence the waits of up to 20 seconds.
class ZeltoModeBoardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTilesFillTheWidthTheBoardIsShownAtAndFollowResizes()
    {
        TestServices services;
        FakeClock clock;
        GitRepoFixture repo;
        // One top-level folder with one file makes one topic, so these five folders give the five
        // topics waited for below.
        for (const char *topic : {"a", "b", "c", "d", "e"})
            repo.write(QString("%1/note.md").arg(topic), "x\n");
        repo.commitAll("initial");
        RepositoryViewModel repository(std::make_shared<GitRunner>(), services.logger(), services.prefs(), clock);
        TopicBoardModel model(repository);
        repository.loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.topics().size() == 5, 20000);
        ScriptedPrompter prompter;
        TopicBoardView board(model, prompter); // built before it has its width, as in a window
        // Finds the highest column that holds an item in the board's grids and adds one: a tile in
        // column 4 gives 5. It goes by where the items sit now, so columns left empty after a
        // resize do not count.
        const auto columnsShown = [&] {
            int most = 0;
            for (QGridLayout *grid : board.findChildren<QGridLayout *>())
                for (int i = 0; i < grid->count(); ++i) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(i, &row, &column, &rows, &columns);
                    most = std::max(most, column + 1);
                }
            return most;
        };
        board.resize(1400, 700);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QCOMPARE(columnsShown(), TopicBoardView::columnsFor(1400));
        // Comparing the shown count with columnsFor() would also pass if both were too small, so
        // the results are pinned as well: at least 5 at 1400 pixels, exactly 2 at 500.
        QVERIFY(TopicBoardView::columnsFor(1400) >= 5);
        board.resize(500, 700);
        // Retried, because the tiles may be laid out again only after the resize has been handled.
        QTRY_COMPARE(columnsShown(), TopicBoardView::columnsFor(500));
        QCOMPARE(TopicBoardView::columnsFor(500), 2);
    }

    // A board kept hidden builds nothing while the tree refreshes, and shows what changed
    // meanwhile once it is shown; a refresh that changes no topic keeps the tiles it has.
    void aHiddenBoardCatchesUpWhenShownAndAnUnchangedRefreshKeepsItsTiles()
    {
        TestServices services;
        FakeClock clock;
        GitRepoFixture repo;
        for (const char *topic : {"a", "b"})
            repo.write(QString("%1/note.md").arg(topic), "x\n");
        repo.commitAll("initial");
        RepositoryViewModel repository(std::make_shared<GitRunner>(), services.logger(), services.prefs(), clock);
        TopicBoardModel model(repository);
        ScriptedPrompter prompter;
        TopicBoardView board(model, prompter);
        repository.loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.topics().size() == 2, 20000);
        // The model has its two topics by now, so the missing tiles are due to the board being
        // hidden and not to data that is still on its way.
        QVERIFY(board.findChildren<QPushButton *>("topicBlock").isEmpty());

        repo.write("c/note.md", "x\n");
        repository.refreshInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(model.topics().size() == 3, 20000);
        QVERIFY(board.findChildren<QPushButton *>("topicBlock").isEmpty());
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // A QPointer turns null when its button is deleted. That tells rebuilt tiles from kept
        // ones, which a new search by object name could not do.
        QList<QPointer<QPushButton>> tiles;
        QStringList names;
        for (QPushButton *tile : board.findChildren<QPushButton *>("topicBlock")) {
            tiles << tile;
            names << tile->accessibleName();
        }
        // Sorted so that the check is about which topics are shown, not about the order in which
        // the child widgets are found.
        names.sort();
        QCOMPARE(names, (QStringList{"a", "b", "c"}));

        repo.write("a/more.md", "y\n");
        repository.refreshInBackground();
        // Topic a comes first and now holds note.md and more.md, so a count of 2 shows that the
        // refresh has reached the model.
        QTRY_VERIFY_WITH_TIMEOUT(model.topics().constFirst().fileCount == 2, 20000);
        // The count on a tile changed, so the tiles were built anew.
        for (const QPointer<QPushButton> &tile : std::as_const(tiles))
            QVERIFY(!tile);
        // The old pointers are null by now; the tiles built since are collected anew, to see
        // whether those outlive the next signal.
        tiles.clear();
        for (QPushButton *tile : board.findChildren<QPushButton *>("topicBlock"))
            tiles << tile;
        // Sent by hand with the topics unchanged. The tiles must survive it, or each refresh would
        // rebuild the board for nothing.
        Q_EMIT model.changed();
        for (const QPointer<QPushButton> &tile : std::as_const(tiles))
            QVERIFY(tile);
    }

    // Both windows share one app state and one set of services, so anything routed through those
    // would show up in the second window. The buttons are pressed in the first, and the second has
    // to stay without a repository and without a visible sheet.
    void openProjectAndZeltoDriveActOnTheirOwnWindowOnly()
    {
        TestServices services;
        services.prefs().setValue("OperationMode", "Zelto Mode");
        AppState app(services.prefs());
        app.setOperationMode(OperationMode::zelto);
        GitRepoFixture repo;
        repo.write("Specs/a.md", "# a\n");
        repo.commitAll("initial");
        ScriptedPrompter prompter;
        ContentView one(app, services);
        ContentView two(app, services);
        one.show();
        two.show();

        prompter.answerFolder(repo.path());
        auto *open = one.findChild<QPushButton *>("boardOpenProjectButton");
        QVERIFY(open);
        open->click();
        QCOMPARE(prompter.lastQuestion().kind, ScriptedPrompter::Kind::ChooseFolder);
        QTRY_VERIFY_WITH_TIMEOUT(one.model().repositoryPath() == repo.path(), 20000);
        QCOMPARE(two.model().repositoryPath(), std::nullopt);

        auto *drive = one.findChild<QPushButton *>("boardZeltoDriveButton");
        QVERIFY(drive);
        drive->click();
        auto *sheet = one.findChild<QDialog *>("boardZeltoDriveSheet");
        QTRY_VERIFY(sheet && sheet->isVisible());
        // This flag belongs to the app state that both windows share. The board's sheet has to
        // open without it, as a child of its own window.
        QVERIFY(!app.showingZeltoDriveSettings());
        QVERIFY(!two.findChild<QDialog *>("boardZeltoDriveSheet"));
        // Dialogs may exist in the second window; what counts is that none of them is visible.
        for (QDialog *dialog : two.findChildren<QDialog *>())
            QVERIFY(!dialog->isVisible());
        // A second press does not stack a second sheet.
        drive->click();
        QCOMPARE(one.findChildren<QDialog *>("boardZeltoDriveSheet").size(), 1);
    }
};

ZW_QTEST_MAIN(ZeltoModeBoardTest)
#include "tst_ZeltoModeBoard.moc"
