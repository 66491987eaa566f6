// The diff views: loading through the view model, the display modes, the enhanced view's
// navigation and connectors following scrolling, and the scroll coordinator.
#include <support/ScratchFolder.h>
#include <Models/Repository.h>
#include <Services/Preferences.h>
#include <ViewModels/DiffViewModel.h>
#include <Views/Diff/DiffLinesView.h>
#include <Views/Diff/DiffView.h>
#include <Views/Diff/MinimalSideBySideView.h>
#include <Views/Diff/OptimizedSideBySideView.h>
#include <Views/Diff/SynchronizedScrollCoordinator.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// A file of `lines` lines and a diff that changes every tenth one.
struct BigChange {
    QString text;
    QString diff;
    explicit BigChange(int lines)
    {
        diff = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,%1 +1,%1 @@\n").arg(lines);
        for (int i = 1; i <= lines; ++i) {
            const QString line = QStringLiteral("line %1").arg(i);
            if (i % 10 == 0) {
                diff += QStringLiteral("-old ") + line + QLatin1Char('\n');
                diff += QStringLiteral("+") + line + QLatin1Char('\n');
            } else {
                diff += QStringLiteral(" ") + line + QLatin1Char('\n');
            }
            text += line + QLatin1Char('\n');
        }
    }
};

} // namespace

class tst_DiffViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    void cleanup() { m_scratch.reset(); }

    void aLargeDiffOpensInEveryMode()
    {
        const BigChange change(20000);
        const QString path = write("big.txt", change.text.toUtf8());
        const QString diff = change.diff;
        DiffView view(path, [diff](const QString &) { return diff; });
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.resize(900, 600);
        view.show();
        QVERIFY(updated.wait(10000));
        QCOMPARE(view.viewModel()->addedCount(), 2000);
        QCOMPARE(view.viewModel()->removedCount(), 2000);
        QVERIFY2(qobject_cast<MinimalSideBySideView *>(view.contentWidget()), "side by side, minimal by default");

        m_scratch->prefs().setValue("useEnhancedSideBySide", true);
        auto *enhanced = qobject_cast<OptimizedSideBySideView *>(view.contentWidget());
        QVERIFY(enhanced);
        QCOMPARE(enhanced->rightColumn()->document()->blockCount(), 20001);

        for (auto *button : view.findChildren<QPushButton *>())
            if (button->text() == "Unified")
                button->click();
        auto *unified = qobject_cast<DiffLinesView *>(view.contentWidget());
        QVERIFY(unified);
        QCOMPARE(unified->lines().size(), 20000 + 2000 + 1);
        QVERIFY(unified->lines().first().changeType == DiffLine::ChangeType::contextSeparator);
    }

    void gitsErrorIsShownAndAFileWithoutChangesSaysSo()
    {
        const QString path = write("a.txt", "x\n");
        DiffView failing(path, [](const QString &) -> QString { throw RepositoryError::gitError("fatal: broken"); });
        QSignalSpy failed(&failing, &DiffView::displayUpdated);
        failing.show();
        QVERIFY(failed.wait(10000));
        QVERIFY(labelTexts(failing).join('|').contains("fatal: broken"));

        DiffView clean(path, [](const QString &) { return QString(); });
        QSignalSpy loaded(&clean, &DiffView::displayUpdated);
        clean.show();
        QVERIFY(loaded.wait(10000));
        const QString texts = labelTexts(clean).join('|');
        QVERIFY(texts.contains("No Changes"));
        QVERIFY(texts.contains("This file has no uncommitted changes."));
        QVERIFY(!clean.contentWidget());
    }

    void navigationStepsThroughChangesAndStopsAtTheEnds()
    {
        // Removed old rows 4, 5, 9 and one added new row 5, plus separators in front.
        ProcessedDiff diff;
        for (int i = 0; i < 12; ++i) {
            diff.oldLines << DiffLine{i, QStringLiteral("o%1").arg(i),
                                      (i == 4 || i == 5 || i == 9) ? DiffLine::ChangeType::removed
                                                                   : DiffLine::ChangeType::unchanged};
            diff.newLines << DiffLine{i, QStringLiteral("n%1").arg(i),
                                      i == 5 ? DiffLine::ChangeType::added : DiffLine::ChangeType::unchanged};
        }
        OptimizedSideBySideView view(diff, "f.txt");
        view.resize(800, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.model()->currentChangeIndex(), 0);
        QCOMPARE(view.leftColumn()->highlightedRow(), 4);
        view.leftColumn()->setFocus();
        QTest::keyClick(view.leftColumn(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(view.model()->currentChangeIndex(), 0);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view.leftColumn(), Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(view.model()->currentChangeIndex(), 3);
        QCOMPARE(view.rightColumn()->highlightedRow(), 5);
        QCOMPARE(view.leftColumn()->highlightedRow(), -1);
        QCOMPARE(view.visibleCurves().size(), 1);
    }

    void connectorsFollowEachColumnsScrolling()
    {
        ProcessedDiff diff;
        for (int i = 0; i < 400; ++i) {
            diff.oldLines << DiffLine{i + 1, QStringLiteral("old %1").arg(i),
                                      i % 20 == 3 ? DiffLine::ChangeType::removed : DiffLine::ChangeType::unchanged};
            diff.newLines << DiffLine{i + 1, QStringLiteral("new %1").arg(i),
                                      i % 20 == 3 ? DiffLine::ChangeType::added : DiffLine::ChangeType::unchanged};
        }
        OptimizedSideBySideView view(diff, "f.txt");
        view.resize(800, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.leftColumn()->verticalScrollBar()->setValue(0);
        view.rightColumn()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        const auto before = view.visibleCurves();
        QVERIFY(!before.isEmpty());
        const auto first = before.first();
        QCOMPARE(first.start.y(), first.end.y());

        view.rightColumn()->verticalScrollBar()->setValue(2);
        QCoreApplication::processEvents();
        const auto after = view.visibleCurves();
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.first().start.y(), first.start.y()); // the left column did not move
        QVERIFY(after.first().end.y() < first.end.y());     // the right end moved up with its column
        QVERIFY(after.first().end.x() > after.first().start.x());

        // Scrolled far apart, a pair with one end on screen still crosses the gap, heading off
        // the edge where its other end lies; pairs with no end on screen are left out.
        view.leftColumn()->verticalScrollBar()->setValue(0);
        view.rightColumn()->verticalScrollBar()->setValue(200);
        QCoreApplication::processEvents();
        const auto apart = view.visibleCurves();
        QVERIFY(!apart.isEmpty());
        for (const auto &curve : apart)
            QVERIFY((curve.start.y() >= 0 && curve.start.y() <= view.height()) || (curve.end.y() >= 0 && curve.end.y() <= view.height()));
        QVERIFY(apart.first().end.y() < 0);   // its right end is far above the right column's top
        const auto rows = view.leftColumn()->visibleRowRange();
        QCOMPARE(rows.first, 0);
        QVERIFY(rows.second > 0 && rows.second < 100);
        const double line = view.leftColumn()->fontMetrics().lineSpacing();
        QCOMPARE(view.leftColumn()->rowRectOrEstimate(rows.second + 10, rows)->top(),
                 view.leftColumn()->rowRect(rows.second)->top() + 10 * line);
        QCOMPARE(view.leftColumn()->rowRectOrEstimate(2, rows), view.leftColumn()->rowRect(2));

        // Switching the connectors off narrows the gap and removes the curves' overlay.
        view.model()->setShowConnectorLines(false);
        QCoreApplication::processEvents();
        QCOMPARE(view.model()->gapWidth(), 1);
    }

    void coordinatorReportsOnlyWhileItHasAScrollView()
    {
        QList<QPointF> bound, called;
        SynchronizedScrollCoordinator coordinator([&bound](QPointF p) { bound << p; });
        coordinator.scrollViewDidScroll();
        QVERIFY(bound.isEmpty());

        auto *area = new QPlainTextEdit;
        area->setPlainText(QString("x\n").repeated(500));
        area->resize(200, 100);
        area->show();
        coordinator.setScrollView(area);
        area->verticalScrollBar()->setValue(120);
        QCOMPARE(bound, QList<QPointF>({QPointF(0, 120)}));
        coordinator.setOnScroll([&called](QPointF p) { called << p; });
        coordinator.scrollViewDidScroll();
        QCOMPARE(called, QList<QPointF>({QPointF(0, 120)}));
        delete area;
        coordinator.scrollViewDidScroll();
        QCOMPARE(bound.size(), 2);
        QCOMPARE(called.size(), 1);
    }

private:
    QString write(const QString &name, const QByteArray &bytes) { return m_scratch->write(name, bytes); }
    static QStringList labelTexts(QWidget &widget)
    {
        QStringList texts;
        for (auto *label : widget.findChildren<QLabel *>())
            if (label->isVisibleTo(&widget))
                texts << label->text();
        return texts;
    }

    std::unique_ptr<ScratchFolder> m_scratch;
};

QTEST_MAIN(tst_DiffViews)
#include "tst_DiffViews.moc"
