/*
 * Checks the logo widgets by painting them off screen and by measuring the geometry and colours
 * they compute, so no reference picture is needed. The drawing test sends three widgets through
 * one coverage helper and accepts a range of painted area. The others compare letter frames,
 * letter outlines and palette entries with expected numbers. The tests share no state, so their
 * order does not matter.
 */
#include "support/QtTestMain.h"
#include "Views/MainWindow/CodeModeLogoView.h"
#include "Views/MainWindow/MulticoloredGearIcon.h"
#include "Views/Common/ZeltoLogoView.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Fraction of pixels that something was drawn on.
double coverage(QWidget &widget)
{
    // The widget is not shown, so it gets its size here from its own hint, and the image then
    // takes the same size.
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, which could fill the image and make an
    // empty logo count as painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return double(painted) / (image.width() * image.height());
}

} // namespace

class LogoViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachLogoDraws()
    {
        ZeltoLogoView zelto(24);
        CodeModeLogoView code(24);
        MulticoloredGearIcon gear(24);
        for (QWidget *w : {static_cast<QWidget *>(&zelto), static_cast<QWidget *>(&code), static_cast<QWidget *>(&gear)}) {
            const double c = coverage(*w);
            // The lower bound fails a logo that draws next to nothing, the upper one a plain
            // filled rectangle.
            QVERIFY2(c > 0.1 && c < 0.95, qPrintable(QStringLiteral("%1: %2").arg(w->metaObject()->className()).arg(c)));
        }
    }

    void zeltoLetterFramesFollowTheHeight()
    {
        ZeltoLogoView logo(24);
        const QList<QRectF> frames = logo.letterFrames();
        // At height 24 the widths are 0.8, 0.7, 0.7, 0.7 and 0.3 of the height; the gap checked
        // below is 0.05 of it, 1.2.
        const QList<qreal> widths{19.2, 16.8, 16.8, 16.8, 7.2};
        QCOMPARE(frames.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(qFuzzyCompare(frames[i].width(), widths[i]));
            QVERIFY(qFuzzyCompare(frames[i].height(), 24.0));
            if (i > 0)
                QVERIFY(qFuzzyCompare(frames[i].left() - frames[i - 1].right(), 1.2));
        }
    }

    void letterOutlinesScaleWithTheirFrame()
    {
        for (QChar letter : QStringLiteral("zelto")) {
            const QRectF small = ZeltoLogoView::letterPath(letter, QRectF(0, 0, 7, 10)).boundingRect();
            const QRectF large = ZeltoLogoView::letterPath(letter, QRectF(0, 0, 70, 100)).boundingRect();
            QVERIFY2(!small.isEmpty(), qPrintable(QString(letter)));
            // Both frames start at the origin and differ by a factor of ten, so the outline's
            // edges must too; the tolerance absorbs rounding.
            QVERIFY(qAbs(large.left() - small.left() * 10) < 0.01);
            QVERIFY(qAbs(large.width() - small.width() * 10) < 0.01);
            QVERIFY(qAbs(large.height() - small.height() * 10) < 0.01);
            QVERIFY(QRectF(0, 0, 7, 10).adjusted(-0.01, -0.01, 0.01, 0.01).contains(small));
        }
    }

    void gearColourWrapsAroundThePalette()
    {
        QCOMPARE(MulticoloredGearIcon::gearColor(8), MulticoloredGearIcon::gearColor(0));
        // The palette repeats after eight entries, so 13 gives entry 5.
        QCOMPARE(MulticoloredGearIcon::gearColor(13), QColor(QStringLiteral("#F368E0")));
        QCOMPARE(MulticoloredGearIcon::gearColor(0), QColor(QStringLiteral("#FF6B6B")));
        QCOMPARE(MulticoloredGearIcon::gearColor(7), QColor(QStringLiteral("#0ABDE3")));
    }
};

ZW_QTEST_MAIN(LogoViewsTest)
#include "tst_LogoViews.moc"
