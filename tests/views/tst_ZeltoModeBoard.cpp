// The Zelto Mode board's two buttons act on their own window, with two windows open.
#include <ContentView.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <WindowManagement/AppState.h>
#include <Services/Preferences.h>
#include <support/GitRepoFixture.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>

#include <QDialog>
#include <QPushButton>
#include <QtTest>

class ZeltoModeBoardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

QTEST_MAIN(ZeltoModeBoardTest)
#include "tst_ZeltoModeBoard.moc"
