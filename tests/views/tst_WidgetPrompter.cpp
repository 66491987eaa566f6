/*
 * Drives a real WidgetPrompter through its modal dialogs and checks both what they show and what
 * they return. Each prompt call holds up the test until its dialog closes, so a zero-delay timer
 * is queued first; it fires inside the dialog's own event loop, copies what is on screen into
 * locals and then closes the dialog. The comparisons run after the prompt has returned, on those
 * copies, because the dialog's widgets may be gone by then.
 */
#include "support/QtTestMain.h"
#include "Views/Common/WidgetPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

/// The application's prompter as the user meets it: the dialogs it runs, read while they are open.
class tst_WidgetPrompter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the test by the _data suffix and runs the test once per row. Column
    // names and types must match the QFETCH lines there.
    void theNameFieldShowsTheExampleUntilSomethingIsTyped_data()
    {
        QTest::addColumn<bool>("withChoice");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("initialText");
        QTest::newRow("text prompt") << false << "branch-name" << "";
        QTest::newRow("text prompt with a start text") << false << "folder-name" << "assets";
        QTest::newRow("text and type prompt") << true << "filename.ext" << "";
    }

    void theNameFieldShowsTheExampleUntilSomethingIsTyped()
    {
        QFETCH(bool, withChoice);
        QFETCH(QString, placeholder);
        QFETCH(QString, initialText);
        QString shownPlaceholder;
        QString shownText;
        // Stays 0 if the timer finds no line edit, so the count check below fails instead of
        // passing unnoticed.
        int fields = 0;
        // Read from the dialog while it runs, then typed into and confirmed as the user would.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
            fields = int(edits.size());
            // Rejecting ends the modal loop; without it the prompt would never return and the test
            // would hang.
            if (edits.isEmpty()) {
                dialog->reject();
                return;
            }
            shownPlaceholder = edits.first()->placeholderText();
            shownText = edits.first()->text();
            // setText replaces the whole content, so the row starting with "assets" also ends as
            // "typed", not "assetstyped".
            edits.first()->setText(QStringLiteral("typed"));
            dialog->accept();
        });
        WidgetPrompter prompter;
        std::optional<QString> answer;
        // The choice variant is given no start text, so its row must keep initialText empty for
        // the shownText comparison to hold.
        if (withChoice) {
            const auto chosen = prompter.textInputWithChoice(QStringLiteral("Create New File"),
                                                             QStringLiteral("Enter a name for the new file:"),
                                                             {QStringLiteral("Empty File")}, 0, QStringLiteral("Create"),
                                                             placeholder);
            // A cancelled prompt leaves answer empty, which then fails the last comparison.
            if (chosen)
                answer = chosen->first;
        } else {
            answer = prompter.textInput(QStringLiteral("Create"), QStringLiteral("Enter a name:"), initialText,
                                        QStringLiteral("Create"), placeholder);
        }
        QCOMPARE(fields, 1);
        QCOMPARE(shownPlaceholder, placeholder);
        QCOMPARE(shownText, initialText);
        // The example is never the answer: what was typed is.
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("typed")));
    }

    // A message too long for a message box (an import's list of changes) is shown whole in a
    // scrolling text, as plain text, with the buttons still on screen; Escape is Cancel.
    void aLongMessageIsShownWholeInAScrollingText()
    {
        // Sixty lines, from aa0 to aa59. The bold tags would vanish from the text read back if the
        // message were rendered as markup.
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("<b>aa%1</b>: \"junk\"").arg(i);
        const QString message = lines.join(QLatin1Char('\n'));
        // First pass clicks Import and expects index 0; the second presses Escape and expects 1,
        // the position of Cancel in the button list.
        for (const bool escape : {false, true}) {
            QString shown;
            bool plain = false;
            int buttons = 0;
            QTimer::singleShot(0, this, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("alertMessage"));
                QVERIFY(text);
                shown = text->toPlainText();
                plain = text->isReadOnly();
                const QList<QPushButton *> pushes = dialog->findChildren<QPushButton *>();
                buttons = int(pushes.size());
                if (escape) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                    return;
                }
                for (QPushButton *button : pushes)
                    if (button->text() == QStringLiteral("Import"))
                        button->click();
            });
            WidgetPrompter prompter;
            const int answer = prompter.alert(QStringLiteral("Import These Settings?"), message,
                                              {QStringLiteral("Import"), QStringLiteral("Cancel")},
                                              Prompter::Style::Warning);
            QCOMPARE(shown, message);
            QVERIFY(plain);
            QCOMPARE(buttons, 2);
            QCOMPARE(answer, escape ? 1 : 0);
        }
    }
};

// The .moc include has to follow because the Q_OBJECT class is defined in a .cpp.
ZW_QTEST_MAIN(tst_WidgetPrompter)
#include "tst_WidgetPrompter.moc"
