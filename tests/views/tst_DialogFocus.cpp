// Where the keyboard is when a dialog, sheet or question opens, and where it goes when it
// closes.

#include "support/QtTestMain.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/TabStops.h"
#include "support/FocusedObjects.h"
#include "Views/Common/AccessibleFocus.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/WidgetPrompter.h"
#include "Views/Execution/ExecutionSheet.h"
#include "Views/MainWindow/CheckboxToggleStyle.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include <Execution/SpecExecutionEngine.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {

class SilentTransport : public ExecutionTransport {
public:
    void send(const ExecutionRequest &, std::function<void(const ExecutionReply &)>) override {}
    void cancel() override {}
};

// What the keyboard user met in a dialog while it showed.
struct FirstFocus {
    bool seen = false;
    QString name;       // what a screen reader calls the control
    QString where;      // its class and object name
    bool isCloseDot = false;
    bool ringed = false; // it looks different with the focus than without
    QStringList focusFaults; // stops where other than one object says it is focused
};

// A window as the app's: the control that opens the dialog, then All (whose Space ticks every
// change), then the list of files, the opener's stand-in.
struct DialogHost {
    QWidget window;
    QPushButton *opener = new QPushButton(QStringLiteral("Open"), &window);
    QPushButton *all = new QPushButton(QStringLiteral("All"), &window);
    QListWidget *files = new QListWidget(&window);

    DialogHost()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(opener);
        layout->addWidget(all);
        layout->addWidget(files);
        files->setAccessibleName(QStringLiteral("Files"));
        files->addItem(QStringLiteral("a.txt"));
        setFocusStandIn(opener, files);
        window.resize(400, 300);
    }
};

} // namespace

class DialogFocusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(CheckboxToggleStyle::forApplication());
        returnFocusAfterDialogs();
        reportOneFocusedObject();
    }

    // Each dialog opens on a control that shows it has the keyboard and that a reader names,
    // never on a close dot, and at each of its stops that control is the one object that says
    // it is focused; closed, it gives the keyboard back to what opened it, or, when that
    // is off by then, to the files, never to All.
    void everyDialogOpensOnARingedControlAndGivesTheKeyboardBack()
    {
        ScratchFolder scratch;
        const QString repo = scratch.filePath(QStringLiteral("repo"));
        QDir().mkpath(repo + QStringLiteral("/specs"));
        const QString spec = scratch.write(QStringLiteral("repo/specs/1-spec.md"), "# Do it\n");
        SilentTransport transport;
        FakeClock clock;
        SpecExecutionEngine engine(transport, clock, [] { return QStringLiteral("m"); });
        ScriptedPrompter prompter;
        ExecutionSheetModel model(engine, nullptr, scratch.prefs(), prompter, spec, repo, [] {});

        const auto question = [](DialogHost &) {
            WidgetPrompter().alert(QStringLiteral("Run this repository's programs?"), QStringLiteral("Its hooks."),
                                   {QStringLiteral("Cancel"), QStringLiteral("Allow")}, Prompter::Style::Warning);
        };
        const struct {
            const char *name;
            std::function<void(DialogHost &)> open;
            bool openerOffMeanwhile; // the opener's action runs (Push while pushing)
            QString startsOn;
        } cases[] = {
            {"question", question, false, QStringLiteral("Cancel")},
            {"question while its opener runs", question, true, QStringLiteral("Cancel")},
            {"long question",
             [](DialogHost &) {
                 WidgetPrompter().alert(QStringLiteral("Discard?"), QStringLiteral("line\n").repeated(40),
                                        {QStringLiteral("Keep"), QStringLiteral("Discard")}, Prompter::Style::Warning);
             },
             false, QStringLiteral("Keep")},
            {"text question",
             [](DialogHost &) {
                 WidgetPrompter().textInput(QStringLiteral("New Branch"), QStringLiteral("Branch name:"), QString(),
                                            QStringLiteral("Create"), QString());
             },
             false, QStringLiteral("Branch name:")},
            {"execute sheet",
             [&model](DialogHost &host) {
                 auto *sheet = new ExecutionSheet(model, &host.window);
                 sheet->setAttribute(Qt::WA_DeleteOnClose);
                 sheet->open();
             },
             false, QStringLiteral("Start Execution")},
        };
        QStringList faults;
        for (const auto &c : cases) {
            DialogHost host;
            QObject::connect(host.opener, &QPushButton::clicked, host.opener, [&] {
                if (c.openerOffMeanwhile)
                    setEnabledKeepingFocus(host.opener, false);
                c.open(host);
            });
            host.window.show();
            QVERIFY(QTest::qWaitForWindowActive(&host.window));
            host.opener->setFocus(Qt::OtherFocusReason);

            // Looks at the dialog once it has the keyboard, then leaves it with Escape.
            FirstFocus met;
            QPointer<QDialog> dialog;
            QTimer probe;
            QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
                auto *active = qobject_cast<QDialog *>(QApplication::activeWindow());
                QWidget *focus = QApplication::focusWidget();
                if (!active || active == &host.window || !focus || !active->isAncestorOf(focus))
                    return;
                probe.stop();
                dialog = active;
                met.seen = true;
                QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(focus);
                met.name = reader ? reader->text(QAccessible::Name) : QString();
                met.where = describeTabStop(focus);
                met.isCloseDot = qobject_cast<QToolButton *>(focus) && met.name.startsWith(QStringLiteral("Close"));
                const QImage ringed = focus->grab().toImage();
                focus->clearFocus();
                const QImage plain = focus->grab().toImage();
                focus->setFocus(Qt::OtherFocusReason);
                met.ringed = ringed != plain;
                met.focusFaults = focusFaultsAtEveryTabStop(active);
                focus->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(focus, Qt::Key_Escape);
            });
            probe.start(0);
            QTest::keyClick(host.opener, Qt::Key_Space);
            QTRY_VERIFY2(met.seen, c.name);
            QTRY_VERIFY2(!dialog || !dialog->isVisible(), c.name);
            probe.stop();

            // Every fault of every dialog is told, not only the first.
            const QString where = QStringLiteral("%1: starts on %2").arg(QLatin1String(c.name), met.where);
            if (met.isCloseDot)
                faults << where + QStringLiteral(", a close control");
            if (met.name != c.startsOn)
                faults << where + QStringLiteral(" named \"%1\", not \"%2\"").arg(met.name, c.startsOn);
            if (!met.ringed)
                faults << where + QStringLiteral(", which shows no focus ring");
            for (const QString &fault : met.focusFaults)
                faults << QStringLiteral("%1: %2").arg(QLatin1String(c.name), fault);
            // The window manager gives the window back its activation; the keyboard is where the
            // window then puts it.
            host.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&host.window));
            QWidget *expected = c.openerOffMeanwhile ? static_cast<QWidget *>(host.files) : host.opener;
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }))
                faults << QStringLiteral("%1: the keyboard went back to %2, not %3")
                              .arg(QLatin1String(c.name), describeTabStop(QApplication::focusWidget()),
                                   describeTabStop(expected));
            else if (c.openerOffMeanwhile) {
                // Its action over, the opener takes the keyboard back from the files.
                setEnabledKeepingFocus(host.opener, true);
                if (QApplication::focusWidget() != host.opener)
                    faults << QStringLiteral("%1: enabled again, the opener did not take the keyboard back")
                                  .arg(QLatin1String(c.name));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

ZW_QTEST_MAIN(DialogFocusTest)
#include "tst_DialogFocus.moc"
