/*
 * Checks that a coordinator turns the scroll position of a QScrollArea into one point and hands it
 * first to a binding, then to an optional callback. The first tests call the coordinator directly,
 * over a plain area with fixed ranges; the last goes through a real view, where moving a scroll
 * bar has to be enough. Both callables append to one shared list, so a single comparison checks
 * order, number and values of the reports.
 */
#include "support/QtTestMain.h"
#include "Views/Common/SynchronizedScrollView.h"

#include <QScrollBar>
#include <QtTest>

namespace {

// What a coordinator reported, in order: "binding" or "onScroll", with the point.
struct Reports {
    QList<std::pair<QString, QPointF>> seen;

    SynchronizedScrollCoordinator::Binding binding()
    {
        // The callable keeps a pointer to this object, so a Reports has to be declared before the
        // coordinator or view that calls it.
        return [this](QPointF p) { seen.append({QStringLiteral("binding"), p}); };
    }
    SynchronizedScrollCoordinator::OnScroll onScroll()
    {
        return [this](QPointF p) { seen.append({QStringLiteral("onScroll"), p}); };
    }
};

// A scroll area that can scroll 500 pixels each way, at (x, y).
std::unique_ptr<QScrollArea> scrolledArea(int x, int y)
{
    auto area = std::make_unique<QScrollArea>();
    // setValue clamps to the current range, so the range is set before the position.
    for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        bar->setRange(0, 500);
    area->horizontalScrollBar()->setValue(x);
    area->verticalScrollBar()->setValue(y);
    return area;
}

} // namespace

class SynchronizedScrollViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAScrollAreaNothingIsReported()
    {
        Reports reports;
        SynchronizedScrollCoordinator coordinator(reports.binding());
        coordinator.setOnScroll(reports.onScroll());
        coordinator.scrollViewDidScroll();
        QVERIFY(reports.seen.isEmpty());
    }

    void reportsThePositionToTheBindingThenOnceToTheCallback()
    {
        Reports reports;
        const auto area = scrolledArea(0, 120);
        SynchronizedScrollCoordinator coordinator(reports.binding());
        coordinator.setScrollView(area.get());
        coordinator.setOnScroll(reports.onScroll());
        coordinator.scrollViewDidScroll();
        // Comparing the whole list also fails on a second report or on the wrong order.
        const QList<std::pair<QString, QPointF>> expected{{QStringLiteral("binding"), QPointF(0, 120)},
                                                          {QStringLiteral("onScroll"), QPointF(0, 120)}};
        QCOMPARE(reports.seen, expected);
    }

    void withoutACallbackOnlyTheBindingIsWritten()
    {
        Reports reports;
        const auto area = scrolledArea(30, 0);
        SynchronizedScrollCoordinator coordinator(reports.binding());
        coordinator.setScrollView(area.get());
        coordinator.scrollViewDidScroll();
        const QList<std::pair<QString, QPointF>> expected{{QStringLiteral("binding"), QPointF(30, 0)}};
        QCOMPARE(reports.seen, expected);
    }

    void outlivesItsScrollAreaAndThenReportsNothing()
    {
        Reports reports;
        auto area = scrolledArea(0, 120);
        SynchronizedScrollCoordinator coordinator(reports.binding());
        coordinator.setScrollView(area.get());
        coordinator.setOnScroll(reports.onScroll());
        // It only reports: a scroll of its area reaches it through whoever connects it.
        area->verticalScrollBar()->setValue(200);
        QVERIFY(reports.seen.isEmpty());
        // The coordinator must notice that the area is gone: its pointer reads null afterwards,
        // and a further call finds no position to report.
        area.reset();
        QCOMPARE(coordinator.scrollView(), nullptr);
        coordinator.scrollViewDidScroll();
        QVERIFY(reports.seen.isEmpty());
    }

    void theViewReportsEachScrollAlongItsAxis()
    {
        Reports reports;
        auto *content = new QWidget;
        content->setMinimumSize(1000, 1000);
        SynchronizedScrollView view(content, Qt::Vertical, reports.binding(), reports.onScroll());
        QCOMPARE(&view.coordinator(), view.findChild<SynchronizedScrollCoordinator *>());
        QCOMPARE(view.coordinator().scrollView(), &view);
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The maximum is known only after layout. Below 120 the setValue further down would be
        // clamped, and the expected point would be wrong.
        QVERIFY(view.verticalScrollBar()->maximum() >= 120);
        // Showing the view may already have reported a position; only the scroll below counts.
        reports.seen.clear();

        view.verticalScrollBar()->setValue(120);
        const QList<std::pair<QString, QPointF>> expected{{QStringLiteral("binding"), QPointF(0, 120)},
                                                          {QStringLiteral("onScroll"), QPointF(0, 120)}};
        QCOMPARE(reports.seen, expected);
        // Scrolling down by 120 moves the content up, hence the negative y.
        QCOMPARE(content->pos().y(), -120);
    }
};

ZW_QTEST_MAIN(SynchronizedScrollViewTest)
#include "tst_SynchronizedScrollView.moc"
