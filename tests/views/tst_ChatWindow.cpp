#include "support/QtTestMain.h"
#include "support/AnnouncementLog.h"
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/UnifiedKeychainManager.h>
#include "Services/APIKeyState.h"
#include "Services/ChatKeyStore.h"
#include "Services/Preferences.h"
#include "Services/ZeltoCliBridge.h"
#include "Views/Chat/ChatHelpDialog.h"
#include "Views/Chat/ChatOutputRow.h"
#include "Views/Chat/ChatSettingsDialog.h"
#include "Views/Chat/ChatWindow.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <Security/SecretStore.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Echoes each line as the user's message and starts a reply; the line "end" finishes it.
const QByteArray streamingTool = "#!/bin/sh\n"
                                 "while IFS= read -r line; do\n"
                                 "  if [ \"$line\" = end ]; then printf 'ZELTO-CIL:ASSISTANT:END\\n'; continue; fi\n"
                                 "  printf 'ZELTO-CIL:USER:%s\\nZELTO-CIL:ASSISTANT:START\\nZELTO-CIL:ASSISTANT:CHUNK:so far\\n' \"$line\"\n"
                                 "done\n";

} // namespace

class tst_ChatWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> base;
    std::unique_ptr<InMemorySecretStore> secrets;
    std::unique_ptr<UnifiedKeychainManager> keychain;
    std::unique_ptr<APIKeyState> keyState;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QTemporaryDir> folder;

    ZeltoCliBridge::Options toolOptions(bool withTool, bool keyInEnvironment = true)
    {
        ZeltoCliBridge::Options options;
        options.applicationDir = folder->filePath(QStringLiteral("bin"));
        options.environment = QProcessEnvironment();
        options.environment.insert(QStringLiteral("PATH"), folder->filePath(QStringLiteral("none")));
        if (keyInEnvironment)
            options.environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-environment"));
        if (withTool) {
            QDir().mkpath(options.applicationDir);
            QFile tool(options.applicationDir + QStringLiteral("/zelto"));
            if (tool.open(QIODevice::WriteOnly))
                tool.write(streamingTool);
            tool.close();
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return options;
    }

    std::unique_ptr<ChatWindow> shownWindow(bool withTool, bool keyInEnvironment = true)
    {
        auto window = std::make_unique<ChatWindow>(
            new ChatWindowModel(std::make_unique<ZeltoCliBridge>(toolOptions(withTool, keyInEnvironment), services->clock),
                                services->keychain, services->preferences),
            services->prompter);
        window->show();
        [&] { QTRY_VERIFY(window->model().isKeyLoaded()); }();
        return window;
    }

private Q_SLOTS:
    void init()
    {
        base = std::make_unique<TestServices>();
        secrets = std::make_unique<InMemorySecretStore>();
        keychain = std::make_unique<UnifiedKeychainManager>(UnifiedKeychainManager::application(*secrets));
        clock = std::make_unique<FakeClock>();
        const AppServices &b = base->services();
        keyState = std::make_unique<APIKeyState>(*keychain);
        services.reset(new AppServices{b.logger, b.preferences, b.prompter, b.notifications, b.activity, b.tokenUsage,
                                       *keychain, *keyState, b.anthropic, b.gitHub, b.specTemplates, *clock,
                                       b.desktopNotifier, b.journal, b.ownWrites, b.gitRunner});
        folder = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        services.reset();
        keyState.reset();
        keychain.reset();
        secrets.reset();
        clock.reset();
        base.reset();
        folder.reset();
    }

    void inputFollowsTheToolAndRepliesStreamIn()
    {
        auto window = shownWindow(true);
        QCOMPARE(window->startStopButton()->text(), QStringLiteral("Start Chat"));
        QVERIFY(!window->inputField()->isEnabled());
        QVERIFY(!window->sendButton()->isEnabled());

        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QTRY_VERIFY(window->inputField()->isEnabled());
        QCOMPARE(window->startStopButton()->text(), QStringLiteral("Stop"));
        AnnouncementLog announced;
        QVERIFY(!window->sendButton()->isEnabled());
        // An empty line sends nothing, by button or by Return.
        QTest::keyClick(window->inputField(), Qt::Key_Return);
        QTest::keyClicks(window->inputField(), QStringLiteral("  hi"));
        QVERIFY(window->sendButton()->isEnabled());
        QTest::keyClick(window->inputField(), Qt::Key_Return);
        QCOMPARE(window->inputField()->text(), QString());

        // The echoed message becomes a row; the reply shows below it while it arrives.
        QTRY_COMPARE(window->rowViews().size(), 1);
        QCOMPARE(window->rowViews().at(0)->text(), QStringLiteral("  hi"));
        QTRY_VERIFY(window->streamRow()->isVisible());
        QCOMPARE(window->streamRow()->text(), QStringLiteral("so far"));

        QTest::keyClicks(window->inputField(), QStringLiteral("end"));
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(window->rowViews().size(), 2);
        QCOMPARE(window->rowViews().at(1)->text(), QStringLiteral("so far"));
        // Who speaks is a symbol and a colour on screen, and words to a screen reader.
        const auto spoken = [](ChatOutputRow *row) {
            return QAccessible::queryAccessibleInterface(row->textLabel())->text(QAccessible::Name);
        };
        QCOMPARE(spoken(window->rowViews().at(0)), QStringLiteral("You:   hi"));
        QCOMPARE(spoken(window->rowViews().at(1)), QStringLiteral("Zelto: so far"));
        // The reply is said as it lands; the user's own line is not read back.
        QCOMPARE(announced.said(), QStringList{QStringLiteral("Zelto: so far")});
        QVERIFY(!window->streamRow()->isVisible());

        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QCOMPARE(window->startStopButton()->text(), QStringLiteral("Start Chat"));
        QVERIFY(!window->inputField()->isEnabled());
        QCOMPARE(window->rowViews().size(), 2);
    }

    void startFailureIsShownInOneAlert()
    {
        ScriptedPrompter prompter;
        prompter.answerAlert(0);
        auto window = shownWindow(false);
        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QTRY_COMPARE(prompter.questions().size(), 1);
        const ScriptedPrompter::Question question = prompter.questions().at(0);
        QCOMPARE(question.title, QStringLiteral("Error"));
        QVERIFY2(question.message.contains(QStringLiteral("\"zelto\"")), qPrintable(question.message));
        QCOMPARE(question.buttons, QStringList{QStringLiteral("OK")});
        QTRY_VERIFY(!window->model().errorMessage());
        QCOMPARE(window->startStopButton()->text(), QStringLiteral("Start Chat"));
    }

    void settingsSheetKeepsTheKeyInTheKeyring()
    {
        auto window = shownWindow(false);
        const auto stored = [&] { return secrets->read(KeychainServiceIdentifiers::application(), ChatKeyStore::account()); };

        window->openSettings();
        auto *sheet = window->findChild<ChatSettingsDialog *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->keyField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(sheet->keyField(), QStringLiteral("sk-ant-typed"));
        // Return in the field neither saves nor closes; Cancel closes without saving.
        QTest::keyClick(sheet->keyField(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<ChatSettingsDialog *>());
        QVERIFY(stored().notFound());
        QCOMPARE(window->model().apiKey(), QString());

        window->openSettings();
        sheet = window->findChild<ChatSettingsDialog *>();
        QTest::keyClicks(sheet->keyField(), QStringLiteral("sk-ant-saved"));
        QTest::keyClick(sheet->keyField(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!window->findChild<ChatSettingsDialog *>());
        QCOMPARE(stored().value, QByteArray("sk-ant-saved"));
        QCOMPARE(window->model().apiKey(), QStringLiteral("sk-ant-saved"));
        QVERIFY(!base->prefs().contains(ChatKeyStore::legacyPreferenceKey()));

        // A keyring that refuses: the sheet says so and stays open with the text.
        secrets->setFailing(true);
        window->openSettings();
        sheet = window->findChild<ChatSettingsDialog *>();
        QCOMPARE(sheet->keyField()->text(), QStringLiteral("sk-ant-saved"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->errorLabel()->isVisible());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->errorLabel()->text().startsWith(QStringLiteral("The chat key could not be saved")));
    }

    // Without a key anywhere the tool is not started (it would only fail with advice about its
    // command line): the window says where the key goes and opens that sheet; once a key is
    // saved there, the chat starts.
    void aStartWithoutAKeySaysWhereToEnterItAndOpensTheSettings()
    {
        auto window = shownWindow(true, false);
        QLabel *note = window->keyProblemLabel();
        QVERIFY(!note->isVisible());
        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        ChatSettingsDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = window->findChild<ChatSettingsDialog *>()) && sheet->isVisible());
        QVERIFY(!window->model().bridge().isRunning());
        QCOMPARE(window->startStopButton()->text(), QStringLiteral("Start Chat"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), ChatWindowModel::missingKeyMessage());
        QVERIFY(note->text().contains(QStringLiteral("Settings button")));

        QTest::keyClicks(sheet->keyField(), QStringLiteral("sk-ant-typed"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<ChatSettingsDialog *>());
        QVERIFY(!note->isVisible());
        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QTRY_VERIFY(window->inputField()->isEnabled());
        QVERIFY(!window->findChild<ChatSettingsDialog *>());
    }

    void helpSheetOpensTheDocumentationAndCloses()
    {
        QList<QUrl> opened;
        ChatHelpDialog help(nullptr, [&](const QUrl &url) { opened << url; });
        help.show();
        QCOMPARE(help.size(), QSize(600, 700));
        QTest::mouseClick(help.documentationButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).scheme(), QStringLiteral("https"));
        QVERIFY(help.isVisible());
        QTest::keyClick(&help, Qt::Key_Escape, Qt::ControlModifier);
        QVERIFY(!help.isVisible());
    }
};

ZW_QTEST_MAIN(tst_ChatWindow)
#include "tst_ChatWindow.moc"
