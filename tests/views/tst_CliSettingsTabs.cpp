#include "support/QtTestMain.h"
#include "Services/Logger.h"
#include <Security/APIKeyAccounts.h>
#include <Security/UnifiedKeychainManager.h>
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "Views/Settings/SettingsSheet.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompter.h"
#include "support/ScratchFolder.h"
#include "support/AnnouncementLog.h"

#include <Security/SecretStore.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <Platform/Background.h>
#include <QToolButton>
#include <QtTest>

using KeyType = APIKeyType;

class CliSettingsTabsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<InMemorySecretStore> m_secrets;
    std::unique_ptr<UnifiedKeychainManager> m_keys;
    FakeClock m_clock;
    std::unique_ptr<ScriptedPrompter> m_prompter;

    std::unique_ptr<SettingsSheet> makeSheet()
    {
        auto *settings = new SettingsViewModel(m_scratch->prefs(), *m_logger);
        auto sheet = std::make_unique<SettingsSheet>(*settings, *m_prompter, std::nullopt,
                                                     CliToolsModel::Dependencies{*m_keys, *m_logger, m_clock});
        settings->setParent(sheet.get());
        return sheet;
    }
    template <typename T>
    T *control(SettingsSheet &sheet, const QString &name)
    {
        T *widget = sheet.findChild<T *>(name);
        if (!widget)
            qWarning("no control %s", qPrintable(name));
        return widget;
    }
    // The key store is touched from a worker; the test reads it only once the sheet is idle.
    void settle(SettingsSheet &sheet)
    {
        auto *model = sheet.findChild<CliToolsModel *>();
        QVERIFY(model);
        QTRY_VERIFY(!model->isBusy());
    }
    void showTab(SettingsSheet &sheet, const QString &title)
    {
        for (int i = 0; i < sheet.tabs()->count(); ++i)
            if (sheet.tabs()->tabText(i) == title)
                sheet.tabs()->setCurrentIndex(i);
    }

private Q_SLOTS:
    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        m_logger = std::make_unique<Logger>(m_scratch->filePath("Logs"), false);
        m_secrets = std::make_unique<InMemorySecretStore>();
        m_keys = std::make_unique<UnifiedKeychainManager>(UnifiedKeychainManager::application(*m_secrets));
        m_prompter = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        // A sheet closed while it still read or stored a key leaves that work to finish.
        Background::finish();
        QCOMPARE(m_prompter->pendingAnswers(), 0);
        m_prompter.reset();
        m_keys.reset();
        m_secrets.reset();
        m_logger.reset();
        m_scratch.reset();
    }

    void tabsComeInOrderAndKeysAreStoredAsTypedButNeverShownOrExported()
    {
        QVERIFY(m_keys->saveAPIKey("sk-stored", APIKeyAccounts::rawValue(KeyType::openAI)));
        auto sheet = makeSheet();
        QStringList titles;
        for (int i = 0; i < sheet->tabs()->count(); ++i)
            titles << sheet->tabs()->tabText(i);
        QCOMPARE(titles, QStringList({"General", "Appearance", "CLI Tools", "CLI Profiles", "Options", "Advanced"}));
        sheet->show();
        showTab(*sheet, "CLI Tools");

        auto *openAI = control<QLineEdit>(*sheet, "openAIAPIKey");
        auto *anthropic = control<QLineEdit>(*sheet, "anthropicZeltoAPIKey");
        auto *test = control<QPushButton>(*sheet, "test_anthropicZeltoAPIKey");
        QTRY_COMPARE(openAI->text(), QString("sk-stored"));
        QCOMPARE(openAI->echoMode(), QLineEdit::Password);
        QCOMPARE(anthropic->echoMode(), QLineEdit::Password);
        QVERIFY(!test->isEnabled());

        QTest::keyClicks(anthropic, "s");
        QVERIFY(test->isEnabled());
        QTest::keyClicks(anthropic, "k-ant-typed");
        settle(*sheet);
        QCOMPARE(m_keys->loadAPIKey(APIKeyAccounts::rawValue(KeyType::anthropicZelto)).valueOr({}).value_or(QString()), QString("sk-ant-typed"));
        QTest::keyClicks(control<QLineEdit>(*sheet, "anthropicAPIParameters"), "--max-tokens 10");
        QCOMPARE(m_scratch->prefs().value("anthropicAPIParameters"), QVariant("--max-tokens 10"));

        m_prompter->answerAlert(0);
        test->click();
        QTRY_COMPARE(m_prompter->questions().size(), 1);
        const ScriptedPrompter::Question alert = m_prompter->lastQuestion();
        QCOMPARE(alert.title, QString("Connection Test"));
        // Without a connection tester only the key's form can be checked, and the alert says so.
        QVERIFY2(alert.message.startsWith(QString("✅ The key starts with 'sk-ant-'")), qPrintable(alert.message));
        QVERIFY2(alert.message.contains(QString("nothing was sent")), qPrintable(alert.message));

        const QByteArray exported = SettingsTransfer::exportJson(m_scratch->prefs()).json;
        QVERIFY(exported.contains("--max-tokens 10"));
        QVERIFY(!exported.contains("sk-ant-typed") && !exported.contains("sk-stored"));
    }

    void aKeyThatCannotBeStoredSaysSoUnderItsField()
    {
        auto sheet = makeSheet();
        sheet->show();
        showTab(*sheet, "CLI Tools");
        auto *grok = control<QLineEdit>(*sheet, "grokAPIKey");
        auto *problem = control<QLabel>(*sheet, "grokAPIKeyProblem");
        settle(*sheet);
        QVERIFY(!problem->isVisible());
        m_secrets->setFailing(true);
        QTest::keyClicks(grok, "x");
        settle(*sheet);
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), QString("Could not store the Grok key: The keyring could not be used: "
                                          "The secret store is unavailable."));
        QVERIFY(!control<QLabel>(*sheet, "openAIAPIKeyProblem")->isVisible());
        m_secrets->setFailing(false);
        QTest::keyClicks(grok, "y");
        settle(*sheet);
        QVERIFY(!problem->isVisible());
        QCOMPARE(m_keys->loadAPIKey(APIKeyAccounts::rawValue(KeyType::grok)).valueOr({}).value_or(QString()), QString("xy"));
    }

    // Emptying a key field stores nothing and removes nothing: the field says so, on the bus
    // too. Remove Key asks first and then removes the one key.
    void anEmptiedKeyFieldKeepsTheKeyAndOnlyRemoveKeyRemovesIt()
    {
        QVERIFY(m_keys->saveAPIKey("sk-stored", APIKeyAccounts::rawValue(KeyType::openAI)));
        auto sheet = makeSheet();
        sheet->show();
        showTab(*sheet, "CLI Tools");
        auto *openAI = control<QLineEdit>(*sheet, "openAIAPIKey");
        auto *problem = control<QLabel>(*sheet, "openAIAPIKeyProblem");
        auto *remove = control<QPushButton>(*sheet, "remove_openAIAPIKey");
        QTRY_COMPARE(openAI->text(), QString("sk-stored"));
        settle(*sheet);
        QVERIFY(remove->isEnabled());
        QVERIFY(!control<QPushButton>(*sheet, "remove_grokAPIKey")->isEnabled());

        const QString said("Not stored: this is no usable key (it is empty). The key stored before is kept; Remove "
                           "Key removes it.");
        AnnouncementLog announced;
        openAI->setFocus();
        openAI->selectAll();
        QTest::keyClick(openAI, Qt::Key_Delete);
        settle(*sheet);
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), said);
        QCOMPARE(announced.said(), QStringList{said});
        QCOMPARE(m_keys->loadAPIKey(APIKeyAccounts::rawValue(KeyType::openAI)).valueOr({}).value_or(QString()),
                 QString("sk-stored"));

        m_prompter->answerAlert(0);
        remove->click();
        QCOMPARE(m_prompter->lastQuestion().title, QString("Remove the OpenAI API key of the command-line tools?"));
        QCOMPARE(m_prompter->lastQuestion().buttons.first(), QString("Cancel"));
        settle(*sheet);
        QVERIFY(m_keys->hasAPIKey(APIKeyAccounts::rawValue(KeyType::openAI)));
        m_prompter->answerAlert(QString("Remove Key"));
        remove->click();
        settle(*sheet);
        QTRY_VERIFY(!m_keys->hasAPIKey(APIKeyAccounts::rawValue(KeyType::openAI)));
        QVERIFY(!remove->isEnabled());
        QVERIFY(!problem->isVisible());
    }

    void optionsAndParametersFollowTheStore()
    {
        auto sheet = makeSheet();
        auto *optimise = control<QCheckBox>(*sheet, "useVurorOdodo");
        auto *newTerminal = control<QCheckBox>(*sheet, "openCLIInNewTerminal");
        QVERIFY(!optimise->isChecked());
        QVERIFY(newTerminal->isChecked());
        // The toolbar switches the same preference.
        m_scratch->prefs().setValue("useVurorOdodo", true);
        QVERIFY(optimise->isChecked());
        newTerminal->click();
        QCOMPARE(m_scratch->prefs().value("openCLIInNewTerminal"), QVariant(false));
        m_scratch->prefs().setValue("claudeCodeParameters", "--verbose");
        QCOMPARE(control<QLineEdit>(*sheet, "claudeCodeParameters")->text(), QString("--verbose"));
    }

    void profilesPickerWellsSliderAndPreview()
    {
        auto sheet = makeSheet();
        sheet->show();
        showTab(*sheet, "CLI Profiles");
        auto *picker = control<QComboBox>(*sheet, "cliProfile");
        auto *well = control<QToolButton>(*sheet, "cliTextColor");
        auto *slider = control<QSlider>(*sheet, "cliFontSize");
        auto *preview = control<QLabel>(*sheet, "cliPreview");
        QCOMPARE(picker->currentText(), QString("Classic Green"));
        QVERIFY(!well->isVisible());
        QVERIFY(preview->styleSheet().contains("#00ff00"));

        Q_EMIT picker->activated(picker->findText("Amber"));
        QCOMPARE(m_scratch->prefs().value("cliProfile"), QVariant("amber"));
        QCOMPARE(m_scratch->prefs().value("cliTextColor"), QVariant("#FFB000"));
        QVERIFY(preview->styleSheet().contains("#ffb000") && preview->styleSheet().contains("#1a0f00"));

        Q_EMIT picker->activated(picker->findText("Custom"));
        QVERIFY(well->isVisible());
        QCOMPARE(m_scratch->prefs().value("cliTextColor"), QVariant("#FFB000"));

        // A name from an imported file selects nothing and hides the wells.
        m_scratch->prefs().setValue("cliProfile", "neon");
        QCOMPARE(picker->currentIndex(), -1);
        QVERIFY(!well->isVisible());

        QCOMPARE(slider->minimum(), 10);
        QCOMPARE(slider->maximum(), 20);
        slider->setValue(17);
        QCOMPARE(m_scratch->prefs().value("cliFontSize"), QVariant(17.0));
        QCOMPARE(control<QLabel>(*sheet, "cliFontSizeText")->text(), QString("17 pt"));
        m_scratch->prefs().setValue("cliFontSize", 1e300);
        QCOMPARE(slider->value(), 20);
    }
};

ZW_QTEST_MAIN(CliSettingsTabsTest)
#include "tst_CliSettingsTabs.moc"
