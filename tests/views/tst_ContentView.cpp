// The main window's widgets bound to its view model: layout by mode, toolbar and sidebar
// presence, status bar texts and the commit sheet, with two windows sharing one AppState.
#include <ContentView.h>
#include <Services/DictationBackend.h>
#include <WindowManagement/AppState.h>
#include <WindowManagement/WindowState.h>
#include <Services/Preferences.h>
#include <support/AccessibleChildren.h>
#include <support/TestServices.h>
#include "ViewModels/MainWindow/CommitFileRows.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"
#include <support/ScriptedPrompter.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/WindowGitActions.h"
#include <Views/Detail/DetailView.h>
#include <Views/MainWindow/CheckboxToggleStyle.h>
#include <Views/MainWindow/CommitDialog.h>
#include "ViewModels/Editor/EditorDocument.h"
#include <Views/Common/ElidedLabel.h>
#include <Views/Tree/BreadcrumbBar.h>
#include <Views/MainWindow/ErrorBanner.h>
#include "support/AnnouncementLog.h"
#include <Views/Common/WidgetPrompter.h>
#include <Views/Tree/EmptyStateView.h>
#include <Views/Tree/FileRowDelegate.h>
#include <Views/Tree/FileTreeView.h>
#include <Views/Tree/FileChangeSummaryView.h>
#include <Views/Tree/RepositoryDropdown.h>
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/Tree/FileTreeState.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include <Services/NotificationCenter.h>
#include <WindowManagement/NotificationNames.h>
#include <support/GitRepoFixture.h>
#include <support/QtTestMain.h>
#include <support/FakeClock.h>
#include <support/TabStops.h>
#include "ViewModels/Tree/FileRowActions.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QDir>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QAbstractButton>
#include <QStyle>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// A style that draws as its base does and notes each label it draws in less room than the
// label needs, or shortened with an ellipsis ("Ex…DF").
class LabelCheck : public QProxyStyle {
public:
    explicit LabelCheck(QStyle *base) : QProxyStyle(base) {}
    mutable QStringList cut;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole role = QPalette::NoRole) const override
    {
        const QRect needed = itemTextRect(painter->fontMetrics(), rect, flags, enabled, text);
        if (text.contains(QChar(0x2026)) || needed.width() > rect.width())
            cut << text;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
};

} // namespace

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
        m_app = std::make_unique<AppState>(*m_prefs);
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
        // Nothing to refresh: the control is off and says why, as New Spec does.
        QVERIFY(!action("refreshButton")->isEnabled());
        QCOMPARE(action("refreshButton")->toolTip(), QString("Open a repository first"));
        QCOMPARE(action("newSpecButton")->toolTip(), QString("Open a repository first"));
        QVERIFY(!action("showDiffToggle")->isEnabled());
        QVERIFY(!action("previousFileButton")->isVisible());
        QVERIFY(!action("revertButton")->isEnabled());
        QVERIFY(!action("captureButton")->isVisible());
        QVERIFY(action("settingsButton")->isEnabled());

        auto *placeholder = view.findChild<QLabel *>("noRepositoryLabel");
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(view.findChild<ElidedLabel *>("statusFile")->fullText(), QString("No file selected"));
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

    // A long notice is cut at its end, never in the middle of a sentence; the whole of it is in
    // the tool tip and what a screen reader reads.
    void aLongStatusNoticeIsCutAtItsEnd()
    {
        ContentView view(*m_app, *m_services);
        view.resize(900, 600);
        view.show();
        const QString said = QStringLiteral("'main' is 3 commits ahead of and 2 behind 'origin/main': the fetched commits "
                                            "are not in it yet; merge or rebase them before you push.");
        view.model().repositoryViewModel().setGitNotice(said);
        auto *notice = view.findChild<ElidedLabel *>("statusGitNotice");
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->text() != said);
        QVERIFY2(notice->text().endsWith(QChar(0x2026)), qPrintable(notice->text()));
        QVERIFY2(said.startsWith(notice->text().chopped(1)), qPrintable(notice->text()));
        QCOMPARE(notice->toolTip(), said);
        QCOMPARE(notice->accessibleName(), said);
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
        QStringList rows;      // paths inside the repository, in row order
        QStringList kindTexts; // the kind each row shows
        const QAbstractItemModel *list = dialog->findChild<QTreeView *>("fileList")->model();
        for (int i = 0; i < list->rowCount(); ++i) {
            const QModelIndex item = list->index(i, 0);
            QVERIFY2(item.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked,
                     qPrintable(item.data().toString()));
            rows << item.data(CommitFileRows::fileRole).toString().mid(repo.path().size() + 1);
            kindTexts << list->index(i, 1).data().toString();
        }
        QCOMPARE(rows, (QStringList{".gitignore", "after", "file with spaces.md", "old.txt", "src/x/a.txt"}));
        QCOMPARE(kindTexts, (QStringList{"Modified", "Renamed", "Deleted", "Deleted", "Modified"}));
        QCOMPARE(dialog->findChild<QLabel *>("selectionCount")->text(), QString("5 of 5 selected"));

        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("messageEditor"), "Everything");
        // Commit waits for the status the sheet reads when it opens.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QPushButton *>("commitButton")->isEnabled(), 20000);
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
            QVERIFY(QTest::qWaitForWindowActive(&view));
            QDialog *question = nullptr;
            QTRY_VERIFY((question = modeQuestion(view)) && question->isVisible());
            QCOMPARE(question->windowTitle(), QString("Choose How You Work"));
            QPointer<QDialog> guard = question;
            // Each of its Tab stops is one the user sees and a screen reader names.
            QVERIFY(QTest::qWaitForWindowActive(question));
            const QStringList faults = tabStopFaults(question);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            QTest::keyClick(question, Qt::Key_Escape);
            QTRY_VERIFY(guard.isNull());
            // Answered by keyboard, the keyboard lands on what comes next, not nowhere.
            QTRY_VERIFY(view.focusWidget() && view.focusWidget()->objectName() == "openRepositoryButton");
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
        // A repository that loads while the question shows replaces the placeholder that asked
        // it; the user's answer is still kept.
        {
            GitRepoFixture repo;
            repo.write("a.txt", "a\n");
            repo.commitAll("first");
            ContentView view(*m_app, *m_services);
            view.show();
            QPointer<QDialog> question;
            QTRY_VERIFY((question = modeQuestion(view)) && question->isVisible());
            QPointer<EmptyStateView> asker = view.findChild<EmptyStateView *>();
            view.model().repositoryViewModel().loadRepository(repo.path());
            QTRY_VERIFY_WITH_TIMEOUT(view.model().repositoryViewModel().hasRepository() && asker.isNull(), 20000);
            QVERIFY(question && question->isVisible());
            QPushButton *code = buttonNamed(*question, "Code Mode");
            QVERIFY(code);
            code->click();
            QTRY_VERIFY(question.isNull());
            QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Code Mode"));
            m_prefs->remove("OperationMode");
        }
        // A next start asks again; the chosen mode switches every window and is kept.
        ContentView view(*m_app, *m_services);
        view.show();
        QTRY_VERIFY(modeQuestion(view));
        QPushButton *zelto = buttonNamed(*modeQuestion(view), "Zelto Mode");
        QVERIFY(zelto);
        zelto->click();
        QCOMPARE(m_app->operationMode(), OperationMode::zelto);
        QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Zelto Mode"));
        QTRY_VERIFY(!modeQuestion(view));
    }

    void modeQuestionCoversTheWindowAndTheToolbarSwitchAnswersIt()
    {
        m_prefs->remove("OperationMode");
        {
            ContentView view(*m_app, *m_services);
            view.resize(1280, 800);
            view.show();
            QDialog *question = nullptr;
            QTRY_VERIFY((question = modeQuestion(view)) && question->isVisible());
            // Nothing of the window's content shows beside the cards: whatever lies under the
            // question is the question's.
            auto *placeholder = view.findChild<EmptyStateView *>();
            QVERIFY(placeholder);
            for (QLabel *label : placeholder->findChildren<QLabel *>()) {
                if (!label->isVisibleTo(placeholder))
                    continue;
                for (const QPoint corner : {label->rect().topLeft(), label->rect().bottomRight()}) {
                    QWidget *top = view.childAt(view.mapFromGlobal(label->mapToGlobal(corner)));
                    QVERIFY2(top && (top == question || question->isAncestorOf(top)),
                             qPrintable(label->text() + " shows beside the question"));
                }
            }
            QVERIFY(question->autoFillBackground());
            // The keyboard stays in the question both ways: never on Open Repository behind it,
            // where Space would open a folder dialog.
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            buttonNamed(*question, "Code Mode")->setFocus();
            for (const Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
                QSet<QWidget *> reached;
                for (int step = 0; step < 6; ++step) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
                    QWidget *now = QApplication::focusWidget();
                    QVERIFY2(now && question->isAncestorOf(now),
                             qPrintable(now ? now->objectName() + " " + now->metaObject()->className() : QString("nothing")));
                    reached.insert(now);
                }
                QVERIFY(reached.size() >= 2);
            }

            // The toolbar's switch answers it: the mode is kept and the question goes.
            QPointer<QDialog> guard = question;
            QToolButton *zelto = nullptr;
            for (auto *button : view.findChild<QWidget *>("modePicker")->findChildren<QToolButton *>())
                if (button->text().startsWith("Zelto"))
                    zelto = button;
            QVERIFY(zelto);
            QTest::mouseClick(zelto, Qt::LeftButton);
            QCOMPARE(m_app->operationMode(), OperationMode::zelto);
            QTRY_VERIFY(guard.isNull());
            QCOMPARE(m_prefs->stringValue("OperationMode"), QString("Zelto Mode"));
        }
        // The next start does not ask again.
        m_app->setOperationMode(OperationMode::code);
        ContentView view(*m_app, *m_services);
        view.show();
        // The question is asked from a posted call after the window shows: every posted call has
        // run before its absence is checked, so the check cannot pass by being early.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!modeQuestion(view));
    }

    void emptyStateOpensTheFolderDialog()
    {
        ScriptedPrompter prompter;
        ContentView view(*m_app, *m_services);
        view.show();
        auto *empty = view.findChild<EmptyStateView *>();
        QVERIFY(empty && empty->isVisible());
        QPushButton *open = buttonNamed(*empty, "Open Repository");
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
        QVERIFY(showsLoaded(view, repo.path()));
        MainWindowViewModel &model = view.model();
        auto *banner = view.findChild<ErrorBanner *>();
        QVERIFY(banner && !banner->isVisible());
        AnnouncementLog announced;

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
                 TestServices::processNotifications().post(NotificationNames::repositorySelected, plainFolder.path());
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
            // The failure is said, not only drawn.
            QCOMPARE(announced.said().count(text), 1);
            // Dismissed, it stays away until the next failure.
            QTest::mouseClick(banner->findChild<QToolButton *>("dismissErrorButton"), Qt::LeftButton);
            QVERIFY(!banner->isVisible());
            QCOMPARE(model.errorMessage(), QString());
        }
        // The failed load left the open repository in place.
        QCOMPARE(model.repositoryPath(), std::optional<QString>(repo.path()));
    }

    // A failed push says why; the keyboard is then back on Push, not on the button Qt moved
    // it to while Push was busy (where the next Space would have ticked or unticked every file).
    void theKeyboardStaysOnTheButtonWhoseActionFailed()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "one\n");
        repo.commitAll("initial");
        const QString bare = repo.absolutePath("../remote-that-is-gone.git");
        repo.git({"remote", "add", "origin", bare});
        ContentView view(*m_app, *m_services);
        QVERIFY(showsLoaded(view, repo.path()));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.model().repositoryViewModel().setShowModifiedOnly(true);
        auto *push = view.findChild<QPushButton *>("pushButton");
        QTRY_VERIFY(push && push->isVisible() && push->isEnabled());
        push->setFocus();
        QSignalSpy busy(&view.model().gitActions(), &WindowGitActions::busyChanged);
        QTest::keyClick(push, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(busy.count() >= 2 && push->isEnabled(), 20000);
        QVERIFY2(QApplication::focusWidget() == push,
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("nothing")));
    }

    // The steps through the changes also answer to Alt+Up and Alt+Down, which the desktops'
    // workspace switch (Ctrl+Alt+Left and Right) leaves to the window. Pressed where the user
    // reads the change, in the diff or the editor, they step there and leave the keyboard
    // there, not on whatever control follows the view that was replaced.
    void theSecondKeysStepThroughTheChanges_data()
    {
        QTest::addColumn<bool>("diff");
        QTest::newRow("in the diff") << true;
        QTest::newRow("in the editor") << false;
    }
    void theSecondKeysStepThroughTheChanges()
    {
        QFETCH(bool, diff);
        GitRepoFixture repo;
        twoFilesChanged(repo);
        ContentView view(*m_app, *m_services);
        QVERIFY(showsLoaded(view, repo.path()));
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        MainWindowViewModel &model = view.model();
        QTRY_COMPARE(model.getModifiedFiles().size(), 2);
        model.setShowDiffView(diff);
        model.setSelectedFile(repo.absolutePath("a.txt"));
        auto *detail = view.findChild<DetailView *>();
        QVERIFY(detail);
        QTRY_COMPARE(detail->currentKind(), diff ? DetailContentKind::diff : DetailContentKind::code);
        // The user reads the change in its text (the diff's lines, the editor's text area).
        const auto inTheText = [detail] {
            auto *text = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
            return text && text->isVisible() && detail->isAncestorOf(text);
        };
        QVERIFY(QTest::qWaitFor([&] {
            for (auto *text : detail->findChildren<QPlainTextEdit *>())
                if (text->isVisible())
                    text->setFocus();
            return inTheText();
        }));
        const struct {
            QKeySequence keys;
            const char *lands;
        } steps[] = {{QKeySequence(Qt::ALT | Qt::Key_Down), "b.txt"}, {QKeySequence(Qt::ALT | Qt::Key_Up), "a.txt"}};
        for (const auto &step : steps) {
            QTest::keySequence(QApplication::focusWidget(), step.keys);
            QCOMPARE(model.selectedFile(), std::optional<QString>(repo.absolutePath(step.lands)));
            QCOMPARE(detail->currentKind(), diff ? DetailContentKind::diff : DetailContentKind::code);
            // Not on the toolbar, nor on nothing: back in the text once the file's text is there.
            QVERIFY(QApplication::focusWidget() && detail->isAncestorOf(QApplication::focusWidget()));
            QTRY_VERIFY(inTheText());
        }
    }

    void commitBoxesFollowTheModelAndTheUser()
    {
        GitRepoFixture repo;
        twoFilesChanged(repo);

        ContentView view(*m_app, *m_services);
        view.resize(1200, 800);
        QVERIFY(showsLoaded(view, repo.path()));
        RepositoryViewModel &repoModel = view.model().repositoryViewModel();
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

    // The file the pane shows goes (removed, committed): the pane says it no
    // longer exists when it left the disk, and no other row of the tree takes its place as
    // selected or focused, on screen or for a screen reader.
    void aFileThatGoesLeavesNoOtherRowSelected()
    {
        const struct {
            const char *name;
            bool changesView;
            std::function<void(GitRepoFixture &)> takeAway;
            std::optional<DetailContentKind> pane; // what the pane then shows
        } cases[] = {
            {"removed, in the whole tree", false,
             [](GitRepoFixture &repo) { QVERIFY(QFile::remove(repo.absolutePath("notes.txt"))); },
             DetailContentKind::gone},
            {"removed, in the changes", true,
             [](GitRepoFixture &repo) { QVERIFY(QFile::remove(repo.absolutePath("notes.txt"))); },
             DetailContentKind::gone},
            {"committed, in the changes", true, [](GitRepoFixture &repo) { repo.commitAll("take it"); }, std::nullopt},
        };
        for (const auto &c : cases) {
            GitRepoFixture repo;
            repo.write("a.txt", "a\n");
            repo.write("z.txt", "z\n");
            repo.commitAll("initial");
            repo.write("a.txt", "a2\n");
            repo.write("notes.txt", "token\n");
            repo.write("todo.txt", "later\n");
            repo.write("z.txt", "z2\n");

            ContentView view(*m_app, *m_services);
            view.resize(1200, 800);
            QVERIFY(showsLoaded(view, repo.path()));
            MainWindowViewModel &model = view.model();
            RepositoryViewModel &repoModel = model.repositoryViewModel();
            repoModel.setShowModifiedOnly(c.changesView);
            model.setShowDiffView(true);
            auto *tree = view.findChild<FileTreeView *>();
            auto *detail = view.findChild<DetailView *>();
            const QString notes = repo.absolutePath("notes.txt");
            QTRY_VERIFY(tree->treeModel()->indexForPath(notes).isValid());
            tree->setFocus();
            tree->setCurrentIndex(tree->treeModel()->indexForPath(notes));
            QTest::keyClick(tree, Qt::Key_Return);
            QCOMPARE(model.selectedFile(), std::optional<QString>(notes));

            // Not even for a moment: a screen reader would announce the row that took its place.
            QStringList madeCurrent;
            QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
                             [&](const QModelIndex &now) { madeCurrent << now.data().toString(); });
            c.takeAway(repo);
            repoModel.refresh();
            QTRY_VERIFY_WITH_TIMEOUT(!tree->treeModel()->indexForPath(notes).isValid(), 20000);
            if (c.pane)
                QTRY_COMPARE(detail->currentKind(), *c.pane);
            QVERIFY2(!tree->selectionModel()->hasSelection(), c.name);
            QVERIFY2(!tree->currentIndex().isValid(), c.name);
            QVERIFY2(madeCurrent.join(QString()).isEmpty(), qPrintable(madeCurrent.join(", ")));
            QAccessibleInterface *table = QAccessible::queryAccessibleInterface(tree);
            QVERIFY(table);
            for (int i = 0; i < table->childCount(); ++i) {
                const QAccessible::State state = table->child(i)->state();
                QVERIFY2(!state.selected && !state.focused, qPrintable(table->child(i)->text(QAccessible::Name)));
            }
        }
    }

    // While a push runs its button is off: the keyboard waits in the files, where Space ticks
    // one file at most, never on All, whose Space would tick every change; the push over, it is
    // back on Push.
    void whileAPushRunsTheKeyboardWaitsInTheFiles()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.write("a.txt", "a2\n");
        ContentView view(*m_app, *m_services);
        QVERIFY(showsLoaded(view, repo.path()));
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.model().repositoryViewModel().setShowModifiedOnly(true);
        auto *push = view.findChild<QPushButton *>("pushButton");
        QTRY_VERIFY(push->isVisible() && push->isEnabled());
        push->setFocus(Qt::TabFocusReason);
        QTest::keyClick(push, Qt::Key_Space);
        QVERIFY(!push->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view.findChild<FileTreeView *>("fileTree")));
        // No remote: the push fails, and the question it raises is dismissed.
        QTRY_VERIFY_WITH_TIMEOUT(push->isEnabled(), 20000);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(push));
    }

    // Each sheet of the window opens on a control that shows it has the keyboard and that a
    // reader names, never on a close dot; closed with Escape, it gives the keyboard back to the
    // control that had it before (here the files, from which a menu or shortcut opened it).
    void everySheetOpensOnARingedNamedControlAndGivesTheKeyboardBack()
    {
        // Drawn as the application draws them.
        const QString testStyle = QApplication::style()->name();
        QApplication::setStyle(CheckboxToggleStyle::forApplication());
        const auto restoreStyle = qScopeGuard([&] { QApplication::setStyle(testStyle); });
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.write("a.txt", "a2\n");
        ContentView view(*m_app, *m_services);
        QVERIFY(showsLoaded(view, repo.path()));
        QVERIFY(QTest::qWaitForWindowActive(&view));
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().setShowModifiedOnly(true);
        auto *tree = view.findChild<FileTreeView *>("fileTree");
        QTRY_VERIFY(tree->isVisible());
        WindowState &window = model.windowState();
        const struct {
            const char *name;
            std::function<void()> open;
        } sheets[] = {
            {"settings", [&] { window.setShowingSettings(true); }},
            {"about", [&] { window.setShowingAbout(true); }},
            {"help", [&] { window.setShowingHelp(true); }},
            {"commit", [&] { model.setShowingCommitDialog(true); }},
            {"spec library", [&] { model.setShowingSpecLibraryDialog(true); }},
            {"drive settings", [&] { m_app->setShowingZeltoDriveSettings(true); }},
            {"clone", [&] { model.setShowingCloneDialog(true); }},
            {"new repository", [&] { model.setShowingCreateRepositoryDialog(true); }},
            {"tip of the day", [&] { m_app->setShowingTipOfTheDay(true); }},
        };
        QStringList faults;
        for (const auto &s : sheets) {
            tree->setFocus(Qt::OtherFocusReason);
            s.open();
            QWidget *sheet = nullptr;
            QTRY_VERIFY2((sheet = QApplication::activeWindow()) && sheet != &view && QApplication::focusWidget()
                             && sheet->isAncestorOf(QApplication::focusWidget()),
                         s.name);
            QWidget *first = QApplication::focusWidget();
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(first);
            const QString name = reader ? reader->text(QAccessible::Name) : QString();
            const QString where = QString("%1 starts on %2 \"%3\"").arg(s.name, describeTabStop(first), name);
            if (name.trimmed().isEmpty())
                faults << where + ", which has no name";
            if (qobject_cast<QToolButton *>(first) && name.startsWith("Close"))
                faults << where + ", a close control";
            const QImage ringed = first->grab().toImage();
            first->clearFocus();
            const QImage plain = first->grab().toImage();
            first->setFocus(Qt::OtherFocusReason);
            if (ringed == plain)
                faults << where + ", which shows no focus ring";
            QPointer<QWidget> shown = sheet;
            QTest::keyClick(first, Qt::Key_Escape);
            QTRY_VERIFY2(!shown || !shown->isVisible(), s.name);
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }))
                faults << QString("%1: the keyboard went back to %2").arg(s.name, describeTabStop(QApplication::focusWidget()));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Answered with Return, the first start's question leaves the keyboard on what comes next
    // in the window, as Escape does: Open Repository, or, when a repository loaded meanwhile
    // and took the placeholder's place, the first control of the window.
    void pickingAModeWithReturnLeavesTheKeyboardInTheWindow()
    {
        for (const bool repositoryMeanwhile : {false, true}) {
            m_prefs->remove("OperationMode");
            GitRepoFixture repo;
            repo.write("a.txt", "a\n");
            repo.commitAll("first");
            ContentView view(*m_app, *m_services);
            view.show();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            QPointer<QDialog> question;
            QTRY_VERIFY((question = modeQuestion(view)) && question->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(buttonNamed(*question, "Code Mode")));
            if (repositoryMeanwhile) {
                QPointer<EmptyStateView> asker = view.findChild<EmptyStateView *>();
                view.model().repositoryViewModel().loadRepository(repo.path());
                QTRY_VERIFY_WITH_TIMEOUT(view.model().repositoryViewModel().hasRepository() && asker.isNull(), 20000);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(question.isNull());
            QCOMPARE(m_app->operationMode(), OperationMode::code);
            QWidget *now = QApplication::focusWidget();
            const QString where = describeTabStop(now) + (repositoryMeanwhile ? " (repository loaded)" : "");
            QVERIFY2(now && now->window() == &view && now->isVisible() && now->isEnabled(), qPrintable(where));
            if (!repositoryMeanwhile)
                QCOMPARE(now->objectName(), QString("openRepositoryButton"));
        }
    }

    // A screen reader meets one focused object, whichever control has the keyboard, though the
    // change list and the tree each have a current row; and its walk of the window costs no
    // more with two thousand changes than with twenty.
    void aReaderMeetsOneFocusedObjectAndAWalkThatDoesNotGrowWithTheChanges()
    {
        struct Walk {
            int objects = 0;
            QStringList focused;
            void visit(QAccessibleInterface *node, int depth)
            {
                ++objects;
                if (node->state().focused)
                    focused << node->text(QAccessible::Name);
                if (depth > 64)
                    return;
                for (int i = 0; i < node->childCount(); ++i)
                    if (QAccessibleInterface *child = node->child(i))
                        visit(child, depth + 1);
            }
        };
        // Where Down moves the keyboard in `view`: the row a reader asking the view for its focused
        // child meets, which its walk meets too, among the rows the view exposes.
        const auto focusAfterDown = [](QWidget *view) {
            QTest::keyClick(view, Qt::Key_Down);
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
            QAccessibleInterface *told = list->focusChild();
            if (!told)
                return QString("(no focused row)");
            const int at = list->indexOfChild(told);
            if (at < 0 || list->child(at) != told)
                return "(not among the rows) " + told->text(QAccessible::Name);
            return told->text(QAccessible::Name);
        };
        QMap<int, int> cost;
        QMap<int, int> changesViewCost;
        for (const int changes : {20, 2000}) {
            GitRepoFixture repo;
            const auto name = [](int i) { return QString("src/f%1.txt").arg(i, 4, 10, QLatin1Char('0')); };
            for (int i = 0; i < changes; ++i)
                repo.write(name(i), "a\n");
            repo.commitAll("initial");
            for (int i = 0; i < changes; ++i)
                repo.write(name(i), "b\n");
            ContentView view(*m_app, *m_services);
            QVERIFY(showsLoaded(view, repo.path()));
            QVERIFY(QTest::qWaitForWindowActive(&view));
            auto *summary = view.findChild<FileChangeSummaryView *>();
            QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible() && summary->list()->model()->rowCount() > changes, 20000);
            QListView *list = summary->list();
            list->setCurrentIndex(list->model()->index(1, 0));
            auto *tree = view.findChild<FileTreeView *>("fileTree");
            tree->setCurrentIndex(tree->model()->index(0, 0));
            auto *update = view.findChild<QToolButton *>("updateButton");
            for (QWidget *holder : {static_cast<QWidget *>(update), static_cast<QWidget *>(list),
                                    static_cast<QWidget *>(tree)}) {
                holder->setFocus(Qt::TabFocusReason);
                QCOMPARE(QApplication::focusWidget(), holder);
                Walk walk;
                walk.visit(QAccessible::queryAccessibleInterface(&view), 0);
                QVERIFY2(walk.focused.size() == 1, qPrintable(QString("%1 changes, keyboard on %2: focused %3")
                                                                   .arg(changes)
                                                                   .arg(describeTabStop(holder), walk.focused.join(" | "))));
                cost[changes] = qMax(cost[changes], walk.objects);
            }
            list->setFocus(Qt::TabFocusReason);
            const QString toldInList = focusAfterDown(list);
            QCOMPARE(toldInList, list->currentIndex().data(Qt::AccessibleTextRole).toString());
            // The changes view: the tree lists every changed file, its folders open.
            view.model().repositoryViewModel().setShowModifiedOnly(true);
            QTRY_VERIFY_WITH_TIMEOUT(tree->treeModel()->indexForPath(repo.absolutePath(name(changes - 1))).isValid(),
                                     20000);
            tree->setCurrentIndex(tree->treeModel()->indexForPath(repo.absolutePath(name(0))));
            tree->setFocus(Qt::TabFocusReason);
            Walk walk;
            walk.visit(QAccessible::queryAccessibleInterface(&view), 0);
            QVERIFY2(walk.focused.size() == 1, qPrintable(QString("%1 changes, changes view: focused %2")
                                                               .arg(changes)
                                                               .arg(walk.focused.join(" | "))));
            changesViewCost[changes] = walk.objects;
            const QString toldInTree = focusAfterDown(tree);
            QCOMPARE(toldInTree, tree->currentIndex().data(Qt::AccessibleTextRole).toString());
        }
        // Only the rows on screen are objects, and the screen shows a few more rows at 2000 than
        // at 20 at most; an object per change would be ten times as many.
        for (const auto &[view, objects] : {std::pair{"all files", cost}, std::pair{"changes", changesViewCost}})
            QVERIFY2(objects[2000] * 2 <= objects[20] * 3, qPrintable(QString("%1 view: %2 objects for 20 changes, %3 for 2000")
                                                                        .arg(view)
                                                                        .arg(objects[20])
                                                                        .arg(objects[2000])));
    }

    // What colour, dots and boxes say on screen, a screen reader hears: each row's change and
    // place, and in the changes its box, which its Toggle ticks; an untracked file's box too.
    void theTreesRowsSayTheirChangeAndTheirBoxToAScreenReader()
    {
        GitRepoFixture repo;
        repo.write("src/a.txt", "a\n");
        repo.commitAll("initial");
        repo.write("src/a.txt", "a2\n");
        repo.write("notes.txt", "token\n");
        ContentView view(*m_app, *m_services);
        view.resize(1200, 800);
        QVERIFY(showsLoaded(view, repo.path()));
        RepositoryViewModel &repoModel = view.model().repositoryViewModel();
        auto *tree = view.findChild<FileTreeView *>();
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(tree);
        QVERIFY(table);
        const auto row = [&](const QString &name) { return accessibleChildNamed(table, name); };
        QTRY_VERIFY(row("src, holds changes"));
        QVERIFY(row("notes.txt, Untracked"));
        QVERIFY2(!row("src, holds changes")->state().checkable, "the whole tree has no boxes");

        repoModel.setShowModifiedOnly(true);
        const QString folder = QFileInfo(repo.path()).fileName();
        QTRY_VERIFY(row("a.txt, Modified, in src"));
        QAccessibleInterface *a = row("a.txt, Modified, in src");
        QVERIFY(a->state().checkable && a->state().checked);
        tree->expand(tree->treeModel()->indexForPath(FileTreeState::unversionedKey()));
        QAccessibleInterface *notes = row("notes.txt, Untracked, in " + folder);
        QVERIFY(notes);
        QVERIFY(notes->state().checkable && !notes->state().checked);
        // The bus this Qt talks to carries no checkable state: the role says there is a box.
        QCOMPARE(notes->role(), QAccessible::CheckBox);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        notes->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(repoModel.selectedFilesForCommit(), QSet<QString>{repo.absolutePath("notes.txt")});
        QVERIFY(!a->state().checked && notes->state().checked);
        QVERIFY2(!tree->selectionModel()->hasSelection(), "ticking selects no row");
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
        QVERIFY(showsLoaded(view, repo.path()));
        MainWindowViewModel &model = view.model();

        // The summary panel counts what the model published; a click in a section selects the file.
        auto *summary = view.findChild<FileChangeSummaryView *>();
        QVERIFY(summary);
        QTRY_VERIFY_WITH_TIMEOUT(countTexts(*summary) == (QStringList{"1 Modified", "1 Untracked"}), 20000);
        Q_EMIT summary->fileSelected(repo.absolutePath("src/main.c"));
        QCOMPARE(model.selectedFile(), std::optional<QString>(repo.absolutePath("src/main.c")));
        // Its expanded state is the window's: the header button sets it, and the panel follows it.
        QVERIFY(model.showFileChangeSummary() && summary->isExpanded());
        summary->toggleExpanded();
        QVERIFY(!model.showFileChangeSummary());
        model.setShowFileChangeSummary(true);
        QVERIFY(summary->isExpanded());
        QCOMPARE(m_prefs->value("fileChangeSummaryExpanded"), QVariant(false)); // remembered from the button only

        // The path bar shows the selection; home clears it, hiding it is remembered.
        auto *bar = view.findChild<BreadcrumbBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->crumbTexts(), (QStringList{QDir(repo.path()).dirName(), "src", "main.c"}));
        Q_EMIT bar->selectedFileRequested(QString());
        QCOMPARE(model.selectedFile(), std::nullopt);
        Q_EMIT bar->visibilityToggled(false);
        QVERIFY(!model.showBreadcrumb());
        QCOMPARE(m_prefs->value("ShowBreadcrumbBar"), QVariant(false));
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

    void openingAnotherRepositoryLeavesNothingOfTheOldOne()
    {
        GitRepoFixture first;
        first.write("a.txt", "a\n");
        first.commitAll("initial");
        GitRepoFixture second;
        second.write("b.txt", "b\n");
        second.commitAll("initial");

        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.openFolder(first.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == first.path(), 20000);
        auto *detail = view.findChild<DetailView *>();
        QVERIFY(detail);
        // The folder the panel's shell works in, read from the running process itself.
        const auto shellFolder = [detail]() -> QString {
            TerminalPanel *panel = detail->terminalPanel();
            const qint64 pid = panel ? panel->session().processId() : 0;
            return pid > 0 ? QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() : QString();
        };
        model.setShowTerminal(true);
        QTRY_COMPARE_WITH_TIMEOUT(shellFolder(), QFileInfo(first.path()).canonicalFilePath(), 20000);
        const QString edited = first.absolutePath("a.txt");
        model.setSelectedFile(edited);
        QTRY_VERIFY(model.document().path() == edited && !model.document().isLoading());
        model.document().edit("typed in the first repository\n");

        // The repository menu's recent list goes the way every other choice of a folder goes.
        TestServices::processNotifications().post(NotificationNames::repositorySelected, second.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == second.path(), 20000);
        QCOMPARE(model.selectedFile(), std::nullopt);
        QVERIFY(model.document().path().isEmpty());
        QFile saved(edited);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("typed in the first repository\n"));
        QCOMPARE(detail->currentKind(), DetailContentKind::emptyState);
        QTRY_COMPARE_WITH_TIMEOUT(shellFolder(), QFileInfo(second.path()).canonicalFilePath(), 20000);
    }

    // A switch the user asked for is said once in the window, the branch it went to named: the
    // screen only changes the branch button's text.
    void aBranchSwitchIsAnnouncedOnce()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.git({"branch", "topic"});
        ContentView view(*m_app, *m_services);
        view.show();
        QVERIFY(showsLoaded(view, repo.path()));
        RepositoryViewModel &repository = view.model().repositoryViewModel();
        AnnouncementLog announced;
        repository.switchToBranch("topic");
        QTRY_COMPARE_WITH_TIMEOUT(repository.currentBranch(), QStringLiteral("topic"), 20000);
        QTRY_VERIFY(announced.said().contains(QStringLiteral("Switched to branch 'topic'")));
        repository.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!repository.isRefreshing(), 20000);
        QCOMPARE(announced.said(), QStringList{QStringLiteral("Switched to branch 'topic'")});
    }

    // Changes an agent writes are said as they arrive, counted, once; a read that finds
    // nothing new says nothing, and neither does the open.
    void arrivingChangesAreAnnouncedOnce()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.write("a.txt", "a changed\n");
        ContentView view(*m_app, *m_services);
        AnnouncementLog announced;
        view.show();
        QVERIFY(showsLoaded(view, repo.path()));
        RepositoryViewModel &repository = view.model().repositoryViewModel();
        QTRY_COMPARE_WITH_TIMEOUT(repository.changedFiles().size(), 1, 20000);
        for (const char *name : {"b.txt", "c.txt", "d.txt"})
            repo.write(name, "new\n");
        repo.write("a.txt", "a changed again\n");
        repository.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(repository.changedFiles().size(), 4, 20000);
        QTRY_VERIFY(announced.said().contains(QStringLiteral("3 new changes")));
        repository.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!repository.isRefreshing(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(announced.said(), QStringList{QStringLiteral("3 new changes")});
    }

    void anOpenLeavesTheKeyboardOnTheTreeOfWhatWasOpened()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        ContentView view(*m_app, *m_services);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // As the folder panel or the empty state's button leaves it: nothing has the keyboard.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        MainWindowViewModel &model = view.model();
        model.openFolder(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        auto *tree = view.findChild<FileTreeView *>();
        QVERIFY(tree);
        QTRY_VERIFY(tree->hasFocus());
    }

    void theKeyboardLeavesTheTerminalAndNoKeyEndsWhatRunsThere()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        ScriptedPrompter prompter;
        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.openFolder(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        auto *detail = view.findChild<DetailView *>();
        QVERIFY(detail);
        model.setShowTerminal(true);
        QTRY_VERIFY_WITH_TIMEOUT(detail->terminalPanel() && detail->terminalPanel()->session().processId() > 0, 20000);
        QPointer<TerminalPanel> panel = detail->terminalPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->document()->lastBlock().text().endsWith("]> "), 60000);

        // Tab stays in the shell's line; Ctrl+Tab takes the keyboard out and Shift+Tab brings it back.
        panel->setFocus();
        QTRY_VERIFY(panel->hasFocus());
        QTest::keyClick(panel, Qt::Key_Tab, Qt::ControlModifier);
        QTRY_VERIFY(!panel->hasFocus());
        QWidget *after = QApplication::focusWidget();
        QVERIFY(after && view.isAncestorOf(after));
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(panel->hasFocus());
        QTest::keyClick(panel, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!panel->hasFocus());

        // Hidden with nothing running, the keyboard goes back where it was when the panel opened.
        auto *tree = view.findChild<FileTreeView *>();
        QVERIFY(tree);
        model.setShowTerminal(false);
        QTRY_VERIFY(!panel);
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        model.setShowTerminal(true);
        QTRY_VERIFY_WITH_TIMEOUT(detail->terminalPanel() && detail->terminalPanel()->hasFocus(), 20000);
        panel = detail->terminalPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->document()->lastBlock().text().endsWith("]> "), 60000);
        model.setShowTerminal(false);
        QTRY_VERIFY(!panel);
        QTRY_VERIFY(tree->hasFocus());
        model.setShowTerminal(true);
        QTRY_VERIFY_WITH_TIMEOUT(detail->terminalPanel() && detail->terminalPanel()->session().processId() > 0, 20000);
        panel = detail->terminalPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->document()->lastBlock().text().endsWith("]> "), 60000);

        // A running command: hiding asks first, names it, and Cancel (the default) keeps the shell.
        const QString marker = repo.absolutePath("started");
        panel->session().runPosted("touch '" + marker + "'; sleep 123");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 60000);
        const qint64 shell = panel->session().processId();
        prompter.answerAlert("Cancel");
        model.setShowTerminal(false);
        QCOMPARE(prompter.lastQuestion().buttons.value(0), QString("Cancel"));
        QVERIFY2(prompter.lastQuestion().message.contains("sleep 123"), qPrintable(prompter.lastQuestion().message));
        QVERIFY(model.showTerminal());
        QVERIFY(panel);
        QCOMPARE(panel->session().processId(), shell);
        QVERIFY(!panel->session().runningLine().isEmpty());

        // Agreed to, it ends.
        prompter.answerAlert("Hide and End It");
        model.setShowTerminal(false);
        QVERIFY(!model.showTerminal());
        QTRY_VERIFY(!panel);
    }

    void everyKeyTheRowMenuNamesWorksInTheTree()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.write("src/b.txt", "b\n");
        repo.commitAll("initial");
        repo.write("new.txt", "new\n");
        ScriptedPrompter prompter;
        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.openFolder(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        auto *tree = view.findChild<FileTreeView *>();
        QTRY_VERIFY(tree->treeModel()->indexForPath(repo.absolutePath("new.txt")).isValid());
        tree->setFocus();
        const auto onRow = [&](const QString &rel) {
            tree->setCurrentIndex(tree->treeModel()->indexForPath(repo.absolutePath(rel)));
        };

        // Each key its menu entry shows: the question that entry asks comes up (and is declined).
        const struct {
            const char *file;
            QKeyCombination key;
            ScriptedPrompter::Kind asks;
            const char *title;
        } cases[] = {
            {"a.txt", Qt::CTRL | Qt::Key_Return, ScriptedPrompter::Kind::TextInput, "Rename File"},
            {"a.txt", Qt::CTRL | Qt::Key_Delete, ScriptedPrompter::Kind::Alert, "Delete File"},
            {"new.txt", Qt::CTRL | Qt::Key_Return, ScriptedPrompter::Kind::TextInput, "Rename File"},
            // The window binds this key too (a new repository); in the tree it is the folder's.
            {"src", Qt::CTRL | Qt::SHIFT | Qt::Key_N, ScriptedPrompter::Kind::TextInput, "Create New File"},
        };
        for (const auto &c : cases) {
            onRow(c.file);
            const qsizetype before = prompter.questions().size();
            if (c.asks == ScriptedPrompter::Kind::TextInput)
                prompter.answerText(std::nullopt);
            else
                prompter.answerAlert("Cancel");
            QTest::keyClick(tree, c.key.key(), c.key.keyboardModifiers());
            QTRY_VERIFY2_WITH_TIMEOUT(prompter.questions().size() == before + 1, c.title, 20000);
            QCOMPARE(prompter.lastQuestion().title, QString(c.title));
        }
        // Add to Git asks nothing: the file is staged.
        onRow("new.txt");
        QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        // Asked without git's optional index lock: a status of ours that held it would make the
        // window's own add fail, as it would make any git command of the user's fail.
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromUtf8(repo.git({"--no-optional-locks", "status", "--porcelain", "--", "new.txt"}).out).trimmed(),
                                  QString("A  new.txt"), 20000);

        // The Menu key and Shift+F10 open the current row's menu.
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::SHIFT | Qt::Key_F10)}) {
            onRow("a.txt");
            QTest::keyClick(tree, key.key(), key.keyboardModifiers());
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = tree->findChild<QMenu *>("fileRowMenu")) && menu->isVisible());
            QVERIFY(actionNamed(*menu, "Rename..."));
            menu->close();
            QTRY_VERIFY(!tree->findChild<QMenu *>("fileRowMenu"));
        }
    }

    void everyToolbarActionAndTheDiffModesAreReachedWithTab()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        repo.write("a.txt", "b\n");
        ContentView view(*m_app, *m_services);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        MainWindowViewModel &model = view.model();
        model.openFolder(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path(), 20000);
        model.setSelectedFile(repo.absolutePath("a.txt"));
        model.setShowDiffView(true);
        QPushButton *unified = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (auto *button : view.findChildren<QPushButton *>())
                if (button->text() == "Unified" && button->isVisible())
                    unified = button;
            return unified != nullptr;
        }(), 20000);

        const char *const toolbar[] = {"consoleButton", "newSpecButton", "refreshButton", "showDiffToggle",
                                       "settingsButton", "optimisationButton", "repositoryMenu"};
        // The diff's header shows while its text still loads; the toolbar lays out the loaded
        // repository's buttons when its event comes, which the walk below does not wait for.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(std::begin(toolbar), std::end(toolbar),
                                             [&view](const char *name) {
                                                 auto *control = view.findChild<QWidget *>(QString::fromLatin1(name));
                                                 return control && control->isVisible();
                                             }),
                                 20000);

        QSet<QWidget *> reached;
        for (int i = 0; i < 150; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (focus)
                reached.insert(focus);
            QTest::keyClick(focus ? focus : static_cast<QWidget *>(&view), Qt::Key_Tab);
        }
        QStringList missing;
        for (const char *name : toolbar) {
            auto *control = view.findChild<QWidget *>(QString::fromLatin1(name));
            if (!control || !reached.contains(control))
                missing << QString::fromLatin1(name);
        }
        if (!reached.contains(unified))
            missing << "Unified";
        QVERIFY2(missing.isEmpty(), qPrintable("not reached with Tab: " + missing.join(", ")));
    }

    void alertsShowTheirKindAndOutsideTextAsItIs()
    {
        WidgetPrompter prompter;
        const struct {
            Prompter::Style style;
            QColor colour;
        } cases[] = {
            {Prompter::Style::Critical, QColor(0xD9, 0x30, 0x25)},
            {Prompter::Style::Warning, QColor(0xF0, 0xA0, 0x20)},
            {Prompter::Style::Informational, QColor(0x2F, 0x7F, 0xE0)},
        };
        for (const auto &c : cases) {
            QImage icon;
            QString shown;
            Qt::TextFormat format = Qt::AutoText;
            // The alert runs its own loop; it is looked at and answered from inside it.
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                icon = box->iconPixmap().toImage();
                if (auto *label = box->findChild<QLabel *>("qt_msgbox_informativelabel")) {
                    shown = label->text();
                    format = label->textFormat();
                }
                box->buttons().first()->click();
            });
            prompter.alert("Push Failed", "<b>git</b> said: rejected", {"OK"}, c.style);
            QVERIFY(!icon.isNull());
            bool found = false;
            for (int y = 0; y < icon.height() && !found; ++y)
                for (int x = 0; x < icon.width() && !found; ++x) {
                    const QColor p = icon.pixelColor(x, y);
                    found = p.alpha() == 255 && qAbs(p.red() - c.colour.red()) + qAbs(p.green() - c.colour.green())
                                                        + qAbs(p.blue() - c.colour.blue()) < 12;
                }
            QVERIFY2(found, qPrintable(c.colour.name()));
            QCOMPARE(shown, QString("<b>git</b> said: rejected"));
            QCOMPARE(format, Qt::PlainText);
        }
    }

    void revealPlanShowsThePlanEvenInAFolderTheTreeHides()
    {
        GitRepoFixture repo;
        repo.write("specs/user-spec-login.md", "# Login\n");
        repo.write("specs/.plans/claude-plan-login.md", "# The plan\n");
        repo.commitAll("initial");
        FakeClock clock;
        const AppServices services = m_services->withClock(clock);
        ContentView view(*m_app, services);
        view.show();
        view.openRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(view.model().repositoryPath() == repo.path(), 20000);
        auto *tree = view.findChild<FileTreeView *>("fileTree");
        QVERIFY(tree);
        auto *actions = tree->findChild<FileRowActions *>();
        QVERIFY(actions);
        FileItem spec;
        spec.setUrl(repo.path() + "/specs/user-spec-login.md");
        actions->revealPlan(spec);
        clock.advance(500);
        QCOMPARE(view.model().selectedFile(), std::optional<QString>(repo.path() + "/specs/.plans/claude-plan-login.md"));
        QVERIFY(view.findChild<ElidedLabel *>("statusFile")->fullText().contains("claude-plan-login.md"));
    }

    void theToolbarNeverOverflowsAndTheWindowKeepsItsSmallestSize()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        ContentView view(*m_app, *m_services);
        view.show();
        view.openRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(view.model().repositoryPath() == repo.path(), 20000);
        auto *toolbar = view.findChild<QToolBar *>("mainToolbar");
        QVERIFY(toolbar);
        for (const OperationMode mode : {OperationMode::code, OperationMode::zelto}) {
            m_app->setOperationMode(mode);
            for (const int width : {1440, 1280, 1024, 800}) {
                view.resize(width, 800);
                QApplication::processEvents();
                const QString where = QStringLiteral("%1 px, mode %2").arg(width).arg(int(mode));
                auto *overflow = toolbar->findChild<QWidget *>("qt_toolbar_ext_button");
                QVERIFY2(!overflow || !overflow->isVisible(), qPrintable(where));
                for (QAction *action : toolbar->actions()) {
                    QWidget *widget = toolbar->widgetForAction(action);
                    if (!action->isVisible() || !widget)
                        continue;
                    QVERIFY2(widget->isVisible() && toolbar->rect().contains(widget->geometry()),
                             qPrintable(where + ": " + action->objectName() + action->text()));
                }
            }
        }
        // The toolbar's titles come back when there is room again.
        m_app->setOperationMode(OperationMode::code);
        view.resize(1440, 800);
        QApplication::processEvents();
        QCOMPARE(qobject_cast<QToolButton *>(view.findChild<QWidget *>("settingsButton"))->toolButtonStyle(),
                 Qt::ToolButtonTextBesideIcon);

        // Below its smallest size the window does not go; nothing is squeezed over anything.
        view.resize(400, 300);
        QApplication::processEvents();
        QVERIFY(view.width() >= 800 && view.height() >= 600);
    }

    // From the window's smallest size, which fits a 1024 by 700 screen, to a wide one, with a
    // spec open in the editor, every button shows its whole label in both modes: none is cut
    // to "Ex…DF". A label that does not fit gives way to its icon.
    void noButtonLabelIsCutFromTheWindowsSmallestSizeUp()
    {
        GitRepoFixture repo;
        repo.write("specs/user-spec-login.md", "# Login\n");
        repo.commitAll("initial");
        repo.write("specs/user-spec-login.md", "# Login\nBuild it.\n");
        ContentView view(*m_app, *m_services);
        QVERIFY(showsLoaded(view, repo.path()));
        MainWindowViewModel &model = view.model();
        QTRY_COMPARE(model.getModifiedFiles().size(), 1);
        model.setShowDiffView(false);
        model.setSelectedFile(repo.absolutePath("specs/user-spec-login.md"));
        auto *detail = view.findChild<DetailView *>();
        QVERIFY(detail);
        QTRY_COMPARE(detail->currentKind(), DetailContentKind::markdown);
        QVERIFY(view.minimumSize().width() <= 1024 && view.minimumSize().height() <= 700);
        QList<QSize> sizes{view.minimumSize()};
        for (int width = 800; width <= 1440; width += 16)
            sizes << QSize(width, 700);
        for (const OperationMode mode : {OperationMode::code, OperationMode::zelto})
        for (const QSize &size : sizes) {
            m_app->setOperationMode(mode);
            view.resize(size);
            QApplication::processEvents();
            QStringList cut;
            // The window drawn as it is, through a style that notes every label it is given too
            // little room for or shortens with an ellipsis; the style it had comes back after.
            const QString styleName = QApplication::style()->name();
            auto *check = new LabelCheck(QStyleFactory::create(styleName));
            QApplication::setStyle(check);
            QApplication::processEvents();
            for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
                if (!button->isVisible() || button->text().isEmpty())
                    continue;
                check->cut.clear();
                QPixmap canvas(button->size());
                button->render(&canvas);
                for (const QString &label : std::as_const(check->cut))
                    cut << QStringLiteral("%1 \"%2\" drawn as \"%3\" in %4 px")
                               .arg(button->objectName(), button->text(), label)
                               .arg(button->width());
            }
            QApplication::setStyle(QStyleFactory::create(styleName));
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("mode %1 at %2x%3: ")
                                                   .arg(int(mode))
                                                   .arg(view.width())
                                                   .arg(view.height())
                                               + cut.join(QStringLiteral("; "))));
        }
    }

private:
    /// a.txt and b.txt committed, then both changed.
    static void twoFilesChanged(GitRepoFixture &repo)
    {
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        repo.commitAll("initial");
        repo.write("a.txt", "a2\n");
        repo.write("b.txt", "b2\n");
    }

    /// Shows the window and loads `path` into it; false when the window has not taken it as its
    /// open repository in time (loading runs off the UI thread).
    static bool showsLoaded(ContentView &view, const QString &path)
    {
        view.show();
        view.model().repositoryViewModel().loadRepository(path);
        return QTest::qWaitFor([&] { return view.model().repositoryPath() == path; }, 20000);
    }

    static QPushButton *buttonNamed(const QWidget &parent, const QString &text)
    {
        for (auto *button : parent.findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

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

ZW_QTEST_MAIN(tst_ContentView)
#include "tst_ContentView.moc"
