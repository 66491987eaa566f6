// Every dialog, sheet and question fits the screen it opens on, however small or scaled, with
// its buttons on it. (Create New Spec, Customize Templates and Settings are checked beside
// their other tests.)

#include "support/QtTestMain.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/ScreenFitCheck.h"
#include "support/ScriptedPrompter.h"
#include "Views/Chat/ChatHelpDialog.h"
#include "Views/Common/ScreenFit.h"
#include "Views/Common/WidgetPrompter.h"
#include "Views/Execution/ExecutionSheet.h"
#include "Views/GitHub/TokenHelpSheet.h"
#include "Views/Help/AboutWindow.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Help/TipOfTheDaySheet.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include <Execution/SpecExecutionEngine.h>
#include <Services/TipOfTheDayManager.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

namespace {

class UnansweredTransport : public ExecutionTransport {
public:
    void send(const ExecutionRequest &, std::function<void(const ExecutionReply &)>) override {}
    void cancel() override {}
};

// What does not fit `available` of the dialog `open` shows (or runs, as a question runs); it is
// closed once looked at.
QStringList faultsOfTheDialogOpened(const std::function<void()> &open, const QRect &available)
{
    QSet<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets())
        before << w;
    QStringList faults{QStringLiteral("no dialog opened")};
    bool looked = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        QPointer<QDialog> dialog;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && !before.contains(d))
                dialog = d;
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        probe.stop();
        // Under a window manager the frame comes a moment after the dialog shows.
        static_cast<void>(QTest::qWaitFor([&] { return !dialog || screenFitFaults(dialog, available).isEmpty(); }));
        faults = dialog ? screenFitFaults(dialog, available) : QStringList{QStringLiteral("closed by itself")};
        looked = true;
        if (dialog)
            dialog->reject();
    });
    probe.start(0);
    open();
    if (!QTest::qWaitFor([&] { return looked; }))
        faults << QStringLiteral("not looked at");
    return faults;
}

} // namespace

class DialogScreenFitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { fitDialogsToTheirScreen(); }

    // On a screen as small as a 1600 x 1000 one at scale 1.5, each dialog lies inside the
    // screen's free area and its buttons outside a scrolling body show whole.
    void everyDialogFitsASmallScreenWithItsButtons()
    {
        const ScaledScreenArea screen;
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        QDir().mkpath(repo + QStringLiteral("/specs"));
        const QString spec = scratch.write(QStringLiteral("repo/specs/1-spec.md"), "# Do it\n");
        UnansweredTransport transport;
        FakeClock clock;
        SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
        ScriptedPrompter prompter;
        ExecutionSheetModel execution(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});
        TipOfTheDayManager tips(scratch.prefs(), clock);

        QWidget host;
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        const auto shown = [](QDialog *dialog) {
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        };
        const struct {
            const char *name;
            std::function<void()> open;
        } cases[] = {
            {"about", [&] { shown(new AboutWindow(QStringLiteral("1.0"), QStringLiteral("42"), prompter, &host)); }},
            {"help", [&] { shown(new HelpWindow(&host)); }},
            {"tip of the day", [&] { shown(new TipOfTheDaySheet(tips, &host)); }},
            {"token help", [&] { shown(new TokenHelpSheet(QUrl(QStringLiteral("https://github.com")), &host)); }},
            {"chat help", [&] { shown(new ChatHelpDialog(&host)); }},
            {"execute sheet", [&] { shown(new ExecutionSheet(execution, &host)); }},
            {"long question",
             [] {
                 WidgetPrompter().alert(QStringLiteral("Discard?"), QStringLiteral("a changed file\n").repeated(80),
                                        {QStringLiteral("Keep"), QStringLiteral("Discard")}, Prompter::Style::Warning);
             }},
        };
        QStringList faults;
        for (const auto &c : cases)
            for (const QString &fault : faultsOfTheDialogOpened(c.open, screen.area()))
                faults << QLatin1String(c.name) + QStringLiteral(": ") + fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

ZW_QTEST_MAIN(DialogScreenFitTest)
#include "tst_DialogScreenFit.moc"
