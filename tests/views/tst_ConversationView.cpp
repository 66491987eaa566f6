// The kit's conversation view bound to a conversation and a scripted host: input, send and
// cancel, the streamed reply, the footer and the error alert.
#include "support/QtTestMain.h"
#include <Views/ConversationView.h>
#include <Views/MessageBubble.h>
#include <Views/ProcessingIndicator.h>
#include <Views/StreamingMessageBubble.h>
#include <ZeltoKit/Conversation.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Drives a real ConversationView through simulated typing and key presses, with a lambda standing
// in for the host. The lambda keeps each completion callback instead of answering, so a test
// decides when a reply ends and can inspect the waiting state in between. Streamed text and
// finished messages go in through the Conversation, and the checks read the child widgets, found
// by object name. Renaming one of those objects makes findChild return null.
class tst_ConversationView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsTheTrimmedInputAndWaits()
    {
        // Declared before the view so that it is destroyed after it; the view follows this
        // object's changes.
        Conversation conversation;
        QStringList sent;
        std::function<void(const std::optional<QString> &)> finish;
        ConversationView view(conversation, [&](const QString &text, auto finished) {
            sent << text;
            finish = finished;
        });
        view.show();
        auto *input = view.findChild<QLineEdit *>(QStringLiteral("input"));
        auto *send = view.findChild<QPushButton *>(QStringLiteral("send"));
        auto *cancel = view.findChild<QPushButton *>(QStringLiteral("cancel"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("inputTokens"))->text(), QStringLiteral("\u2191 0 input"));

        // Input that trims to nothing disables the button, and Return must neither send it nor
        // clear the field.
        input->setText(QStringLiteral(" \n "));
        QVERIFY(!send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(sent.isEmpty());
        QCOMPARE(input->text(), QStringLiteral(" \n "));

        input->setText(QStringLiteral("  hello  "));
        QVERIFY(send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(sent, QStringList{QStringLiteral("hello")});
        QCOMPARE(input->text(), QString());
        QVERIFY(!input->isEnabled());
        QVERIFY(cancel->isVisible());
        QVERIFY(!send->isVisible());
        QVERIFY(view.findChild<ProcessingIndicator *>(QStringLiteral("processing"))->isVisible());
        QVERIFY(!view.findChild<ProcessingIndicator *>(QStringLiteral("processing"))->showsImage());

        conversation.setStreaming(true);
        // The unclosed tag has to come back unchanged, so the bubble's text is compared character
        // for character.
        conversation.appendStreamingText(QStringLiteral("Hi <b>"));
        auto *streaming = view.findChild<StreamingMessageBubble *>(QStringLiteral("streaming"));
        QVERIFY(streaming->isVisible());
        QCOMPARE(streaming->text(), QStringLiteral("Hi <b>"));
        QVERIFY(!view.findChild<ProcessingIndicator *>(QStringLiteral("processing"))->isVisible());

        // The finished messages are added before streaming is switched off, and the callback comes
        // last; nullopt means no error.
        conversation.addMessage({QStringLiteral("user"), QStringLiteral("hello")});
        conversation.addMessage({QStringLiteral("system"), QStringLiteral("Hi <b>")});
        conversation.setStreaming(false);
        conversation.setStreamingText(QString());
        finish(std::nullopt);
        QVERIFY(!streaming->isVisible());
        QVERIFY(input->isEnabled());
        const QList<MessageBubble *> bubbles = view.findChildren<MessageBubble *>();
        QStringList captions;
        // The search by base type also finds the streaming bubble, which is skipped to leave just
        // the two added messages. The "system" role is captioned "Claude".
        for (MessageBubble *bubble : bubbles)
            if (bubble != streaming)
                captions << bubble->findChild<QLabel *>(QStringLiteral("caption"))->text();
        QCOMPARE(captions, (QStringList{QStringLiteral("You"), QStringLiteral("Claude")}));
    }

    void escapeCancelsAndAFailureIsShown()
    {
        Conversation conversation;
        QList<std::function<void(const std::optional<QString> &)>> pending;
        ConversationView view(conversation, [&](const QString &, auto finished) { pending << finished; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *input = view.findChild<QLineEdit *>(QStringLiteral("input"));
        input->setText(QStringLiteral("one"));
        QTest::keyClick(input, Qt::Key_Return);
        conversation.setStreaming(true);
        // The key goes to the cancel button because the input is disabled while a reply is
        // awaited.
        QTest::keyClick(view.findChild<QPushButton *>(QStringLiteral("cancel")), Qt::Key_Escape);
        QVERIFY(input->isEnabled());
        QVERIFY(!conversation.isStreaming());

        input->setText(QStringLiteral("two"));
        QTest::keyClick(input, Qt::Key_Return);
        // Two callbacks are held by now: the first belongs to the cancelled "one" and is never
        // called, the last to "two". Passing text instead of nullopt reports a failure.
        pending.last()(QStringLiteral("API error (overloaded_error): Overloaded"));
        QVERIFY(view.errorAlert());
        QCOMPARE(view.errorAlert()->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(view.errorAlert()->text(), QStringLiteral("API error (overloaded_error): Overloaded"));
        view.errorAlert()->accept();
        // Polls, since the alert may only go away once the event loop has run.
        QTRY_VERIFY(!view.errorAlert());
        QVERIFY(input->isEnabled());
    }
};

ZW_QTEST_MAIN(tst_ConversationView)
#include "tst_ConversationView.moc"
