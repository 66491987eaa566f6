// The commit sheet from the keyboard and in a repository git stopped in the middle of a merge:
// typing goes into the message, Tab moves on, only Escape or Close closes; a conflicted file
// is ticked only once marked resolved, and the window says what is in progress.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include <WindowManagement/AppState.h>
#include <Services/Preferences.h>
#include <support/AccessibleChildren.h>
#include <support/GitRepoFixture.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>
#include <Views/Common/ElidedLabel.h>
#include <Views/MainWindow/CommitDialog.h>
#include "ViewModels/MainWindow/CommitFileRows.h"
#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QAccessible>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <support/HeldCommitMessageGenerator.h>
#include <utility>

namespace {

// A window on a repository whose one change is a.txt, loading it.
struct OneChange {
    // Commits a.txt and then overwrites it, so the tracked file differs from HEAD and is the only
    // change. Loading is merely started here; a test has to call loaded() before it relies on the
    // list.
    OneChange(AppState &app, const AppServices &services) : view(app, services)
    {
        repo.write("a.txt", "a\n");
        repo.commitAll("base");
        repo.write("a.txt", "changed\n");
        view.model().repositoryViewModel().loadRepository(repo.path());
    }
    // Runs the event loop until the one change is listed, or gives false after 20 seconds, so the
    // caller has to check the result.
    bool loaded()
    {
        return QTest::qWaitFor([this] { return view.model().repositoryViewModel().changedFiles().size() == 1; }, 20000);
    }
    // Declared before the view so that the repository is there first and outlives the window
    // reading it.
    GitRepoFixture repo;
    ContentView view;
};

} // namespace

// Runs the commit sheet on temporary git repositories. Some tests let the window open the sheet
// through beginCommit(); the generator tests build a CommitDialog themselves on the window's
// model, so that they can pass in a generator whose reply they release by hand. The message lives
// in the model, which is why it can be compared after the editor changes or a sheet closes. File
// rows are refreshed after the sheet opens, so tests that depend on a fresh list wait for
// rowsCurrent().
class tst_CommitDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, so no preference or app state carries over
    // from one to the next.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        // Set before AppState is built from these preferences, so that it starts with the mode in
        // place.
        m_services->prefs().setValue("OperationMode", "Code Mode");
        m_app = std::make_unique<AppState>(m_services->prefs());
    }
    void cleanup()
    {
        // AppState was built on the preferences that the services own, so it has to go first.
        m_app.reset();
        m_services.reset();
    }

    void typingGoesIntoTheMessageTabMovesOnAndOnlyEscapeOrCloseCloses()
    {
        OneChange window(*m_app, *m_services);
        ContentView &view = window.view;
        view.show();
        MainWindowViewModel &model = view.model();
        QVERIFY(window.loaded());

        // The order matters: the first round types the message and closes with Escape, and the
        // second expects to find that message and closes with the button.
        for (const char *closeBy : {"escape", "close"}) {
            model.beginCommit();
            CommitDialog *dialog = nullptr;
            // The search is repeated on each try, since the window may create the sheet a little
            // later; on success the pointer is left set.
            QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(dialog->viewModel().rowsCurrent(), 20000);
            // Becomes null if the sheet is deleted, so it can still be asked after closing, when
            // the raw pointer may dangle.
            QPointer<CommitDialog> guard = dialog;
            auto *message = dialog->findChild<QPlainTextEdit *>("messageEditor");
            auto *close = dialog->findChild<QToolButton *>("closeButton");
            QCOMPARE(dialog->focusWidget(), message);
            QCOMPARE(close->focusPolicy(), Qt::NoFocus);

            // Typing, a space included, writes the message; Tab leaves it without a tab in it.
            // Opened again, the sheet shows the message as it was left.
            if (QByteArray(closeBy) == "escape")
                QTest::keyClicks(dialog->focusWidget(), "Fix it");
            else
                QCOMPARE(message->toPlainText(), QString("Fix it"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QCOMPARE(model.commitMessage(), QString("Fix it"));
            QVERIFY(dialog->focusWidget() != message);
            QCOMPARE(dialog->focusWidget()->objectName(), QString("fileList"));
            // The check comes before each press, so it covers six focus stops in a row, starting
            // with the file list.
            for (int i = 0; i < 6; ++i) {
                QVERIFY2(dialog->focusWidget() != close, "the close dot took the focus");
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            }
            QVERIFY(dialog->isVisible());

            if (QByteArray(closeBy) == "escape")
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(close, Qt::LeftButton);
            // Either outcome counts as closed, since a hidden sheet may be deleted only later.
            QTRY_VERIFY(guard.isNull() || !guard->isVisible());
            QVERIFY(!model.showingCommitDialog());
            // Waits for the old sheet to be gone, or the next round's findChild could return it
            // instead of the new one.
            QTRY_VERIFY(!view.findChild<CommitDialog *>());
        }
    }

    void aConflictedFileIsTickedOnlyOnceMarkedResolvedAndTheMergeIsCommittedWhole()
    {
        GitRepoFixture repo;
        repo.write("c.txt", "base\n");
        repo.write("d.txt", "d\n");
        repo.commitAll("base");
        // Leaves the merge unfinished with c.txt in conflict. The edit to d.txt that follows gives
        // an ordinary change beside it, hence the two changed files awaited below.
        QVERIFY(repo.mergeWithConflictOn("c.txt"));
        repo.write("d.txt", "d changed\n");
        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryViewModel().changedFiles().size() == 2, 20000);
        auto *operation = view.findChild<ElidedLabel *>("statusOperation");
        QTRY_VERIFY(operation->isVisible());
        QVERIFY(operation->fullText().startsWith("A merge is in progress"));

        // With every file selected beforehand, an unticked c.txt can only come from its conflict,
        // while d.txt shows that the selection did reach the sheet.
        model.repositoryViewModel().selectAllModifiedFiles();
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->viewModel().rowsCurrent(), 20000);
        QVERIFY(dialog->findChild<QLabel *>("operationNotice")->isVisible());
        auto *list = dialog->findChild<QTreeView *>("fileList");
        // Checks the model's consistency as its rows change during the rest of the test and
        // reports a violation as a test failure.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Finds a row by the absolute path it stores, and gives an invalid index if the file is
        // not listed.
        auto rowOf = [&](const QString &rel) -> QModelIndex {
            for (int i = 0; i < list->model()->rowCount(); ++i) {
                const QModelIndex row = list->model()->index(i, 0);
                if (row.data(CommitFileRows::fileRole).toString() == repo.absolutePath(rel))
                    return row;
            }
            return {};
        };
        const auto checkState = [](const QModelIndex &row) { return row.data(Qt::CheckStateRole).value<Qt::CheckState>(); };
        // A persistent index follows its row through model changes, so it can still be used after
        // the file is resolved and the list is updated.
        const QPersistentModelIndex conflicted = rowOf("c.txt");
        QVERIFY(conflicted.isValid());
        QCOMPARE(checkState(conflicted), Qt::Unchecked);
        QVERIFY(!(conflicted.flags() & Qt::ItemIsEnabled));
        // A click on its box does not tick it.
        const QRect box = list->visualRect(conflicted);
        // visualRect() gives viewport coordinates, so the click goes to the viewport. It lands 8
        // pixels in from the left edge and halfway down the row, where the box is drawn.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 8, box.center().y()));
        QCOMPARE(checkState(conflicted), Qt::Unchecked);
        QCOMPARE(checkState(rowOf("d.txt")), Qt::Checked);
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("messageEditor"), "Merge other");
        auto *commit = dialog->findChild<QPushButton *>("commitButton");
        // A message is typed and d.txt is ticked, so the unresolved conflict is what keeps the
        // button off.
        QVERIFY(!commit->isEnabled());

        auto *resolve = dialog->findChild<QPushButton *>("markResolvedButton");
        QVERIFY(resolve && resolve->isVisible());
        {
            ScriptedPrompter prompter;
            // c.txt still holds its conflict markers, so the press raises a question. Its answer
            // is queued first, and the row must remain disabled after answer 0.
            prompter.answerAlert(0);
            QTest::mouseClick(resolve, Qt::LeftButton);
            QTRY_COMPARE(prompter.questions().size(), 1);
            QVERIFY(prompter.questions().first().message.contains("conflict markers"));
        }
        QVERIFY(!(conflicted.flags() & Qt::ItemIsEnabled));
        // Overwriting the file removes the markers, which lets the next press mark it as resolved.
        repo.write("c.txt", "resolved\n");
        // A screen reader meets the row's button by its name and presses it as a button.
        QAccessibleInterface *named =
            accessibleChildNamed(QAccessible::queryAccessibleInterface(list), QStringLiteral("Mark c.txt resolved"));
        QVERIFY(named);
        QCOMPARE(named->role(), QAccessible::Button);
        QCOMPARE(named->object(), resolve);
        // A table's accessible children are numbered row by row, so the remainder is the column.
        // With three columns, for example, child 5 gives 5 % 3 = 2, the third column.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->indexOfChild(named) % list->model()->columnCount(), 2);
        QVERIFY(named->actionInterface());
        named->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QPointer<QPushButton> resolveGuard = resolve;
        // The row is enabled some time after the press, hence the wait. It then comes ticked
        // without a click on its box.
        QTRY_VERIFY(conflicted.flags() & Qt::ItemIsEnabled);
        QCOMPARE(checkState(conflicted), Qt::Checked);
        QTRY_VERIFY(resolveGuard.isNull());
        QVERIFY(commit->isEnabled());

        QTest::mouseClick(commit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.showingCommitDialog(), 20000);
        QCOMPARE(repo.git({"show", "HEAD:c.txt"}).out, QByteArray("resolved\n"));
        // Git prints the commit followed by its parents on one line. Three parts mean two parents,
        // so the merge was really concluded; an ordinary commit would give two parts.
        QCOMPARE(repo.git({"rev-list", "--parents", "-n1", "HEAD"}).out.split(' ').size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!operation->isVisible(), 20000);
    }

    // A change made outside just before Commit, which the window's list may not have yet.
    void theSheetListsTheChangesAsTheyAreWhenItOpens()
    {
        OneChange window(*m_app, *m_services);
        GitRepoFixture &repo = window.repo;
        ContentView &view = window.view;
        view.show();
        MainWindowViewModel &model = view.model();
        QVERIFY(window.loaded());

        repo.write("b.txt", "new\n");
        // The -a option takes in the tracked a.txt but not the untracked b.txt. The true list
        // therefore changes from a.txt to b.txt, and beginCommit() follows at once, without
        // waiting for the window to notice.
        repo.git({"commit", "-q", "-am", "the agent's"});
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->viewModel().rowsCurrent(), 20000);
        QCOMPARE(dialog->viewModel().modifiedFiles(), QStringList{repo.absolutePath("b.txt")});
        auto *list = dialog->findChild<QTreeView *>("fileList");
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), QString("b.txt, Untracked"));
    }

    // A screen reader hears each row as the screen shows it, with its box's state, and its
    // Toggle ticks and unticks the file (the built-in Toggle only selected the row).
    void aScreenReaderHearsEachRowAndTicksIt()
    {
        GitRepoFixture repo;
        repo.write("src/a.txt", "a\n");
        repo.commitAll("base");
        repo.write("src/a.txt", "changed\n");
        repo.write("notes.txt", "token\n");
        ContentView view(*m_app, *m_services);
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryViewModel().changedFiles().size() == 2, 20000);
        model.setCommitMessage("Change a");
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
        auto *list = dialog->findChild<QTreeView *>("fileList");
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table);
        QCOMPARE(table->text(QAccessible::Name), QString("Files to commit"));
        // A row's accessible name is its path and its state joined by a comma, as in "notes.txt,
        // Untracked".
        const auto row = [&](const QString &name) { return accessibleChildNamed(table, name); };
        QAccessibleInterface *a = row("src/a.txt, Modified");
        QAccessibleInterface *notes = row("notes.txt, Untracked");
        QVERIFY(a && notes);
        // A modified tracked file starts ticked and an untracked one does not, so toggling both
        // below covers each direction.
        QVERIFY(a->state().checkable && a->state().checked);
        QVERIFY(notes->state().checkable && !notes->state().checked);
        QCOMPARE(notes->role(), QAccessible::CheckBox);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        notes->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(dialog->viewModel().checkedFiles(), QStringList{repo.absolutePath("notes.txt")});
        // The same interfaces are asked again, so the state they report must follow the model and
        // not stay as it was when they were fetched.
        QVERIFY(!a->state().checked && notes->state().checked);
    }

    // A generated message put in is one step Ctrl+Z takes back; one that comes after the user
    // typed waits beside the typing until "Use Generated Message", itself one step back.
    void aGeneratedMessageNeverTakesTheTypingAwayAndCtrlZBringsItBack()
    {
        // Keeps the reply callback in done until the test calls it, which lets the test choose
        // what happens between request and answer.
        HeldCommitMessageGenerator generator;
        OneChange window(*m_app, *m_services);
        MainWindowViewModel &model = window.view.model();
        QVERIFY(window.loaded());
        model.setCommitMessage("draft");
        CommitDialog dialog(model, *m_services, &generator);
        dialog.show();
        auto *editor = dialog.findChild<QPlainTextEdit *>("messageEditor");
        QCOMPARE(editor->toPlainText(), QString("draft"));
        editor->setFocus();

        dialog.viewModel().generateCommitMessage();
        QTRY_VERIFY_WITH_TIMEOUT(bool(generator.done), 20000);
        // The exchange clears done before the callback runs, so the next wait on it sees a new
        // request and not this one.
        std::exchange(generator.done, nullptr)(QString("Generated"), QString());
        QCOMPARE(editor->toPlainText(), QString("Generated"));
        // Undo works only if the text was put in as an edit, because
        // QPlainTextEdit::setPlainText() clears the undo history.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QString("draft"));
        QCOMPARE(model.commitMessage(), QString("draft"));

        dialog.viewModel().generateCommitMessage();
        QTRY_VERIFY_WITH_TIMEOUT(bool(generator.done), 20000);
        // Typed while the second reply is still held back. The editor no longer has the text the
        // request started from, so the reply must not replace it.
        QTest::keyClicks(editor, " and more");
        std::exchange(generator.done, nullptr)(QString("Second"), QString());
        QCOMPARE(editor->toPlainText(), QString("draft and more"));
        auto *use = dialog.findChild<QPushButton *>("useGeneratedMessageButton");
        QVERIFY(use->isVisible());
        use->click();
        QCOMPARE(editor->toPlainText(), QString("Second"));
        QVERIFY(!use->isVisible());
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        // A single undo returns the whole of "draft and more", so replacing the text counted as
        // one step.
        QCOMPARE(model.commitMessage(), QString("draft and more"));
    }

    // The window holds the message until a commit succeeds: closing the sheet and opening it
    // again shows what was typed, and no generation is asked for over it.
    void theTypedMessageOutlivesTheSheetAndNoGenerationStartsOverIt()
    {
        HeldCommitMessageGenerator generator;
        OneChange window(*m_app, *m_services);
        MainWindowViewModel &model = window.view.model();
        QVERIFY(window.loaded());

        model.beginCommit();
        {
            CommitDialog first(model, *m_services, &generator);
            first.show();
            QVERIFY(QTest::qWaitForWindowActive(&first));
            // An empty message is generated when the sheet opens; the user types before it comes.
            QVERIFY(first.viewModel().isGenerating());
            QTest::keyClicks(first.findChild<QPlainTextEdit *>("messageEditor"), "Mine");
            QTest::keyClick(first.focusWidget(), Qt::Key_Escape);
            QVERIFY(!model.showingCommitDialog());
        }
        // Drops what the first sheet left in the generator, so that the last check speaks of the
        // second sheet alone.
        generator.done = nullptr;
        generator.context = nullptr;

        model.beginCommit();
        CommitDialog second(model, *m_services, &generator);
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        auto *editor = second.findChild<QPlainTextEdit *>("messageEditor");
        QCOMPARE(editor->toPlainText(), QString("Mine"));
        QVERIFY(!second.viewModel().isGenerating());
        // Typing goes on where the message ends.
        QTest::keyClicks(editor, " too");
        QCOMPARE(model.commitMessage(), QString("Mine too"));
        // A request reaches the generator some time after the sheet opens, so checking done
        // straight away would prove little. Once the rows are current, a generation waiting for
        // them has had its chance to start.
        QTRY_VERIFY_WITH_TIMEOUT(second.viewModel().rowsCurrent(), 20000);
        QVERIFY(!generator.done);
    }

    // A generated message that arrives in the empty field the user is in comes selected: the
    // first key replaces it, and Ctrl+Z brings it back.
    void aGeneratedMessageArrivesSelectedSoTypingReplacesIt()
    {
        HeldCommitMessageGenerator generator;
        OneChange window(*m_app, *m_services);
        MainWindowViewModel &model = window.view.model();
        QVERIFY(window.loaded());
        model.beginCommit();
        CommitDialog dialog(model, *m_services, &generator);
        dialog.show();
        // A widget has the keyboard focus only in an active window, and the reply comes selected
        // only if the user is in the field.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *editor = dialog.findChild<QPlainTextEdit *>("messageEditor");
        QCOMPARE(dialog.focusWidget(), editor);
        QTRY_VERIFY_WITH_TIMEOUT(bool(generator.done), 20000);
        std::exchange(generator.done, nullptr)(QString("Fake reply\n\nAgent burst"), QString());
        // selectedText() returns each paragraph break as U+2029, so the two newlines of the reply
        // appear as two of them.
        QCOMPARE(editor->textCursor().selectedText(), QString("Fake reply\u2029\u2029Agent burst"));

        QTest::keyClicks(editor, "Fix typo");
        QCOMPARE(model.commitMessage(), QString("Fix typo"));
        // One undo takes back all eight typed characters together with the replacement of the
        // selection, so the generated text returns whole.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(model.commitMessage(), QString("Fake reply\n\nAgent burst"));
    }

private:
    // Declared before m_app so that the services outlive it even where cleanup() has not reset
    // them.
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<AppState> m_app;
};

ZW_QTEST_MAIN(tst_CommitDialog)
#include "tst_CommitDialog.moc"
