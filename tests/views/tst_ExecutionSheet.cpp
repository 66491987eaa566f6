// The execution sheet lists what a run writes as it goes.
#include "support/QtTestMain.h"
#include "Views/Execution/ExecutionSheet.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include <Execution/SpecExecutionEngine.h>
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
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
        ExecutionSheetModel model(engine, nullptr, scratch.prefs(), spec, repo, [] {});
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
        model.discard();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.fileList()->isHidden(), 20000);
        QCOMPARE(sheet.fileList()->count(), 0);
    }
};

ZW_QTEST_MAIN(ExecutionSheetTest)
#include "tst_ExecutionSheet.moc"
