#include "Views/Common/WidgetPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

/// The application's prompter as the user meets it: the dialogs it runs, read while they are open.
class tst_WidgetPrompter : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        int fields = 0;
        // Read from the dialog while it runs, then typed into and confirmed as the user would.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
            fields = int(edits.size());
            if (edits.isEmpty()) {
                dialog->reject();
                return;
            }
            shownPlaceholder = edits.first()->placeholderText();
            shownText = edits.first()->text();
            edits.first()->setText(QStringLiteral("typed"));
            dialog->accept();
        });
        WidgetPrompter prompter;
        std::optional<QString> answer;
        if (withChoice) {
            const auto chosen = prompter.textInputWithChoice(QStringLiteral("Create New File"),
                                                             QStringLiteral("Enter a name for the new file:"),
                                                             {QStringLiteral("Empty File")}, 0, QStringLiteral("Create"),
                                                             placeholder);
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
};

QTEST_MAIN(tst_WidgetPrompter)
#include "tst_WidgetPrompter.moc"
