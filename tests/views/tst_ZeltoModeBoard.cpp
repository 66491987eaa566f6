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
#include <QPushButton>
#include <QtTest>

class ZeltoModeBoardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTilesFillTheWidthTheBoardIsShownAtAndFollowResizes()
    {
        TestServices services;
        FakeClock clock;
        GitRepoFixture repo;
        for (const char *topic : {"a", "b", "c", "d", "e"})
            repo.write(QString("%1/note.md").arg(topic), "x\n");
        repo.commitAll("initial");
        RepositoryViewModel repository(services.logger(), services.prefs(), clock);
        TopicBoardModel model(repository);
        repository.loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.topics().size() == 5, 20000);
        ScriptedPrompter prompter;
        TopicBoardView board(model, prompter); // built before it has its width, as in a window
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
        QVERIFY(TopicBoardView::columnsFor(1400) >= 5);
        board.resize(500, 700);
        QTRY_COMPARE(columnsShown(), TopicBoardView::columnsFor(500));
        QCOMPARE(TopicBoardView::columnsFor(500), 2);
    }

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
        QVERIFY(!app.showingZeltoDriveSettings());
        QVERIFY(!two.findChild<QDialog *>("boardZeltoDriveSheet"));
        for (QDialog *dialog : two.findChildren<QDialog *>())
            QVERIFY(!dialog->isVisible());
        // A second press does not stack a second sheet.
        drive->click();
        QCOMPARE(one.findChildren<QDialog *>("boardZeltoDriveSheet").size(), 1);
    }
};

ZW_QTEST_MAIN(ZeltoModeBoardTest)
#include "tst_ZeltoModeBoard.moc"
