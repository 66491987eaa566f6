/*
 * Drives the GitHub settings tab by keys and clicks on its named child widgets and checks what
 * follows in the widgets, the scratch preferences, the window state and an in-memory secret store.
 * Before each test the services are built anew; a test passes them to a model through
 * dependencies() and the model to the tab. Work on stored secrets can finish on a background
 * worker, so those results are polled for, and the worker is drained before anything it uses is
 * destroyed.
 */
#include "Git/GitRunner.h"
#include "support/QtTestMain.h"
#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "ViewModels/Settings/GitHubSettingsModel.h"
#include "Views/Settings/GitHubSettingsTab.h"
#include "WindowManagement/WindowState.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/AnnouncementLog.h"

#include <GitHub/GitHubService.h>
#include <Security/SecretStore.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <Platform/Background.h>
#include <QUuid>
#include <QtTest>

class GitHubSettingsTabTest : public QObject {
    Q_OBJECT
private:
    // Held by pointer so that init() can rebuild them for each test and cleanup() can decide the
    // order in which they go.
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<UnifiedKeychainManager> m_keychain;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<WindowState> m_window;
    // The one member init() does not renew. Qt Test runs the test functions on a single object, so
    // a time set in one test would still hold in the next.
    FakeClock m_clock;

    // Dereferences the fixture's pointers, so it can be called only between init() and cleanup().
    // A null gitHub is allowed and makes the tab say that sign-in is not available.
    GitHubSettingsModel::Dependencies dependencies(GitHubService *gitHub)
    {
        return {.prefs = m_scratch->prefs(),
                .logger = *m_logger,
                .keychain = *m_keychain,
                .prompter = *m_prompter,
                .window = *m_window,
                .gitHub = gitHub,
                .gitRunner = std::make_shared<GitRunner>()};
    }

    // Looks a child up by object name and by type, so a name that belongs to a widget of another
    // class gives null too. Callers use the result at once; the warning tells which name was
    // missing before that happens.
    template <typename T>
    static T *control(QWidget &tab, const char *name)
    {
        T *widget = tab.findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }

private Q_SLOTS:
    void init()
    {
        // The scratch folder comes first because the log path and the preferences are taken from
        // it, and the secret store comes before the keychain made over it.
        m_scratch = std::make_unique<ScratchFolder>();
        m_logger = std::make_unique<Logger>(m_scratch->filePath("Logs"), false);
        m_secrets = std::make_unique<InMemorySecretStore>();
        m_keychain = std::make_unique<UnifiedKeychainManager>(UnifiedKeychainManager::application(*m_secrets));
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_window = std::make_unique<WindowState>(QUuid::createUuid(), m_scratch->prefs());
    }
    void cleanup()
    {
        // Key-store work still on a worker uses this test's keyring.
        Background::finish();
        // The reverse of the order in init(), so each object goes before the ones it was built
        // from.
        m_window.reset();
        m_prompter.reset();
        m_keychain.reset();
        m_secrets.reset();
        m_logger.reset();
        m_scratch.reset();
    }

    void fieldsWriteAtOnceAndApplyWaitsForBoth()
    {
        GitHubSettingsModel model(dependencies(nullptr));
        GitHubSettingsTab tab(model);
        QPushButton *apply = control<QPushButton>(tab, "applyGitConfig");
        QVERIFY(!apply->isEnabled());
        QTest::keyClicks(control<QLineEdit>(tab, "gitUserName"), "Ada");
        // No Return and no change of focus comes before this check, so the field has to write on
        // each edit and not when editing ends.
        QCOMPARE(m_window->gitUserName(), QString("Ada"));
        QVERIFY(!apply->isEnabled());
        QTest::keyClicks(control<QLineEdit>(tab, "gitUserEmail"), "ada@example.com");
        QVERIFY(apply->isEnabled());

        // The keys land behind the text already in the field, so "-x" becomes "main-x" only if the
        // field was filled with the default "main".
        QTest::keyClicks(control<QLineEdit>(tab, "defaultBranch"), "-x");
        QCOMPARE(m_scratch->prefs().value("defaultBranch"), QVariant("main-x"));
        control<QCheckBox>(tab, "ignoreWhitespace")->click();
        QCOMPARE(m_scratch->prefs().value("ignoreWhitespace"), QVariant(true));
        // A change from elsewhere (an import, another window's sheet) is shown.
        m_scratch->prefs().setValue("externalMergeTool", "/usr/bin/meld");
        // Compared without running the event loop, so the field has to take the new value within
        // setValue() itself.
        QCOMPARE(control<QLineEdit>(tab, "externalMergeTool")->text(), QString("/usr/bin/meld"));
        QCOMPARE(control<QLabel>(tab, "signInText")->text(), QString("GitHub sign-in is not available here."));
        // The tab is not shown in this test, so isVisible() would be false for any child.
        // isVisibleTo() asks whether the button would appear if the tab did.
        QVERIFY(!control<QPushButton>(tab, "signIn")->isVisibleTo(&tab));
    }

    void theTokenFieldIsWriteOnlyAndTheMethodSwitchPicksTheBlock()
    {
        // Stored before the model exists, so the tab starts with a token already in place.
        m_secrets->write("com.northmeadow.ZeltoWorks", "gitHubToken", "ghp_storedSecret");
        GitHubSettingsModel model(dependencies(nullptr));
        GitHubSettingsTab tab(model);
        tab.show();
        QWidget *oauth = tab.findChild<QWidget *>("oauthBlock");
        QWidget *token = tab.findChild<QWidget *>("tokenBlock");
        QVERIFY(oauth->isVisible() && !token->isVisible());
        control<QCheckBox>(tab, "usePersonalAccessToken")->click();
        QCOMPARE(m_scratch->prefs().value("usePersonalAccessToken"), QVariant(true));
        QVERIFY(!oauth->isVisible() && token->isVisible());

        // Polled, because the look into the store may still be running on a worker when the tab is
        // ready.
        QTRY_COMPARE(control<QLabel>(tab, "tokenStatus")->text(), QString("A personal access token is stored."));
        QLineEdit *field = control<QLineEdit>(tab, "gitHubToken");
        // A stored token is reported only by the status line; its value is not put into the field.
        QCOMPARE(field->text(), QString());
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(control<QPushButton>(tab, "removeToken")->isEnabled());

        // The save is said once the store took it, once.
        {
            // Created before the keys are sent so that nothing said is missed, and scoped so that
            // it is gone before the second log below starts.
            AnnouncementLog saved;
            QTest::keyClicks(field, "ghp_new");
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(field->text(), QString());
            QTRY_COMPARE(control<QLabel>(tab, "tokenStatus")->text(), QString("Token saved."));
            // A second announcement could still be queued when the label changes. Running the
            // pending events first is what lets the exact list prove "once".
            QCoreApplication::processEvents();
            QCOMPARE(saved.said(), QStringList{QStringLiteral("Token saved.")});
        }
        QCOMPARE(m_secrets->read("com.northmeadow.ZeltoWorks", "gitHubToken").value, QByteArray("ghp_new"));

        // A blank token is refused: it stays in the field, the status says why, on the bus too,
        // and the stored token is kept.
        AnnouncementLog announced;
        QTest::keyClicks(field, "   ");
        QTest::keyClick(field, Qt::Key_Return);
        const QString said("Not saved: this is no usable token (it is blank). The stored token is kept.");
        // Not polled: the refusal is complete when the key press returns, without waiting for the
        // store.
        QCOMPARE(field->text(), QString("   "));
        QCOMPARE(control<QLabel>(tab, "tokenStatus")->text(), said);
        QCOMPARE(announced.said(), QStringList{said});
        QCOMPARE(m_secrets->read("com.northmeadow.ZeltoWorks", "gitHubToken").value, QByteArray("ghp_new"));

        // Remove Token asks first; Cancel keeps the token and the keyboard on the button.
        QPushButton *remove = control<QPushButton>(tab, "removeToken");
        // The answer is set before the click because the question is asked and answered inside it.
        // Answer 0 is the first button, which the check below shows to be Cancel.
        m_prompter->answerAlert(0);
        remove->setFocus();
        remove->click();
        QCOMPARE(m_prompter->lastQuestion().buttons.first(), QString("Cancel"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(remove));
        QCOMPARE(m_secrets->read("com.northmeadow.ZeltoWorks", "gitHubToken").value, QByteArray("ghp_new"));
        m_prompter->answerAlert(QString("Remove Token"));
        remove->click();
        QTRY_COMPARE(control<QLabel>(tab, "tokenStatus")->text(), QString("Token removed."));
        // The entry itself has to be gone; an empty value left under the same name would not pass.
        QVERIFY(m_secrets->read("com.northmeadow.ZeltoWorks", "gitHubToken").notFound());
    }

    void theAccountRowFollowsTheAccountService()
    {
        m_secrets->write("com.zeltoworks.shared", "github_oauth_token", "gho_test_token");
        m_secrets->write("com.zeltoworks.shared", "github_oauth_username", "octo");
        // The web and API roots point at this machine, so no request goes to the real GitHub. The
        // token setting returns an invalid QVariant, as for a preference that was not set.
        GitHubService gitHub({.secrets = *m_secrets,
                              .clock = m_clock,
                              .webRoot = QStringLiteral("http://127.0.0.1:9"),
                              .apiRoot = QStringLiteral("http://127.0.0.1:9/api/v3"),
                              .clientID = QStringLiteral("Iv1testclient0000001"),
                              .personalAccessTokenSetting = [] { return QVariant(); },
                              .logProblem = [](const QString &) {}});
        // Waiting here lets the checks below compare at once, since the model and the tab meet a
        // service that already knows the account.
        QTRY_VERIFY(gitHub.credentialsLoaded());
        // The model gets a bare pointer to gitHub. Locals are destroyed in reverse order, so the
        // service, declared first, outlives the model and the tab.
        GitHubSettingsModel model(dependencies(&gitHub));
        GitHubSettingsTab tab(model);
        QSignalSpy asked(&tab, &GitHubSettingsTab::signInRequested);
        QVERIFY(control<QWidget>(tab, "signedInRow")->isVisibleTo(&tab));
        QCOMPARE(control<QLabel>(tab, "accountText")->text(), QString("Authenticated as @octo"));

        // The row has to change within the click, before the removal of the stored entries is
        // known to be finished.
        control<QPushButton>(tab, "signOut")->click();
        QVERIFY(!control<QWidget>(tab, "signedInRow")->isVisibleTo(&tab));
        QPushButton *signIn = control<QPushButton>(tab, "signIn");
        QVERIFY(signIn->isVisibleTo(&tab));
        signIn->click();
        QCOMPARE(asked.count(), 1);
        // The sign-out removes the stored sign-in on a worker, which uses this test's keyring.
        Background::finish();
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after the
// class, as below.
ZW_QTEST_MAIN(GitHubSettingsTabTest)
#include "tst_GitHubSettingsTab.moc"
