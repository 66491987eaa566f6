// The AI summary bar above a diff: what it shows of a reply, and its Cancel.
#include "support/QtTestMain.h"
#include <Views/Diff/DiffSummaryBar.h>
#include <Views/FixedRichText.h>
#include "Services/AnthropicClient.h"
#include "ViewModels/Diff/DiffSummaryModel.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <functional>

class tst_DiffSummaryBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The AI summary is Markdown: the bar shows it formatted, never its marks, and the reply's
    // own markup as the characters it is made of.
    void theAISummaryShowsFormattedText()
    {
        std::function<void(AnthropicResult<QString>)> reply;
        DiffSummaryModel model({[&](const QString &, QObject *, AnthropicClient::Callback<QString> done) { reply = done; },
                                [](const QString &, QObject *, AnthropicClient::Callback<QStringList> done) {
                                    done(AnthropicResult<QStringList>(QStringList{}));
                                }});
        DiffSummaryBar bar(&model);
        bar.show();
        model.setDiffContent(QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"));
        model.generate();
        QVERIFY(reply);
        reply(AnthropicResult<QString>(QStringLiteral("## Summary\nThe **rename** of `old` <i>here</i>.")));
        QLabel *label = bar.summaryLabel();
        QVERIFY(label->isVisible());
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY(label->property(FixedRichText::property).toBool());
        QTextDocument shown;
        shown.setHtml(label->text());
        const QString text = shown.toPlainText();
        QVERIFY2(text.startsWith("Summary\nThe rename of old <i>here</i>."), qPrintable(text));
        QVERIFY2(!text.contains("**") && !text.contains("##") && !text.contains('`'), qPrintable(text));
    }

    // A summary that does not come: Cancel on the bar stops waiting for it, the bar is idle again
    // (no progress, no Cancel, Generate offered) and says so, and what the request answers
    // later changes nothing and asks for nothing more.
    void cancelStopsTheRequestAndTheBarIsIdleAgain()
    {
        std::function<void(AnthropicResult<QString>)> reply;
        int riskRequests = 0;
        DiffSummaryModel model({[&](const QString &, QObject *, AnthropicClient::Callback<QString> done) { reply = done; },
                                [&](const QString &, QObject *, AnthropicClient::Callback<QStringList>) {
                                    ++riskRequests;
                                }});
        DiffSummaryBar bar(&model);
        bar.show();
        model.setDiffContent(QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"));
        bar.findChild<QToolButton *>()->click(); // the group open, where the progress shows
        auto *cancel = bar.findChild<QPushButton *>("cancelSummary");
        QVERIFY(cancel);
        QVERIFY(!cancel->isVisible());
        const auto progressShown = [&bar] {
            for (QLabel *label : bar.findChildren<QLabel *>())
                if (label->text().startsWith("Analyzing") && label->isVisible())
                    return true;
            return false;
        };

        QTest::mouseClick(bar.generateButton(), Qt::LeftButton);
        QVERIFY(reply);
        QVERIFY(cancel->isVisible());
        QVERIFY(!bar.generateButton()->isEnabled());
        QVERIFY(progressShown());

        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!model.isLoading());
        QVERIFY(!cancel->isVisible());
        QVERIFY(!progressShown());
        QVERIFY(bar.generateButton()->isEnabled());
        QVERIFY(bar.summaryLabel()->isVisible());
        QVERIFY2(bar.summaryLabel()->text().contains("Summary cancelled."), qPrintable(bar.summaryLabel()->text()));

        reply(AnthropicResult<QString>(QStringLiteral("A summary after all")));
        QVERIFY2(bar.summaryLabel()->text().contains("Summary cancelled."), qPrintable(bar.summaryLabel()->text()));
        QVERIFY(!bar.summaryLabel()->text().contains("after all"));
        QCOMPARE(riskRequests, 0);
        QVERIFY(bar.generateButton()->isEnabled());
    }
};

ZW_QTEST_MAIN(tst_DiffSummaryBar)
#include "tst_DiffSummaryBar.moc"
