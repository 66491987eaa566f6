/*
 * Runs the status bar's network indicator and its completion toast against a tracker driven by a
 * fake clock. Tests start, update and end operations on the tracker, then read what the indicator,
 * the toast or the details list shows, says or does with the keyboard focus. The clock, tracker,
 * window and view are built anew for each test function and must be taken down in the reverse
 * order of their use. Three tests need only ElidedLabel and check how it cuts, wraps and names its
 * text.
 */
#include "support/QtTestMain.h"
#include "Services/NetworkActivityTracker.h"
#include "Views/Activity/CompletionToast.h"
#include "Views/Activity/NetworkActivityDetailsView.h"
#include "Views/Activity/NetworkActivityView.h"
#include "Views/Common/ElidedLabel.h"
#include "support/FakeClock.h"
#include "support/AnnouncementLog.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/WidgetPrompter.h"

#include <QProgressBar>
#include <QAccessible>
#include <QMainWindow>
#include <QStatusBar>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using Type = NetworkActivityTracker::OperationType;

class NetworkActivityViewTest : public QObject {
    Q_OBJECT
private:
    FakeClock *clock = nullptr;
    NetworkActivityTracker *tracker = nullptr;
    QMainWindow *window = nullptr;
    NetworkActivityView *view = nullptr;

private Q_SLOTS:
    void init()
    {
        // The tracker is built on the clock and the view on the tracker, so the order is fixed.
        clock = new FakeClock;
        tracker = new NetworkActivityTracker(*clock);
        window = new QMainWindow;
        window->resize(900, 600);
        view = new NetworkActivityView(*tracker, window->statusBar());
        window->statusBar()->addPermanentWidget(view);
        window->show();
        // Tests ask isVisible(), which is true only when the parent windows are shown as well.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        // Deleting the window also deletes the view, a descendant of its status bar, while the
        // tracker it follows still exists. The tracker then goes before its clock.
        delete window;
        delete tracker;
        delete clock;
    }

    // An outcome is said once, when its card comes, however often the indicator redraws.
    void eachCompletionIsAnnouncedOnce()
    {
        AnnouncementLog announced;
        // Stays active throughout, so the indicator has something to show besides the outcomes.
        tracker->startOperation(QStringLiteral("Still running"), Type::general);
        const QStringList outcomes{QStringLiteral("Commit successful"), QStringLiteral("Push successful")};
        for (const QString &outcome : outcomes) {
            const QUuid id = tracker->startOperation(QStringLiteral("Working"), Type::github);
            tracker->endOperation(id, true, outcome);
            QVERIFY(view->toast() && view->toast()->isVisible());
            // Starts and ends an operation without an outcome message. The indicator redraws, and
            // the earlier outcome must not be said again.
            tracker->endOperation(tracker->startOperation(QStringLiteral("Redraw"), Type::general));
            // Closed between rounds, so the next outcome has to bring the toast back.
            view->toast()->closeButton()->click();
            QVERIFY(!view->toast()->isVisible());
        }
        // Compares the whole list, so a repeated, missing or misplaced announcement fails.
        QCOMPARE(announced.said(), outcomes);
    }

    // Each outcome reaches the bus as one showing of the window's notification, the first one
    // too: a reader speaks each showing, which Qt tells the bus as the object shows.
    void eachOutcomeIsShownOnceOnTheBusTheFirstToo()
    {
        struct ShowCounter final : QObject {
            int shown = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // The notification is recognised by its object name, so a change of that name
                // would leave the count at zero.
                if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("accessibleNotification"))
                    ++shown;
                // False lets the event go on to its object; the filter only counts.
                return false;
            }
        } counter;
        // Installed on the application before the first outcome, so it sees the notification
        // without needing a pointer to it.
        qApp->installEventFilter(&counter);
        AnnouncementLog announced;
        const QStringList outcomes{QStringLiteral("Commit successful"), QStringLiteral("Push successful"),
                                   QStringLiteral("Update failed")};
        for (int i = 0; i < outcomes.size(); ++i) {
            tracker->endOperation(tracker->startOperation(QStringLiteral("Working"), Type::github), true, outcomes.at(i));
            // Checked in each round: a total at the end could hide a missing first showing behind
            // a doubled later one.
            QCOMPARE(counter.shown, i + 1);
            view->toast()->closeButton()->click();
        }
        qApp->removeEventFilter(&counter);
        QCOMPARE(announced.said(), outcomes);
    }

    // An outcome gives the keyboard back to the control that started the action: after the
    // indicator's Cancel (gone once it is pressed) and the alert that says the action was
    // cancelled, the keyboard is on the button pressed to start it, not on whatever follows the
    // indicator; a user who went on elsewhere meanwhile stays there.
    void theOutcomeGivesTheKeyboardBackToTheControlThatStartedIt()
    {
        // One way for the operation to end; the name goes into the failure messages.
        struct Case {
            const char *name;
            bool cancelFromIndicator; // else the user went on to the other button meanwhile
            // An alert takes the keyboard itself, so the focus has to survive its closing as well.
            bool alert;
        };
        const Case cases[] = {
            {"cancelled, with an alert", true, true},
            {"cancelled, a toast only", true, false},
            {"the user went on elsewhere", false, true},
        };
        returnFocusAfterDialogs();
        for (const Case &c : cases) {
            // As the window: the action's button, whose stand-in is the list of files, then
            // another control, and the indicator last.
            auto *central = new QWidget(window);
            auto *layout = new QVBoxLayout(central);
            auto *start = new QPushButton(QStringLiteral("Push"), central);
            auto *files = new QListWidget(central);
            files->addItem(QStringLiteral("a.txt"));
            auto *other = new QPushButton(QStringLiteral("Repository"), central);
            layout->addWidget(other);
            layout->addWidget(start);
            layout->addWidget(files);
            // The window takes ownership and disposes of the previous case's widget, so its
            // buttons and their connections do not carry over.
            window->setCentralWidget(central);
            // The list takes the keyboard while the button is disabled, which is checked right
            // after the key press below.
            setFocusStandIn(start, files);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTRY_VERIFY(files->isVisible());
            // Set by the click, then read by the cancel handler and by the direct cancel in the
            // case where the user has moved on.
            QUuid running;
            QObject::connect(start, &QPushButton::clicked, start, [&] {
                running = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
                tracker->setCancel(running, [&] {
                    // Git ends after the stop: its outcome comes from the event loop.
                    QTimer::singleShot(0, start, [&] {
                        tracker->endOperationWithWarning(running, QStringLiteral("Push cancelled"));
                        // Done before the alert, which blocks until it is answered: the button
                        // must be able to take the focus again by the time the dialog closes.
                        setEnabledKeepingFocus(start, true);
                        if (c.alert)
                            WidgetPrompter().alert(QStringLiteral("Push Cancelled"), QStringLiteral("Stopped."),
                                                   {QStringLiteral("OK")}, Prompter::Style::Warning);
                    });
                });
                setEnabledKeepingFocus(start, false);
            });
            start->setFocus();
            QTest::keyClick(start, Qt::Key_Space);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(files));
            QWidget *expected = start;
            if (c.cancelFromIndicator) {
                // This button hides as soon as it is pressed, so the focus cannot stay on it.
                view->cancelButton()->setFocus();
            } else {
                // The user has moved on, so the outcome must leave the focus where it is and not
                // pull it back to the start button.
                other->setFocus();
                expected = other;
            }
            // The alert is answered with Return as soon as it has the keyboard.
            QTimer answer;
            // The alert runs an event loop of its own and holds up the waiting code below. The
            // timer still fires inside that loop, so it can press the key; a focused widget in
            // another window is taken to be the alert's.
            QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
                QWidget *focused = QApplication::focusWidget();
                if (focused && focused->window() != window) {
                    answer.stop();
                    QTest::keyClick(focused, Qt::Key_Return);
                }
            });
            // With an interval of zero it fires whenever the event loop has nothing else to do.
            answer.start(0);
            if (c.cancelFromIndicator)
                QTest::keyClick(view->cancelButton(), Qt::Key_Space);
            else
                tracker->cancel(running);
            QTRY_VERIFY2(tracker->activeOperations().isEmpty(), c.name);
            // The timer stops itself only after it has answered, so a stopped timer means the
            // alert came and was dealt with. A case without an alert skips this, and its timer is
            // stopped below.
            QTRY_VERIFY2(!answer.isActive() || !c.alert, c.name);
            answer.stop();
            // The alert may have taken activation from the window, and focusWidget() is null while
            // no window of the application is active.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            // Names the place of the keyboard for the failure message: a button by its text,
            // another widget by its class.
            const auto where = [] {
                QWidget *focused = QApplication::focusWidget();
                auto *button = qobject_cast<QAbstractButton *>(focused);
                return !focused ? QStringLiteral("nothing")
                       : button ? button->text()
                                : QString::fromLatin1(focused->metaObject()->className());
            };
            // Retried because the focus may come back from the event loop and not at once.
            QTRY_VERIFY2(QApplication::focusWidget() == expected,
                         qPrintable(QStringLiteral("%1: the keyboard is on %2").arg(QLatin1String(c.name), where())));
        }
    }

    void takesNoSpaceWhenIdle()
    {
        QVERIFY(!view->isVisible());
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        QVERIFY(view->isVisible());
        QCOMPARE(view->displayedText(), QStringLiteral("Pushing to remote"));
        QVERIFY(!view->detailsButton()->isVisible());
        // Ended without a message, so there is no outcome to show and the indicator hides at once.
        tracker->endOperation(id);
        QVERIFY(!view->isVisible());
    }

    // The bar tells a screen reader what it shows: busy while the end is unknown, else how far.
    void theBarSaysItIsBusyOrHowFar()
    {
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        auto *bar = view->findChild<QProgressBar *>();
        QVERIFY(bar);
        QVERIFY2(bar->isVisible(), "a running operation shows its bar");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ProgressBar);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        // No progress has been reported yet, so the end is unknown.
        QVERIFY(iface->state().busy);
        tracker->updateProgress(id, 0.25);
        QVERIFY(!iface->state().busy);
        QVERIFY(iface->valueInterface());
        // The bar counts in thousandths: progress of 0.25 becomes 250 out of 1000.
        QCOMPARE(iface->valueInterface()->currentValue().toInt(), 250);
        QCOMPARE(iface->valueInterface()->maximumValue().toInt(), 1000);
    }

    // What can be stopped offers a Cancel a keyboard reaches and a screen reader names; it stops
    // once, and the indicator then says it is being cancelled until its owner ends it.
    void aCancellableOperationOffersCancelByKeyboard()
    {
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        // An operation gets the button only once a way to stop it has been set.
        QVERIFY(!view->cancelButton()->isVisible());
        int stops = 0;
        tracker->setCancel(id, [&stops] { ++stops; });
        QToolButton *cancel = view->cancelButton();
        QVERIFY(cancel->isVisible());
        QVERIFY(cancel->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(cancel);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        // The name includes the description, so a listener knows which operation would be stopped.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Cancel Pushing to remote"));
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Space);
        QCOMPARE(stops, 1);
        // The press only asks for the stop. The operation stays active, so the text changes while
        // the button goes.
        QVERIFY(!cancel->isVisible());
        QCOMPARE(view->displayedText(), QStringLiteral("Cancelling: Pushing to remote"));
        // Asks the tracker directly, since the button is hidden by now; the handler must not run a
        // second time.
        tracker->cancel(id);
        QCOMPARE(stops, 1);
        tracker->endOperationWithWarning(id, QStringLiteral("Push cancelled"));
        QCOMPARE(view->displayedText(), QStringLiteral("Push cancelled"));
    }

    void detailsButtonOpensTheListOldestFirst()
    {
        tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        tracker->startOperation(QStringLiteral("Generating AI commit message"), Type::anthropic);
        // The oldest operation is named and the rest are counted: two running gives one more.
        QCOMPARE(view->displayedText(), QStringLiteral("Pushing to remote (+1 more)"));
        QVERIFY(view->detailsButton()->isVisible());
        view->detailsButton()->click();
        QVERIFY(view->detailsView() && view->detailsView()->isVisible());
        QCOMPARE(view->detailsView()->rowDescriptions(),
                 (QStringList{QStringLiteral("Pushing to remote"), QStringLiteral("Generating AI commit message")}));
        // The same button closes the list it opened.
        view->detailsButton()->click();
        QVERIFY(!view->detailsView()->isVisible());
    }

    void completionFloatsAToastAboveTheStatusBar()
    {
        // Another operation is still running, so the toast must come without waiting for the
        // indicator to fall idle.
        tracker->startOperation(QStringLiteral("Still running"), Type::general);
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        tracker->endOperation(id, true, QStringLiteral("Push successful"));
        QVERIFY(view->toast() && view->toast()->isVisible());
        QCOMPARE(view->toast()->message(), QStringLiteral("Push successful"));
        // The toast belongs to the window and not to the status bar, which would clip a child
        // reaching above it.
        QCOMPARE(view->toast()->parentWidget(), window);
        // The toast's geometry is relative to the window, so the indicator's top is mapped to the
        // same coordinates.
        const int indicatorTop = view->mapTo(window, QPoint(0, 0)).y();
        // The y axis points down, so a bottom smaller than this top puts the whole toast above the
        // indicator.
        QVERIFY(view->toast()->geometry().bottom() < indicatorTop);
        QVERIFY(window->rect().contains(view->toast()->geometry()));

        view->toast()->closeButton()->click();
        QVERIFY(!view->toast()->isVisible());
    }

    // A message the user needs is read whole: the toast wraps it, and the pill, which has room
    // for one line, gives it on hover and to a screen reader.
    void aFetchsMessageIsShownWhole()
    {
        const QString fetched = QStringLiteral(
            "Fetched from the remote. 'main' is 2 commits behind 'origin/main'. Its new commits are not in your "
            "branch yet: merge or rebase them before you push.");
        const QUuid id = tracker->startOperation(QStringLiteral("Updating from remote"), Type::github);
        tracker->endOperation(id, true, fetched);
        CompletionToast *toast = view->toast();
        QVERIFY(toast && toast->isVisible());
        const QString shown = toast->shownMessage();
        // At least three lines, so the message really was wrapped.
        QVERIFY2(shown.split(QLatin1Char('\n')).size() > 2, qPrintable(shown));
        // Wrapping may only turn spaces into line breaks. Turning them back must give the
        // original, so a lost word or an added ellipsis fails.
        QCOMPARE(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), fetched);
        // The card is tall enough for every line: none is cut through the middle.
        for (const QLabel *label : toast->findChildren<QLabel *>())
            if (label->text() == shown)
                QVERIFY(label->height() >= label->sizeHint().height());
        QVERIFY(window->rect().contains(toast->geometry()));

        QCOMPARE(view->displayedText(), fetched);
        QCOMPARE(view->toolTip(), fetched);
        QCOMPARE(view->accessibleName(), fetched);
    }

    // Git's own output can be any length: the toast shows its first lines and the rest on hover.
    void aLongerMessageShowsItsFirstLinesAndTheWholeOnHover()
    {
        QString gitError = QStringLiteral(
            "To github.com:someone/project.git\n ! [rejected]        main -> main (fetch first)\n"
            "error: failed to push some refs to 'github.com:someone/project.git'\n");
        // With the three lines above this makes 23, so that the message has to be cut.
        for (int i = 1; i <= 20; ++i)
            gitError += QStringLiteral("hint: line %1 of the advice\n").arg(i);
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        tracker->endOperation(id, false, gitError);
        CompletionToast *toast = view->toast();
        QVERIFY(toast && toast->isVisible());
        // message() keeps the whole text; shownMessage() is the part that fits, with its line
        // breaks.
        QCOMPARE(toast->message(), gitError);
        const QStringList lines = toast->shownMessage().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), CompletionToast::maxLines);
        QCOMPARE(lines.first(), QStringLiteral("To github.com:someone/project.git"));
        // U+2026 is the ellipsis that marks the cut.
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
        QCOMPARE(toast->toolTip(), gitError);
        QVERIFY(window->rect().contains(toast->geometry()));

        // A message shown whole needs no tool tip.
        tracker->endOperation(tracker->startOperation(QStringLiteral("Commit"), Type::github), true,
                              QStringLiteral("Commit successful"));
        QCOMPARE(toast->shownMessage(), QStringLiteral("Commit successful"));
        // The same toast shows the new message, so the tool tip left by the long one has to be
        // cleared.
        QVERIFY(toast->toolTip().isEmpty());
    }

    void textIsCutToItsLinesWhereverItBreaks_data()
    {
        // The column names must match the QFETCH names in the test below; "lines" is the most
        // lines allowed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("short") << "Push successful" << 2 << QStringList{"Push successful"};
        QTest::newRow("two given lines") << "one\ntwo" << 2 << QStringList{"one", "two"};
        // What is left over is joined to the last allowed line with a space before the cut, so
        // "three" follows "two" although both would fit the width.
        QTest::newRow("short third line still shows the cut") << "one\ntwo\nthree" << 2 << QStringList{"one", "two three …"};
        // The break becomes a space, and since nothing is left out there is no ellipsis.
        QTest::newRow("one line joins lines") << "one\ntwo" << 1 << QStringList{"one two"};
        // Splitting an empty string gives one empty entry, not an empty list.
        QTest::newRow("empty") << "" << 2 << QStringList{""};
    }
    void textIsCutToItsLinesWhereverItBreaks()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QStringList, shown);
        QCOMPARE(ElidedLabel::fitted(text, QFont(), 400, lines, Qt::ElideRight).split(QLatin1Char('\n')), shown);
    }

    void aWordLongerThanTheWidthIsCutNotSpilled()
    {
        const QFont font;
        // There is no space to break at, and 500 letters are far wider than 120 pixels.
        const QString word(500, QLatin1Char('x'));
        const QString shown = ElidedLabel::fitted(word + QStringLiteral(" tail"), font, 120, 2, Qt::ElideRight);
        for (const QString &line : shown.split(QLatin1Char('\n')))
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= 120, qPrintable(line));
        // The end of the text did not fit, so the cut has to be marked.
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    // A screen reader reads the whole text of a cut label (the fetch status, the selected file),
    // and a name given on purpose stays.
    void aCutLabelIsNamedByItsWholeText()
    {
        ElidedLabel label(1, Qt::ElideRight);
        label.resize(60, 20);
        const QString whole = QStringLiteral("Fetched 3 new commits from origin/main, 2 behind");
        label.setFullText(whole);
        // Makes sure the label really is cut; otherwise the check of the name would prove nothing.
        QVERIFY(label.text() != whole);
        QCOMPARE(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name), whole);
        label.setFullText(QStringLiteral("Up to date"));
        // Without a name of its own the label has to follow each new text, not keep the first one.
        QCOMPARE(label.accessibleName(), QStringLiteral("Up to date"));
        label.setAccessibleName(QStringLiteral("Fetch status"));
        label.setFullText(whole);
        // Once a name has been set from outside, a new text must not overwrite it.
        QCOMPARE(label.accessibleName(), QStringLiteral("Fetch status"));
    }

    void toastLeavesWithTheIndicator()
    {
        tracker->endOperation(tracker->startOperation(QStringLiteral("Commit"), Type::github), true,
                              QStringLiteral("Commit successful"));
        // No operation is active any more; the indicator stays only to show the outcome.
        QVERIFY(view->isVisible() && view->toast()->isVisible());
        QCOMPARE(view->displayedText(), QStringLiteral("Commit successful"));
        // Moves the fake clock and not real time, so the outcome's showing ends without the test
        // having to wait.
        clock->advance(3000);
        QVERIFY(!view->isVisible());
        QVERIFY(!view->toast()->isVisible());
    }
};

ZW_QTEST_MAIN(NetworkActivityViewTest)
#include "tst_NetworkActivityView.moc"
