// The clone dialog while something runs: a device-flow sign-in waiting for its code to be
// entered, shown in the dialog's authentication section.
#include "support/QtTestMain.h"
#include "Git/GitRunner.h"
#include "ViewModels/GitHub/CloneDialogViewModel.h"
#include "Views/GitHub/CloneDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"
#include "support/WaitUntil.h"

#include <GitHub/GitHubService.h>
#include <Security/SecretStore.h>

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

// Takes one device-flow sign-in from start to finish against a local fake server and a hand-moved
// clock, and watches which parts of the clone dialog are visible. The sign-in is started on the
// service, not from the dialog, which can learn of it only through the model that points to the
// same service. Replies are queued before the sign-in starts, and time moves only when the test
// advances it.
class CloneDialogProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRunningSignInShowsItsCodeUntilItEnds()
    {
        FakeHttpServer server;
        InMemorySecretStore secrets;
        FakeClock clock;
        // Both roots lead to the fake server, so sign-in and API requests alike take their replies
        // from its queue.
        GitHubService gitHub({.secrets = secrets,
                              .clock = clock,
                              .webRoot = server.url(),
                              .apiRoot = server.url() + QStringLiteral("/api/v3"),
                              .clientID = QStringLiteral("Iv1testclient0000001"),
                              .personalAccessTokenSetting = [] { return QVariant(); },
                              .logProblem = [](const QString &) {},
                              .timeoutMs = 5000});
        QVERIFY(waitUntil([&] { return gitHub.credentialsLoaded(); }));
        CloneDialogViewModel model(
            {.defaultFolder = QDir::tempPath(), .gitHub = &gitHub, .gitRunner = std::make_shared<GitRunner>()});
        ScriptedPrompter prompter;
        CloneDialog dialog(model, prompter);
        dialog.show();
        // Ticking the private box alone must not reveal the code area; the check below finds it
        // still hidden.
        dialog.findChild<QCheckBox *>(QStringLiteral("clonePrivate"))->setChecked(true);
        auto *flow = dialog.findChild<QWidget *>(QStringLiteral("cloneDeviceFlow"));
        auto *code = dialog.findChild<QLabel *>(QStringLiteral("cloneDeviceCode"));
        QVERIFY(flow && code);
        QVERIFY(!flow->isVisible());

        // A code that looks like markup stays text.
        server.enqueue(FakeHttpServer::json(
            200, "{\"device_code\":\"dc_1\",\"user_code\":\"<b>WDJB</b>\",\"verification_uri\":\"https://github.com/login/device\",\"interval\":5}"));
        // Replies are queued in the order the sign-in asks for them: the device code, then the
        // token, then the account's login.
        server.enqueue(FakeHttpServer::json(200, "{\"access_token\":\"gho_token_1\"}"));
        server.enqueue(FakeHttpServer::json(200, "{\"login\":\"octo\"}"));
        bool done = false;
        // The result is ignored, so done says that the sign-in ended, not that it succeeded.
        gitHub.authenticateWithDeviceFlow(nullptr, [&](const GitHubResult<Done> &) { done = true; });
        QVERIFY(waitUntil([&] { return code->isVisible(); }));
        QVERIFY(flow->isVisible());
        QCOMPARE(code->text(), QStringLiteral("<b>WDJB</b>"));
        // Checked apart from the text, because text() returns the tags even when a label renders
        // them as markup.
        QCOMPARE(code->textFormat(), Qt::PlainText);
        const QList<QLabel *> labels = flow->findChildren<QLabel *>();
        const auto shows = [&](const QString &text) {
            return std::any_of(labels.begin(), labels.end(),
                               [&](QLabel *l) { return l->isVisible() && l->text() == text; });
        };
        QVERIFY(shows(QStringLiteral("Waiting for authorization...")));
        QVERIFY(shows(QStringLiteral("Enter this code on GitHub:")));

        // Signed in: the code goes and the account shows instead.
        QVERIFY(waitUntil([&] { return clock.pendingCount() == 1; }));
        // The reply's interval is 5 seconds, so 5000 ms makes the waiting poll due. It had to be
        // pending first: a poll scheduled after the jump would still lie 5 seconds ahead.
        clock.advance(5000);
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!flow->isVisible());
    }
};

ZW_QTEST_MAIN(CloneDialogProgressTest)
#include "tst_CloneDialogProgress.moc"
