// The execution sheet lists what a run writes as it goes.
#include "support/QtTestMain.h"
#include "support/TabStops.h"
#include "Views/Execution/ExecutionSheet.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include <Execution/SpecExecutionEngine.h>
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/AnnouncementLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Answers every request with the next scripted reply, from the event loop.
class ScriptedTransport : public ExecutionTransport {
public:
    QStringList replies;
    void send(const ExecutionRequest &, std::function<void(const ExecutionReply &)> done) override
    {
        const QString reply = replies.isEmpty() ? QStringLiteral("Task complete") : replies.takeFirst();
        QTimer::singleShot(0, [done = std::move(done), reply] { done(ExecutionReply{reply, 1, 1, QString()}); });
    }
};

QString blocks(int from, int count)
{
    QString reply;
    for (int i = from; i < from + count; ++i)
        reply += QStringLiteral("```file:src/f%1.txt\nx\n```\n").arg(i, 3, 10, QLatin1Char('0'));
    return reply;
}

} // namespace

class ExecutionSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenFilesAreAddedAsRowsAndANewRunStartsTheListAnew()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        QDir().mkpath(repo + QStringLiteral("/specs"));
        const QString spec = scratch.write(QStringLiteral("repo/specs/1-spec.md"), "# Do it\n");
        ScriptedTransport transport;
        // A file written again in the second reply is listed once.
        transport.replies = {blocks(0, 40), blocks(39, 41) + QStringLiteral("Task complete")};
        FakeClock clock;
        SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
        ScriptedPrompter prompter;
        ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
        ExecutionSheet sheet(model);
        sheet.show();
        QVERIFY(sheet.fileList()->isHidden());

        // Rows already there stay the same rows while later ones are added.
        QListWidgetItem *first = nullptr;
        QObject::connect(&engine, &SpecExecutionEngine::fileWritten, &sheet, [&] {
            if (!first && sheet.fileList()->count() > 0)
                first = sheet.fileList()->item(0);
            if (first)
                QCOMPARE(sheet.fileList()->item(0), first);
        });
        model.start();
        QTRY_VERIFY_WITH_TIMEOUT(model.isDone(), 20000);
        QCOMPARE(sheet.fileList()->count(), 80);
        QCOMPARE(sheet.fileList()->item(0)->text(), QStringLiteral("src/f000.txt"));
        QCOMPARE(sheet.fileList()->item(79)->text(), QStringLiteral("src/f079.txt"));
        QCOMPARE(sheet.filesLabel()->text(), QStringLiteral("Written files (80):"));
        QVERIFY(first);

        // Putting the files back empties the list.
        prompter.answerAlert(QStringLiteral("Discard Changes"));
        model.discard();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.fileList()->isHidden(), 20000);
        QCOMPARE(sheet.fileList()->count(), 0);
    }

    // When a run ends, the keyboard is on keeping what it wrote: Return keeps the files and
    // closes the sheet, and Discard asks first, naming what it would remove and restore.
    void afterARunReturnKeepsTheFilesAndDiscardAsksFirst()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        QDir().mkpath(repo + QStringLiteral("/specs"));
        const QString spec = scratch.write(QStringLiteral("repo/specs/1-spec.md"), "# Do it\n");
        scratch.write(QStringLiteral("repo/README.md"), "old\n");
        ScriptedTransport transport;
        transport.replies = {QStringLiteral("```file:src/new.txt\nx\n```\n```file:README.md\nnew\n```\nTask complete")};
        FakeClock clock;
        SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
        ScriptedPrompter prompter;
        ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
        ExecutionSheet sheet(model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        AnnouncementLog announced;
        sheet.startButton()->setFocus();
        QTest::keyClick(sheet.startButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(model.isDone(), 20000);

        QCOMPARE(sheet.focusWidget(), sheet.keepButton());
        QCOMPARE(announced.said(), QStringList{QStringLiteral("Execution completed; 2 files written")});
        const QStringList faults = tabStopFaults(&sheet);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(sheet.keepButton()->isDefault());
        QVERIFY(!sheet.discardButton()->isDefault());
        QVERIFY(!sheet.discardButton()->autoDefault());

        // Discard asks first and names each file; Cancel (the question's default) leaves them
        // as the run wrote them.
        prompter.answerAlert(QStringLiteral("Cancel"));
        sheet.discardButton()->setFocus();
        QTest::keyClick(sheet.discardButton(), Qt::Key_Space);
        QCOMPARE(prompter.questions().size(), 1);
        const ScriptedPrompter::Question asked = prompter.lastQuestion();
        QCOMPARE(asked.buttons.first(), QStringLiteral("Cancel"));
        QVERIFY(asked.message.contains(QStringLiteral("Removed (the run created them):\n  src/new.txt")));
        QVERIFY(asked.message.contains(QStringLiteral("Restored to what they held before the run:\n  README.md")));
        QVERIFY(QFileInfo::exists(repo + QStringLiteral("/src/new.txt")));

        // Return, even with the focus left on Discard, keeps the files and closes the sheet.
        QTest::keyClick(sheet.discardButton(), Qt::Key_Return);
        QCOMPARE(prompter.questions().size(), 1);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        QVERIFY(QFileInfo::exists(repo + QStringLiteral("/src/new.txt")));
        QCOMPARE(model.modifiedFiles().size(), 2);
    }
};

ZW_QTEST_MAIN(ExecutionSheetTest)
#include "tst_ExecutionSheet.moc"
