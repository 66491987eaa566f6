// The main window's widgets bound to its view model: layout by mode, toolbar and sidebar
// presence, status bar texts and the commit sheet, with two windows sharing one AppState.
#include <ContentView.h>
#include <Services/DictationBackend.h>
#include <WindowManagement/AppState.h>
#include <Services/Preferences.h>
#include <support/TestServices.h>
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include <support/ScriptedPrompter.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include <Views/MainWindow/CommitDialog.h>
#include <Views/MainWindow/ElidedLabel.h>
#include <Views/Tree/BreadcrumbBar.h>
#include <Views/MainWindow/ErrorBanner.h>
#include <Views/Tree/EmptyStateView.h>
#include <Views/Tree/FileRowDelegate.h>
#include <Views/Tree/FileTreeView.h>
#include <Views/Tree/FileChangeSummaryView.h>
#include <Views/Tree/RepositoryDropdown.h>
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <Services/NotificationCenter.h>
#include <WindowManagement/NotificationNames.h>
#include <support/GitRepoFixture.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMap>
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
        m_services = std::make_unique<TestServices>();
        m_prefs = &m_services->prefs();
        // A returning user; the first-start question has its own test.
        m_prefs->setValue("OperationMode", "Code Mode");
        m_app = std::make_unique<AppState>();
    }
    void cleanup()
    {
        m_app.reset();
        m_services.reset();
    }

    void withoutARepositoryOnlyTheAlwaysPresentControlsShow()
    {
        ContentView view(*m_app, *m_services);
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
        ContentView one(*m_app, *m_services);
        ContentView two(*m_app, *m_services);
        one.show();
        two.show();
        auto page = [](ContentView &v) { return v.findChild<QStackedWidget *>("pages")->currentWidget()->objectName(); };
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
        ContentView view(*m_app, *m_services);
        m_app->setOperationMode(OperationMode::zelto);
        QAction *capture = view.findChild<QAction *>("captureButton");
        QVERIFY(!capture->isEnabled());
        QCOMPARE(capture->toolTip(), view.model().dictation().unavailableReason());
    }

    void commitSheetFollowsItsFlagAndKeepsTheMessage()
    {
        ContentView view(*m_app, *m_services);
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

    void theCommitSheetListsEveryChangeWithItsKindAndCommitsThemAll()
    {
        GitRepoFixture repo;
        for (const char *rel : {"old.txt", "file with spaces.md", "before", ".gitignore", "src/x/a.txt"})
            repo.write(rel, QByteArray("first version of ") + rel + "\n");
        repo.commitAll("initial");
        repo.remove("old.txt");
        repo.git({"rm", "-q", "--", "file with spaces.md"});
        repo.git({"mv", "before", "after"});
        repo.write(".gitignore", "*.log\n");
        repo.write("src/x/a.txt", "changed");

        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryViewModel().changedFiles().size() == 5, 20000);
        // "All" in the Changes view, then Commit: every change git lists is on the sheet, ticked.
        model.repositoryViewModel().setShowModifiedOnly(true);
        model.repositoryViewModel().selectAllModifiedFiles();
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
        QMap<QString, QString> kindOf; // path inside the repository -> the kind its row shows
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            const QString file = box->property("file").toString();
            if (file.isEmpty())
                continue;
            QVERIFY2(box->isChecked(), qPrintable(file));
            kindOf.insert(file.mid(repo.path().size() + 1), QString());
        }
        const QList<QLabel *> kinds = dialog->findChildren<QLabel *>("changeKind");
        QStringList kindTexts;
        for (QLabel *label : kinds)
            kindTexts << label->text();
        QCOMPARE(kindOf.keys(), (QStringList{".gitignore", "after", "file with spaces.md", "old.txt", "src/x/a.txt"}));
        QCOMPARE(kindTexts, (QStringList{"Modified", "Renamed", "Deleted", "Deleted", "Modified"}));
        QCOMPARE(dialog->findChild<QLabel *>("selectionCount")->text(), QString("5 of 5 selected"));

        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("messageEditor"), "Everything");
        QTest::mouseClick(dialog->findChild<QPushButton *>("commitButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.showingCommitDialog(), 20000);
        QCOMPARE(repo.git({"status", "--porcelain"}).out, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryViewModel().changedFiles().isEmpty(), 20000);
    }

    void modeQuestionCanBeAnsweredOrDismissedAndNeverHoldsTheWindow()
    {
        m_prefs->remove("OperationMode");
        // Escape keeps Code Mode, stores nothing, and the question comes again at the next start.
        {
            ContentView view(*m_app, *m_services);
            view.show();
            QDialog *question = nullptr;
            QTRY_VERIFY((question = modeQuestion(view)) && question->isVisible());
            QCOMPARE(question->windowTitle(), QString("Choose How You Work"));
            QPointer<QDialog> guard = question;
            QTest::keyClick(question, Qt::Key_Escape);
            QTRY_VERIFY(guard.isNull());
            QVERIFY(!m_prefs->contains("OperationMode"));
            QCOMPARE(m_app->operationMode(), OperationMode::code);
        }
        // Closing the window while the question shows closes both.
        {
            auto *view = new ContentView(*m_app, *m_services);
            view->setAttribute(Qt::WA_DeleteOnClose);
            QPointer<ContentView> window = view;
            view->show();
            QTRY_VERIFY(modeQuestion(*view));
            QPointer<QDialog> question = modeQuestion(*view);
            QVERIFY(view->close());
            QTRY_VERIFY(window.isNull() && question.isNull());
            QVERIFY(!m_prefs->contains("OperationMode"));
        }
        // A next start asks again; the chosen mode switches every window and is kept.
        ContentView view(*m_app, *m_services);
        view.show();
        QTRY_VERIFY(modeQuestion(view));
        QPushButton *zelto = nullptr;
        for (auto *button : modeQuestion(view)->findChildren<QPushButton *>())
            if (button->text() == "Zelto Mode")
                zelto = button;
        QVERIFY(zelto);
        zelto->click();
        QCOMPARE(m_app->operationMode(), OperationMode::zelto);
        QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Zelto Mode"));
        QTRY_VERIFY(!modeQuestion(view));
    }

    void emptyStateOpensTheFolderDialog()
    {
        ScriptedPrompter prompter;
        ContentView view(*m_app, *m_services);
        view.show();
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
        QCOMPARE(prompter.questions().size(), 1);   // a returning user is not asked how to work
        QVERIFY(!modeQuestion(view));
    }

    void failedActionsShowGitsReasonInTheWindow()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "one\n");
        repo.commitAll("initial");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.write("a.txt", "two\n");
        repo.commitAll("other");
        repo.git({"checkout", "-q", "main"});
        repo.write("a.txt", "local edit\n");
        QTemporaryDir plainFolder;

        ScriptedPrompter prompter;
        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        auto *banner = view.findChild<ErrorBanner *>();
        QVERIFY(banner && !banner->isVisible());

        const struct {
            const char *name;
            std::function<void()> act;
            QStringList expected;   // fragments of the shown text
        } cases[] = {
            {"branch switch blocked by a local change",
             [&] { model.repositoryViewModel().switchToBranch("other"); },
             {"Failed to switch branch: ", "would undo uncommitted changes", "a.txt"}},
            {"branch name git refuses",
             [&] {
                 prompter.answerText("bad..name");
                 model.showCreateBranchDialog();
             },
             {"Failed to create branch: ", "not a valid branch name"}},
            {"revert while git's index is locked",
             [&] {
                 repo.write(".git/index.lock", "");
                 FileTreeView *tree = view.findChild<FileTreeView *>();
                 std::unique_ptr<QMenu> menu(
                     tree->buildContextMenu(tree->treeModel()->indexForPath(repo.absolutePath("a.txt")), nullptr));
                 prompter.answerAlert("Revert");
                 actionNamed(*menu, "Revert Changes")->trigger();
             },
             {"Failed to revert file: ", "a.txt", "index.lock"}},
            {"a folder that is not a repository",
             [&] {
                 repo.remove(".git/index.lock");
                 NotificationCenter::shared().post(NotificationNames::repositorySelected, plainFolder.path());
             },
             {"Failed to load repository: ", "not a Git repository"}},
        };
        for (const auto &c : cases) {
            c.act();
            QTRY_VERIFY2_WITH_TIMEOUT(banner->isVisible(), c.name, 20000);
            const QString text = banner->message();
            for (const QString &fragment : c.expected)
                QVERIFY2(text.contains(fragment), qPrintable(QStringLiteral("%1: %2").arg(c.name, text)));
            QVERIFY2(!text.contains("fatal:") && !text.contains("error:"), qPrintable(text));
            // Dismissed, it stays away until the next failure.
            QTest::mouseClick(banner->findChild<QToolButton *>("dismissErrorButton"), Qt::LeftButton);
            QVERIFY(!banner->isVisible());
            QCOMPARE(model.errorMessage(), QString());
        }
        // The failed load left the open repository in place.
        QCOMPARE(model.repositoryPath(), std::optional<QString>(repo.path()));
    }

    void commitBoxesFollowTheModelAndTheUser()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        repo.commitAll("initial");
        repo.write("a.txt", "a2\n");
        repo.write("b.txt", "b2\n");

        ContentView view(*m_app, *m_services);
        view.resize(1200, 800);
        view.show();
        RepositoryViewModel &repoModel = view.model().repositoryViewModel();
        repoModel.loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(view.model().repositoryPath() == repo.path(), 20000);
        repoModel.setShowModifiedOnly(true);   // the Changes view: every modified file ticked
        auto *tree = view.findChild<FileTreeView *>();
        const QString a = repo.absolutePath("a.txt");
        const QString b = repo.absolutePath("b.txt");
        QTRY_VERIFY(tree->treeModel()->indexForPath(a).isValid() && tree->treeModel()->indexForPath(b).isValid());
        const auto ticked = [&](const QString &path) { return boxIsTicked(*tree, path); };
        QTRY_VERIFY(ticked(a) && ticked(b));

        // A click on a's box unticks it in the model and on screen.
        const QRect box = FileRowDelegate::commitBoxRect(tree->visualRect(tree->treeModel()->indexForPath(a)));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(repoModel.selectedFilesForCommit(), QSet<QString>{b});
        QTRY_VERIFY(!ticked(a) && ticked(b));

        // The sidebar's None empties the selection; the boxes follow.
        view.findChild<QPushButton *>("selectNoneButton")->click();
        QVERIFY(repoModel.selectedFilesForCommit().isEmpty());
        QTRY_VERIFY(!ticked(a) && !ticked(b));

        // Space ticks and unticks the box of the file the user is on.
        tree->setFocus();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualRect(tree->treeModel()->indexForPath(b)).center());
        QCOMPARE(view.model().selectedFile(), std::optional<QString>(b));
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(repoModel.selectedFilesForCommit(), QSet<QString>{b});
        QTRY_VERIFY(!ticked(a) && ticked(b));
        QTest::keyClick(tree, Qt::Key_Space);
        QVERIFY(repoModel.selectedFilesForCommit().isEmpty());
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

        ContentView view(*m_app, *m_services);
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
        // Current without ever being opened.
        QStringList titles;
        for (QAction *action : menu->menu()->actions())
            titles << action->text();
        QVERIFY2(titles.contains("Recent") && titles.contains("main") && titles.contains("Close Repository"),
                 qPrintable(titles.join(", ")));

        // Choosing another folder of the recent list opens it in the window.
        GitRepoFixture other;
        other.write("b.txt", "b\n");
        other.commitAll("initial");
        RepositoryMenuModel::recordRecent(*m_prefs, other.path());
        QAction *recent = nullptr;
        for (QAction *action : menu->menu()->actions())
            if (action->text() == QDir(other.path()).dirName())
                recent = action;
        QVERIFY(recent);
        recent->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == other.path(), 20000);
    }

private:
    static QDialog *modeQuestion(const ContentView &view)
    {
        auto *empty = view.findChild<EmptyStateView *>();
        return empty ? empty->modeQuestion() : nullptr;
    }

    static QAction *actionNamed(const QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions())
            if (action->text() == text)
                return action;
        qFatal("no menu entry %s", qPrintable(text));
    }

    /// Whether the row of `path` shows a ticked box: the inside of a ticked box is filled with
    /// the accent colour, an unticked one shows the row's background.
    static bool boxIsTicked(FileTreeView &tree, const QString &path)
    {
        const QRect box = FileRowDelegate::commitBoxRect(tree.visualRect(tree.treeModel()->indexForPath(path)));
        const QImage image = tree.viewport()->grab().toImage();
        const QColor inside = image.pixelColor(box.right() - 2, box.bottom() - 2);
        const QColor accent = tree.palette().color(QPalette::Highlight);
        return qAbs(inside.red() - accent.red()) + qAbs(inside.green() - accent.green())
                   + qAbs(inside.blue() - accent.blue()) < 40;
    }

    static QStringList countTexts(const QWidget &panel)
    {
        QStringList texts;
        for (const QLabel *label : panel.findChildren<QLabel *>("count"))
            texts << label->text();
        return texts;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    Preferences *m_prefs = nullptr;
    std::unique_ptr<AppState> m_app;
};

QTEST_MAIN(tst_ContentView)
#include "tst_ContentView.moc"
