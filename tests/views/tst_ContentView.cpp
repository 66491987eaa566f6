// The main window's widgets bound to its view model: layout by mode, toolbar and sidebar
// presence, status bar texts and the commit sheet, with two windows sharing one AppState.
#include <ContentView.h>
#include <Models/AppState.h>
#include <Services/Preferences.h>
#include <support/ScriptedPrompter.h>
#include <ViewModels/MainWindowViewModel.h>
#include <Views/MainWindow/CommitDialog.h>
#include <Views/MainWindow/ElidedLabel.h>
#include <Views/Tree/BreadcrumbBar.h>
#include <Views/Tree/EmptyStateView.h>
#include <Views/Tree/FileChangeSummaryView.h>
#include <Views/Tree/RepositoryDropdown.h>
#include <ViewModels/RepositoryViewModel.h>
#include <support/GitRepoFixture.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class tst_ContentView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<Preferences>(m_dir->filePath("prefs.json"));
        Preferences::setShared(m_prefs.get());
        m_app = std::make_unique<AppState>();
    }
    void cleanup()
    {
        m_app.reset();
        Preferences::setShared(nullptr);
    }

    void withoutARepositoryOnlyTheAlwaysPresentControlsShow()
    {
        ContentView view(*m_app);
        view.show();
        auto action = [&](const char *name) { return view.findChild<QAction *>(name); };
        QVERIFY(action("consoleButton"));
        QVERIFY(!action("consoleButton")->isVisible());
        QVERIFY(!action("consoleButton")->isEnabled());
        QVERIFY(action("newSpecButton")->isVisible());
        QVERIFY(!action("newSpecButton")->isEnabled());
        QVERIFY(action("refreshButton")->isEnabled());
        QVERIFY(!action("showDiffToggle")->isEnabled());
        QVERIFY(!action("previousFileButton")->isVisible());
        QVERIFY(!action("revertButton")->isEnabled());
        QVERIFY(!action("captureButton")->isVisible());
        QVERIFY(action("settingsButton")->isEnabled());

        auto *placeholder = view.findChild<QLabel *>("noRepositoryLabel");
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(view.findChild<ElidedLabel *>("statusFile")->text(), QString("No file selected"));
        QVERIFY(view.findChild<QLabel *>("statusVersion")->text().startsWith("v"));
        QVERIFY(!view.findChild<QWidget *>("statusUser")->isVisible());

        // Settings raises this window's flag and presents its sheet.
        action("settingsButton")->trigger();
        QTRY_VERIFY(view.findChild<QDialog *>() && view.findChild<QDialog *>()->isVisible());
    }

    void modeSwitchActsInEveryWindow()
    {
        ContentView one(*m_app);
        ContentView two(*m_app);
        one.show();
        two.show();
        auto page = [](ContentView &v) { return v.findChild<QStackedWidget *>()->currentWidget()->objectName(); };
        QCOMPARE(page(one), QString("mainSplit"));
        m_app->setOperationMode(OperationMode::zelto);
        QCOMPARE(page(one), QString("zeltoModeView"));
        QCOMPARE(page(two), QString("zeltoModeView"));
        QVERIFY(two.findChild<QAction *>("captureButton")->isVisible());
        QVERIFY(!two.findChild<QAction *>("showDiffToggle")->isVisible());
        QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Zelto Mode"));
    }

    void captureSaysDictationIsUnavailable()
    {
        ScriptedPrompter prompter;
        prompter.answerAlert(0);
        ContentView view(*m_app);
        m_app->setOperationMode(OperationMode::zelto);
        view.findChild<QAction *>("captureButton")->trigger();
        QCOMPARE(prompter.lastQuestion().title, QString("Dictation Not Available"));
    }

    void commitSheetFollowsItsFlagAndKeepsTheMessage()
    {
        ContentView view(*m_app);
        view.show();
        MainWindowViewModel &model = view.model();
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
        auto *commit = dialog->findChild<QPushButton *>("commitButton");
        QVERIFY(!commit->isEnabled());   // no message, no files
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("messageEditor"), "Typed message");
        QCOMPARE(model.commitMessage(), QString("Typed message"));
        QVERIFY(!dialog->findChild<QPushButton *>("generateButton")->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>("selectionCount")->text(), QString("0 of 0 selected"));

        QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QVERIFY(!model.showingCommitDialog());
        QCOMPARE(model.commitMessage(), QString("Typed message"));
        QTRY_VERIFY(!view.findChild<CommitDialog *>());

        // Lowering the flag from the model closes an open sheet.
        model.setShowingCommitDialog(true);
        QTRY_VERIFY(view.findChild<CommitDialog *>());
        model.setShowingCommitDialog(false);
        QTRY_VERIFY(!view.findChild<CommitDialog *>());
    }

    void emptyStateAsksHowToWorkOnceAndOpensTheFolderDialog()
    {
        ScriptedPrompter prompter;
        prompter.answerAlert("Zelto Mode");
        ContentView view(*m_app);
        view.show();
        // First start without a repository: the mode question comes once the empty state shows.
        QTRY_COMPARE(m_app->operationMode(), OperationMode::zelto);
        QCOMPARE(prompter.lastQuestion().title, QString("Choose How You Work"));
        QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Zelto Mode"));

        m_app->setOperationMode(OperationMode::code);
        auto *empty = view.findChild<EmptyStateView *>();
        QVERIFY(empty && empty->isVisible());
        QPushButton *open = nullptr;
        for (auto *button : empty->findChildren<QPushButton *>())
            if (button->text() == "Open Repository")
                open = button;
        QVERIFY(open);
        prompter.answerFolder(std::nullopt);
        open->click();
        QCOMPARE(prompter.lastQuestion().kind, ScriptedPrompter::Kind::ChooseFolder);
        QCOMPARE(prompter.questions().size(), 2);   // asked once, not again on the mode switch
    }

    void sidebarPathBarAndMenuFollowTheOpenRepository()
    {
        GitRepoFixture repo;
        repo.write("src/main.c", "int main;\n");
        repo.write("README.md", "hi\n");
        repo.commitAll("initial");
        repo.write("src/main.c", "int main(void);\n");
        repo.write("notes.txt", "new\n");
        m_prefs->setValue("ShowBreadcrumbBar", true);

        ContentView view(*m_app);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);

        // The summary panel counts what the model published; a click in a section selects the file.
        auto *summary = view.findChild<FileChangeSummaryView *>();
        QVERIFY(summary);
        QTRY_VERIFY_WITH_TIMEOUT(countTexts(*summary) == (QStringList{"1 Modified", "1 Untracked"}), 20000);
        Q_EMIT summary->fileSelected(repo.absolutePath("src/main.c"));
        QCOMPARE(model.selectedFile(), std::optional<QString>(repo.absolutePath("src/main.c")));

        // The path bar shows the selection; home clears it, hiding it is remembered.
        auto *bar = view.findChild<BreadcrumbBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->crumbTexts(), (QStringList{QDir(repo.path()).dirName(), "src", "main.c"}));
        Q_EMIT bar->selectedFileRequested(QString());
        QCOMPARE(model.selectedFile(), std::nullopt);
        Q_EMIT bar->visibilityToggled(false);
        QVERIFY(!model.showBreadcrumb());
        QVERIFY(!bar->isVisible());

        // The repository menu lists the branch and the folder just opened as recent.
        auto *menu = view.findChild<RepositoryDropdown *>();
        QVERIFY(menu);
        QTRY_COMPARE_WITH_TIMEOUT(menu->text(), QDir(repo.path()).dirName() + " (main)", 20000);
        menu->rebuildMenu();
        QStringList titles;
        for (QAction *action : menu->menu()->actions())
            titles << action->text();
        QVERIFY2(titles.contains("Recent") && titles.contains("main") && titles.contains("Close Repository"),
                 qPrintable(titles.join(", ")));
    }

private:
    static QStringList countTexts(const QWidget &panel)
    {
        QStringList texts;
        for (const QLabel *label : panel.findChildren<QLabel *>("count"))
            texts << label->text();
        return texts;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<AppState> m_app;
};

QTEST_MAIN(tst_ContentView)
#include "tst_ContentView.moc"
