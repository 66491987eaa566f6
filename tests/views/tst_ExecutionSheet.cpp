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
    /// Replies after the scripted ones: none says it is done (empty: each says "Task complete").
    QString thenEvery;
    /// The request with this index (from 0) fails with this text instead.
    std::optional<std::pair<int, QString>> failure;
    int sent = 0;
    void send(const ExecutionRequest &, std::function<void(const ExecutionReply &)> done) override
    {
        const QString reply = !replies.isEmpty() ? replies.takeFirst()
                              : thenEvery.isEmpty() ? QStringLiteral("Task complete")
                                                    : thenEvery;
        const QString error = failure && failure->first == sent ? failure->second : QString();
        ++sent;
        QTimer::singleShot(0, [done = std::move(done), reply, error] { done(ExecutionReply{reply, 1, 1, error}); });
    }
    void cancel() override {}
};

// A server that never answers: each request stays in flight until cancelled.
class HangingTransport : public ExecutionTransport {
public:
    std::function<void(const ExecutionReply &)> inFlight;
    int sent = 0;
    int cancels = 0;
    void send(const ExecutionRequest &, std::function<void(const ExecutionReply &)> done) override
    {
        ++sent;
        inFlight = std::move(done);
    }
    void cancel() override
    {
        ++cancels;
        inFlight = nullptr;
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

// The repository folder "repo" of `scratch` with one spec in it, as the sheet opens on; the spec's path.
QString oneSpecIn(ScratchFolder &scratch)
{
    QDir().mkpath(scratch.filePath(QStringLiteral("repo/specs")));
    return scratch.write(QStringLiteral("repo/specs/1-spec.md"), "# Do it\n");
}

class ExecutionSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenFilesAreAddedAsRowsAndANewRunStartsTheListAnew()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        const QString spec = oneSpecIn(scratch);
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

    // However a run ends, the sheet's title, its status line and what the bus hears say how
    // it ended and count the files it wrote, one file being "1 file".
    void everyEndingIsTitledAndAnnouncedAsItWent()
    {
        struct Case {
            const char *name;
            QStringList replies;
            QString thenEvery;
            std::optional<std::pair<int, QString>> failure;
            bool cancelAfterFirstFile;
            QString title;
            QString ending;
        };
        const QString oneFile = QStringLiteral("```file:src/one.txt\nx\n```\n");
        const Case cases[] = {
            {"completed", {oneFile + QStringLiteral("Task complete")}, {}, {}, false,
             QStringLiteral("Execution Completed"), QStringLiteral("Execution completed; 1 file written")},
            {"completed without a file", {QStringLiteral("Task complete")}, {}, {}, false,
             QStringLiteral("Execution Completed"), QStringLiteral("Execution completed; no files were written")},
            {"stopped at its limit", {oneFile}, QStringLiteral("Still working on it."), {}, false,
             QStringLiteral("Execution Stopped at Its Limit"),
             QStringLiteral("Execution stopped at its limit of 25 round trips without being declared complete; 1 file "
                            "written")},
            {"failed", {oneFile, oneFile}, {}, std::pair{1, QStringLiteral("Network error: down")}, false,
             QStringLiteral("Execution Failed"),
             QStringLiteral("Execution failed; 1 file written")},
            {"cancelled", {oneFile + QStringLiteral("```file:src/two.txt\ny\n```\n")}, QStringLiteral("More."), {},
             true, QStringLiteral("Execution Cancelled"), QStringLiteral("Execution cancelled; 1 file written")},
        };
        for (const Case &c : cases) {
            ScratchFolder scratch;
            const QString repo = scratch.filePath(QStringLiteral("repo"));
            const QString spec = oneSpecIn(scratch);
            ScriptedTransport transport;
            transport.replies = c.replies;
            transport.thenEvery = c.thenEvery;
            transport.failure = c.failure;
            FakeClock clock;
            SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
            ScriptedPrompter prompter;
            ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
            ExecutionSheet sheet(model);
            sheet.show();
            AnnouncementLog announced;
            if (c.cancelAfterFirstFile)
                QObject::connect(&engine, &SpecExecutionEngine::fileWritten, &model, [&model] { model.cancel(); });
            model.start();
            QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("Execute with Anthropic"));
            QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), 20000);
            QCoreApplication::processEvents();
            const QByteArray name = c.name;
            QVERIFY2(sheet.titleLabel()->text() == c.title, name + ": " + sheet.titleLabel()->text().toUtf8());
            QCOMPARE(sheet.windowTitle(), c.title);
            QVERIFY2(sheet.endingLabel()->isVisible() && sheet.endingLabel()->text() == c.ending,
                     name + ": " + sheet.endingLabel()->text().toUtf8());
            const QString said = announced.said().join(QLatin1Char('|'));
            QVERIFY2(said == c.ending || (c.failure && said == c.ending + QStringLiteral(": ") + c.failure->second),
                     name + ": " + said.toUtf8());
            QVERIFY2(!said.contains(QStringLiteral("completed")) || c.title == QStringLiteral("Execution Completed"),
                     name);
        }
    }

    // Cancel while the server holds its reply: the request ends at once and the sheet says
    // Cancelled, with the keyboard still on an enabled button, so Escape then closes it.
    void cancelWhileARequestHangsEndsTheRunAtOnce()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        const QString spec = oneSpecIn(scratch);
        HangingTransport transport;
        FakeClock clock;
        SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
        ScriptedPrompter prompter;
        ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
        ExecutionSheet sheet(model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        AnnouncementLog announced;
        model.start();
        QTRY_VERIFY_WITH_TIMEOUT(transport.inFlight != nullptr, 20000);

        sheet.cancelButton()->setFocus();
        QTest::keyClick(sheet.cancelButton(), Qt::Key_Space);
        QCOMPARE(transport.cancels, 1);
        QVERIFY(!transport.inFlight);
        QVERIFY(!model.isRunning());
        QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("Execution Cancelled"));
        QCOMPARE(sheet.endingLabel()->text(), QStringLiteral("Execution cancelled; no files were written"));
        QCOMPARE(announced.said(), QStringList{QStringLiteral("Execution cancelled; no files were written")});
        QWidget *focused = sheet.focusWidget();
        QVERIFY(focused && focused->isVisible() && focused->isEnabled());

        QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(transport.sent, 1);
    }

    // A run started by keyboard that is cancelled or fails leaves the keyboard on the control
    // that ended it: Start, which began it, after a failure; Cancel after a cancel that waited
    // for a file being written, while Cancel was out of use.
    void aRunThatIsCancelledOrFailsGivesTheKeyboardBackToItsControl()
    {
        for (const bool cancel : {true, false}) {
            ScratchFolder scratch;
            const QString repo = scratch.filePath(QStringLiteral("repo"));
            const QString spec = oneSpecIn(scratch);
            ScriptedTransport transport;
            transport.replies = {blocks(0, 2)};
            if (!cancel)
                transport.failure = std::pair(0, QStringLiteral("HTTP status 500"));
            FakeClock clock;
            SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
            ScriptedPrompter prompter;
            ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
            ExecutionSheet sheet(model);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            QWidget *expected = sheet.startButton();
            if (cancel) {
                QObject::connect(&engine, &SpecExecutionEngine::fileWritten, &sheet, [&sheet] {
                    if (!sheet.cancelButton()->isEnabled())
                        return;
                    sheet.cancelButton()->setFocus();
                    QTest::keyClick(sheet.cancelButton(), Qt::Key_Space);
                });
                expected = sheet.cancelButton();
            }
            sheet.startButton()->setFocus();
            QTest::keyClick(sheet.startButton(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), 20000);
            QCoreApplication::processEvents();
            const QByteArray name = cancel ? "cancelled" : "failed";
            QVERIFY2(model.endingText().contains(cancel ? "cancelled" : "failed"), name + ": " + model.endingText().toUtf8());
            QVERIFY2(QApplication::focusWidget() == expected,
                     name + ": the keyboard is on " + describeTabStop(QApplication::focusWidget()).toUtf8());
        }
    }

    // When a run ends, the keyboard is on keeping what it wrote: Return keeps the files and
    // closes the sheet, and Discard asks first, naming what it would remove and restore.
    void afterARunReturnKeepsTheFilesAndDiscardAsksFirst()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        const QString spec = oneSpecIn(scratch);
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
