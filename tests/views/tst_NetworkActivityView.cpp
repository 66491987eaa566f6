#include "Views/Activity/CompletionToast.h"
#include "Views/Activity/NetworkActivityDetailsView.h"
#include "Views/Activity/NetworkActivityView.h"
#include "support/FakeClock.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>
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
        clock = new FakeClock;
        tracker = new NetworkActivityTracker(*clock);
        window = new QMainWindow;
        window->resize(900, 600);
        view = new NetworkActivityView(*tracker, window->statusBar());
        window->statusBar()->addPermanentWidget(view);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        delete tracker;
        delete clock;
    }

    void takesNoSpaceWhenIdle()
    {
        QVERIFY(!view->isVisible());
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        QVERIFY(view->isVisible());
        QCOMPARE(view->displayedText(), QStringLiteral("Pushing to remote"));
        QVERIFY(!view->detailsButton()->isVisible());
        tracker->endOperation(id);
        QVERIFY(!view->isVisible());
    }

    void detailsButtonOpensTheListOldestFirst()
    {
        tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        tracker->startOperation(QStringLiteral("Generating AI commit message"), Type::anthropic);
        QCOMPARE(view->displayedText(), QStringLiteral("Pushing to remote (+1 more)"));
        QVERIFY(view->detailsButton()->isVisible());
        view->detailsButton()->click();
        QVERIFY(view->detailsView() && view->detailsView()->isVisible());
        QCOMPARE(view->detailsView()->rowDescriptions(),
                 (QStringList{QStringLiteral("Pushing to remote"), QStringLiteral("Generating AI commit message")}));
        view->detailsButton()->click();
        QVERIFY(!view->detailsView()->isVisible());
    }

    void completionFloatsAToastAboveTheStatusBar()
    {
        tracker->startOperation(QStringLiteral("Still running"), Type::general);
        const QUuid id = tracker->startOperation(QStringLiteral("Pushing to remote"), Type::github);
        tracker->endOperation(id, true, QStringLiteral("Push successful"));
        QVERIFY(view->toast() && view->toast()->isVisible());
        QCOMPARE(view->toast()->message(), QStringLiteral("Push successful"));
        QCOMPARE(view->toast()->parentWidget(), window);
        const int indicatorTop = view->mapTo(window, QPoint(0, 0)).y();
        QVERIFY(view->toast()->geometry().bottom() < indicatorTop);
        QVERIFY(window->rect().contains(view->toast()->geometry()));

        view->toast()->closeButton()->click();
        QVERIFY(!view->toast()->isVisible());
    }

    void toastLeavesWithTheIndicator()
    {
        tracker->endOperation(tracker->startOperation(QStringLiteral("Commit"), Type::github), true,
                              QStringLiteral("Commit successful"));
        QVERIFY(view->isVisible() && view->toast()->isVisible());
        QCOMPARE(view->displayedText(), QStringLiteral("Commit successful"));
        clock->advance(3000);
        QVERIFY(!view->isVisible());
        QVERIFY(!view->toast()->isVisible());
    }
};

QTEST_MAIN(NetworkActivityViewTest)
#include "tst_NetworkActivityView.moc"
