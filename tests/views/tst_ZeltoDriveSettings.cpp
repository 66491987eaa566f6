/*
 * Runs the ZeltoDrive settings through real widgets, found by object name, with an in-memory
 * secret store and a scratch folder behind them. Before each test function init() builds a fresh
 * set of services, deps() passes them to a model, and the test types and clicks in the sheet or
 * tab built on that model. Loading and storing a token can end after the call that started them,
 * so the tests wait on the model or on Background::finish() before they read the results. Answers
 * to questions are queued on the prompter in advance, and cleanup() fails a test that left one
 * unused.
 */
#include "support/QtTestMain.h"
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Views/GitHub/TokenHelpSheet.h"
#include "Views/Common/SegmentedControl.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "Views/Settings/SettingsSheet.h"
#include "Views/Settings/ZeltoDriveSettingsTab.h"
#include "Views/ZeltoDrive/ZeltoDriveSettingsSheet.h"
#include "WindowManagement/AppState.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/AnnouncementLog.h"
#include "support/TabStops.h"
#include "support/WaitUntil.h"

#include <Platform/Background.h>
#include <Security/SecretStore.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

class ZeltoDriveSettingsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScratchFolder> m_scratch;
    // Held here as well as behind the keychain, so a test can plant a token before a model loads
    // it and can read what was stored without going through the code under test.
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<UnifiedKeychainManager> m_keychain;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ScriptedPrompter> m_prompter;

    // The home folder is placed under the scratch folder, so the default location comes out as
    // <scratch>/home/ZeltoDrive and a Save in a test makes its folder there, not in the real home.
    ZeltoDriveSettingsModel::Dependencies deps()
    {
        return {.preferences = m_scratch->prefs(),
                .keychain = *m_keychain,
                .logger = *m_logger,
                .appState = m_appState.get(),
                .homeFolder = m_scratch->filePath("home")};
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the logger and the app state take a path or the preferences from the
        // scratch folder, and the keychain is built on the secret store, so those two come first.
        m_scratch = std::make_unique<ScratchFolder>();
        m_secrets = std::make_unique<InMemorySecretStore>();
        m_keychain = std::make_unique<UnifiedKeychainManager>(UnifiedKeychainManager::application(*m_secrets));
        m_logger = std::make_unique<Logger>(m_scratch->filePath("Logs"), false);
        m_appState = std::make_unique<AppState>(m_scratch->prefs());
        m_prompter = std::make_unique<ScriptedPrompter>();
    }
    // Qt Test runs this after a failed test function too. An answer still pending means that a
    // question the test expected was not asked.
    void cleanup()
    {
        QCOMPARE(m_prompter->pendingAnswers(), 0);
        m_prompter.reset();
    }

    // A first visit: token mode, the home default, both buttons off until both fields are
    // filled; Test reports the folder it looked at; Save makes it and closes the sheet.
    void sheetStartsEmptyAndSavesWhatWasTyped()
    {
        ZeltoDriveSettingsModel model(deps(), ZeltoDriveSettingsModel::Mode::sheet);
        ZeltoDriveSettingsSheet sheet(model, *m_prompter);
        // The token arrives after the model is built. Reading the fields and buttons before this
        // point would race with the load.
        QVERIFY(waitUntil([&] { return model.tokenLoaded(); }));
        const QString folder = QDir(m_scratch->filePath("home")).filePath("ZeltoDrive");
        auto *test = sheet.findChild<QPushButton *>("zeltoDriveTest");
        auto *save = sheet.findChild<QPushButton *>("zeltoDriveSave");
        // Segment 1 is the token method, segment 0 the other one.
        QCOMPARE(sheet.findChild<SegmentedControl *>("zeltoDriveMethod")->checkedIndex(), 1);
        QCOMPARE(sheet.findChild<QLineEdit *>("zeltoDrivePath")->text(), folder);
        // The path is already filled with the default, so the buttons are held back by the empty
        // username and token alone.
        QVERIFY(!test->isEnabled() && !save->isEnabled());

        QTest::keyClicks(sheet.findChild<QLineEdit *>("zeltoDriveUsername"), "octo");
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(sheet.findChild<QLineEdit *>("zeltoDriveToken"), "ghp_abc");
        QVERIFY(test->isEnabled() && save->isEnabled());

        test->click();
        auto *status = sheet.findChild<QLabel *>("zeltoDriveStatusText");
        // The check ends some time after the click, so the wait is on the model's status, and the
        // label is read once that has become ready.
        QVERIFY(waitUntil([&] { return model.status().kind == ZeltoDriveSettingsModel::Status::Kind::ready; }));
        QCOMPARE(status->text(), "The local folder " + folder + " does not exist yet and can be created.");
        QVERIFY(!sheet.findChild<QLabel *>("zeltoDriveStatusNote")->text().isEmpty());

        // The spy has to exist before the click; a finish that came first would go uncounted and
        // the wait below would time out.
        QSignalSpy finished(&sheet, &QDialog::finished);
        save->click();
        QVERIFY(waitUntil([&] { return finished.size() == 1; }));
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(folder).isDir());
        // Reads the secret store itself, under the service and account names the application uses,
        // which shows that the token got past the model and the keychain.
        QCOMPARE(m_secrets->read(KeychainServiceIdentifiers::application(), "ZeltoDriveGitHubToken").value, QByteArray("ghp_abc"));
    }

    // A token field left blank keeps the stored token and says why under the field, on the bus
    // too; Remove Token asks first and then empties the store.
    void aBlankTokenKeepsTheStoredOneAndRemoveTokenAsksFirst()
    {
        // Planted before the model is built, so that its first load finds a token and Remove Token
        // starts out enabled.
        m_secrets->write(KeychainServiceIdentifiers::application(), "ZeltoDriveGitHubToken", "ghp_stored");
        // The fields as the tab has them, storing each edit, in the sheet that shows them.
        ZeltoDriveSettingsModel model(deps(), ZeltoDriveSettingsModel::Mode::tab);
        ZeltoDriveSettingsSheet sheet(model, *m_prompter);
        QVERIFY(waitUntil([&] { return model.tokenLoaded(); }));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *field = sheet.findChild<QLineEdit *>("zeltoDriveToken");
        auto *problem = sheet.findChild<QLabel *>("zeltoDriveTokenProblem");
        auto *remove = sheet.findChild<QPushButton *>("zeltoDriveRemoveToken");
        QVERIFY(field && problem && remove);
        QVERIFY(remove->isEnabled());

        // Created just before the typing, so it holds what this edit announced and nothing from
        // the opening of the sheet.
        AnnouncementLog announced;
        // With the text selected, the typed space replaces it and the field holds a lone blank.
        // Without this the space would join whatever the field shows, and the token would not
        // count as blank.
        field->selectAll();
        QTest::keyClicks(field, " ");
        const QString said("Not stored: this is no usable token (it is blank). The stored token is kept; Remove "
                           "Token removes it.");
        QCOMPARE(problem->text(), said);
        // A list of exactly one entry: the message is announced once, not again for a further
        // update of the label.
        QCOMPARE(announced.said(), QStringList{said});
        // The next check is that something did not happen. Background work is brought to its end
        // and posted events are delivered first, so that a late write of the blank token would
        // show.
        Background::finish();
        QCoreApplication::processEvents();
        QCOMPARE(m_secrets->read(KeychainServiceIdentifiers::application(), "ZeltoDriveGitHubToken").value,
                 QByteArray("ghp_stored"));

        // Answer 0 picks the first button, which the check below the click pins to Cancel; the
        // stored token must survive it.
        m_prompter->answerAlert(0);
        remove->click();
        QCOMPARE(m_prompter->lastQuestion().buttons.first(), QString("Cancel"));
        Background::finish();
        QCOMPARE(m_secrets->read(KeychainServiceIdentifiers::application(), "ZeltoDriveGitHubToken").value,
                 QByteArray("ghp_stored"));
        m_prompter->answerAlert(QString("Remove Token"));
        remove->click();
        QVERIFY(waitUntil([&] { return !model.canRemoveToken(); }));
        // Asks for notFound(), not for an empty value: the entry itself has to be gone.
        QVERIFY(m_secrets->read(KeychainServiceIdentifiers::application(), "ZeltoDriveGitHubToken").notFound());
        QCOMPARE(field->text(), QString());
        QVERIFY(!remove->isEnabled());
    }

    // Each Tab stop of the sheet is one the user sees and a screen reader names.
    void everyTabStopOfTheSheetIsSeenAndNamed()
    {
        ZeltoDriveSettingsModel model(deps(), ZeltoDriveSettingsModel::Mode::sheet);
        ZeltoDriveSettingsSheet sheet(model, *m_prompter);
        QVERIFY(waitUntil([&] { return model.tokenLoaded(); }));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // Both fields are filled first because Test and Save stay disabled without them, and Tab
        // passes over a disabled button, so the walk would miss the two.
        QTest::keyClicks(sheet.findChild<QLineEdit *>("zeltoDriveUsername"), "octo");
        QTest::keyClicks(sheet.findChild<QLineEdit *>("zeltoDriveToken"), "ghp_abc");
        const QStringList faults = tabStopFaults(&sheet);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The tab sits before Options, and its buttons ask for the ZeltoDrive sheet.
    void settingsTabSitsBeforeOptionsAndOpensTheSheet()
    {
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter, {}, {}, nullptr, deps());
        QTabWidget *tabs = sheet.tabs();
        // Both start at -1, which no tab can have, so a title that was not found can be told from
        // the first tab.
        int drive = -1, options = -1;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "ZeltoDrive")
                drive = i;
            if (tabs->tabText(i) == "Options")
                options = i;
        }
        // Needed beside the next check: with no ZeltoDrive tab and Options in first place, -1 + 1
        // would equal 0 and the order would seem right.
        QVERIFY(drive >= 0);
        QCOMPARE(drive + 1, options);
        auto *configure = sheet.findChild<QPushButton *>("zeltoDriveConfigure");
        QVERIFY(configure);
        configure->click();
        // The button opens nothing itself here; it raises a flag in the shared app state, and that
        // is what gets checked.
        QVERIFY(m_appState->showingZeltoDriveSettings());

        // In token mode the fields write through at once.
        m_scratch->prefs().setValue("usePersonalAccessToken", true);
        auto *tab = sheet.findChild<ZeltoDriveSettingsTab *>();
        QVERIFY(waitUntil([&] { return tab->model().tokenLoaded(); }));
        QTest::keyClicks(sheet.findChild<QLineEdit *>("zeltoDriveUsername"), "octo");
        // No Save was pressed between the typing and this read, so the value can only have come
        // from the edit itself.
        QCOMPARE(m_scratch->prefs().stringValue("ZeltoDriveGitHubUsername"), QString("octo"));

        // Browse asks for the folder from the expanded one; a cancel keeps it, a choice is cleaned.
        auto *browse = sheet.findChild<QPushButton *>("zeltoDriveBrowse");
        const QString before = tab->model().path();
        // An empty answer stands for a cancelled folder dialog.
        m_prompter->answerFolder(std::nullopt);
        browse->click();
        QCOMPARE(m_prompter->lastQuestion().title, QString("Select Zelto Drive location"));
        QCOMPARE(m_prompter->lastQuestion().initialText, tab->model().expandedPath());
        QCOMPARE(tab->model().path(), before);
        // <scratch>/drive/../elsewhere has to come back as <scratch>/elsewhere, in the model and
        // in the path field alike. The test makes neither folder.
        m_prompter->answerFolder(m_scratch->filePath("drive/../elsewhere"));
        browse->click();
        QCOMPARE(tab->model().path(), m_scratch->filePath("elsewhere"));
        QCOMPARE(sheet.findChild<QLineEdit *>("zeltoDrivePath")->text(), m_scratch->filePath("elsewhere"));
    }

    // Opens the help over another dialog and closes it with Escape, then in a second round with
    // Ctrl+Escape. A QDialog rejects itself on Escape, so a key passed on to the parent would
    // close the dialog behind as well and lose what was typed there.
    void tokenHelpClosesWithEscapeOrCtrlEscapeAndTheSheetBehindKeepsItsText()
    {
        for (const bool withCtrl : {false, true}) {
            QDialog presenting;
            auto *field = new QLineEdit(&presenting);
            field->setText("ghp_typed");
            presenting.show();
            // Parented to the presenting dialog, which deletes it at the end of the round.
            auto *help = new TokenHelpSheet(QUrl(), &presenting);
            help->open();
            QVERIFY(QTest::qWaitForWindowExposed(help));
            QTest::keyClick(help, Qt::Key_Escape, withCtrl ? Qt::ControlModifier : Qt::NoModifier);
            QVERIFY2(!help->isVisible(), withCtrl ? "Ctrl+Escape" : "Escape");
            QVERIFY(presenting.isVisible());
            QCOMPARE(field->text(), QString("ghp_typed"));
        }
    }

    // ZeltoDrive's token help has its own texts; the sign-in sheet's help keeps its warning.
    void tokenHelpSaysWhatEachPurposeNeeds()
    {
        // Joins the texts of the labels in a sheet, so the checks can look for a sentence without
        // knowing which label carries it.
        const auto texts = [](const TokenHelpSheet &sheet) {
            QStringList all;
            for (const QLabel *label : sheet.findChildren<QLabel *>())
                all << label->text();
            return all.join(QLatin1Char('\n'));
        };
        const TokenHelpSheet drive(QUrl(), nullptr, TokenHelpSheet::Purpose::zeltoDrive);
        const QString driveText = texts(drive);
        QVERIFY(driveText.contains("Required for ZeltoDrive integration"));
        QVERIFY(driveText.contains("Steps to create a token:"));
        QVERIFY(driveText.contains("2. Click \"Personal access tokens\" > \"Tokens (classic)\""));
        QVERIFY(driveText.contains("6. Click \"Generate token\" and copy it"));
        QVERIFY(!driveText.contains("GitHub will not show it again"));
        // The same sentence that must be missing above must be found here, so the check for its
        // absence cannot pass merely because the wording was changed.
        const TokenHelpSheet signIn{QUrl()};
        QVERIFY(texts(signIn).contains("GitHub will not show it again"));
        QVERIFY(!texts(signIn).contains("ZeltoDrive"));
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class would have no meta-object code to link against.
ZW_QTEST_MAIN(ZeltoDriveSettingsTest)
#include "tst_ZeltoDriveSettings.moc"
