// The clone dialog as the user fills it in: the typed folder is where the clone goes, and a
// target that is already taken is refused before git runs.
#include "support/QtTestMain.h"
#include "Git/GitRunner.h"
#include "ViewModels/GitHub/CloneDialogViewModel.h"
#include "Views/GitHub/CloneDialog.h"
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Fills in a shown clone dialog through its own widgets and reads the outcome from the dialog and
// its model, the prompter and the disk. Both tests build a Dialog, type a URL, perhaps replace the
// folder, and click the clone button. The first lets a real GitRunner copy a local repository and
// waits for the cloned signal. The second runs once per data row and expects the failure within
// the click itself, with no event loop in between.
class CloneDialogTest : public QObject {
    Q_OBJECT
private:
    /// A dialog on a model whose default folder is `defaultFolder`, shown.
    struct Dialog {
        explicit Dialog(const QString &defaultFolder)
            : model(CloneDialogViewModel::Options{.gitHubRoot = QUrl(QStringLiteral("https://github.com")),
                                                  .defaultFolder = defaultFolder,
                                                  .gitRunner = std::make_shared<GitRunner>()}),
              dialog(model, prompter)
        {
            dialog.show();
        }
        // Members are built in this order and destroyed in reverse. The dialog is handed the other
        // two, so it has to come last.
        ScriptedPrompter prompter;
        CloneDialogViewModel model;
        CloneDialog dialog;
        // Finds a line edit by object name; the result is null if no line edit has that name.
        QLineEdit *field(const char *name) { return dialog.findChild<QLineEdit *>(QString::fromLatin1(name)); }
    };

private Q_SLOTS:
    void theTypedFolderIsWhereTheCloneGoes()
    {
        GitRepoFixture source;
        source.write("readme.txt", "hello\n");
        source.commitAll("initial");
        QTemporaryDir defaultFolder;
        QTemporaryDir chosen;
        Dialog d(defaultFolder.path());

        QTest::keyClicks(d.field("cloneUrl"), source.path());
        QLineEdit *folder = d.field("cloneFolder");
        QVERIFY(folder && folder->isEnabled() && !folder->isReadOnly());
        // Selecting all makes the first typed key replace what the field holds; otherwise the new
        // path would be mixed into it.
        folder->selectAll();
        QTest::keyClicks(folder, chosen.path());
        // The clone is expected in the typed folder under the source's last path part: source
        // /tmp/abc and folder /tmp/xyz give /tmp/xyz/abc.
        const QString target = chosen.path() + "/" + QDir(source.path()).dirName();
        QCOMPARE(d.dialog.findChild<QLabel *>("cloneCaption")->text(), "Repository will be cloned to: " + target);

        // The spy must be attached before the click, or it could miss the signal.
        QSignalSpy cloned(&d.dialog, &CloneDialog::cloned);
        d.dialog.findChild<QPushButton *>("cloneButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(cloned.count(), 1, 20000);
        QCOMPARE(cloned.at(0).at(0).toString(), target);
        QVERIFY(QFile::exists(target + "/readme.txt"));
        // Nothing was written to the default folder, so the typed one replaced it rather than
        // being used beside it.
        QVERIFY(QDir(defaultFolder.path()).isEmpty());
    }

    void aTakenTargetIsRefusedBeforeGitRuns_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a folder with files") << QString("folder") << QString() << QString("already exists and is not empty");
        QTest::newRow("a file of that name") << QString("file") << QString() << QString("already exists and is not a folder");
        QTest::newRow("a folder that is not a full path") << QString() << QString("relative/place") << QString("full folder path");
    }

    void aTakenTargetIsRefusedBeforeGitRuns()
    {
        QFETCH(QString, setup);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QTemporaryDir parent;
        // Named after the last part of the URL typed below, without .git, so this is exactly where
        // that clone would land.
        const QString target = parent.filePath("project");
        if (setup == "folder") {
            QVERIFY(QDir().mkpath(target));
            // Opening for writing creates the file, and leaving the block closes it before the
            // dialog looks at the target.
            QFile keep(target + "/mine.txt");
            QVERIFY(keep.open(QIODevice::WriteOnly));
        } else if (setup == "file") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Dialog d(parent.path());
        // A URL git could not even reach: were git started, its own failure would show instead.
        QTest::keyClicks(d.field("cloneUrl"), "https://github.com/someone/project.git");
        if (!folder.isEmpty()) {
            d.field("cloneFolder")->selectAll();
            QTest::keyClicks(d.field("cloneFolder"), folder);
        }
        QSignalSpy failed(&d.model, &CloneDialogViewModel::failed);
        // The answer has to be queued before the click, because the alert is raised while click()
        // is still running.
        d.prompter.answerAlert(0);
        d.dialog.findChild<QPushButton *>("cloneButton")->click();
        QCOMPARE(failed.count(), 1);   // at once: no git run to wait for
        QVERIFY2(failed.at(0).at(0).toString().contains(expected), qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!d.model.isCloning());
        QCOMPARE(d.prompter.questions().size(), 1);
        QCOMPARE(d.prompter.lastQuestion().title, QString("Clone Failed"));
        QCOMPARE(d.prompter.lastQuestion().message, failed.at(0).at(0).toString());
        // Hidden entries are listed too, so a leftover .git folder would fail this as well as a
        // lost mine.txt.
        if (setup == "folder")
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"mine.txt"});
    }
};

ZW_QTEST_MAIN(CloneDialogTest)
#include "tst_CloneDialog.moc"
