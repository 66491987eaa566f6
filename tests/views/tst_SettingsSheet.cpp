#include "Git/GitRunner.h"
#include "support/QtTestMain.h"
#include "Services/AnthropicClient.h"
#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/KeychainService.h"
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "MainWindowSlots.h"
#include "Views/Settings/SettingsSheet.h"
#include "WindowManagement/WindowState.h"
#include "support/FakeMessages.h"
#include "support/ScratchFolder.h"
#include "support/ScreenFitCheck.h"
#include "support/ScriptedPrompter.h"
#include "support/TabStops.h"
#include "support/FocusedObjects.h"
#include "Views/Common/AccessibleFocus.h"
#include "support/WaitUntil.h"
#include "support/AnnouncementLog.h"
#include "Views/Common/ScreenFit.h"
#include "Views/Common/WidgetPrompter.h"

#include <Platform/Clock.h>
#include <Security/SecretStore.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <Platform/Background.h>
#include <QUuid>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <QAbstractItemView>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

namespace {

// The whole sheet, every section of it, over keys held in memory.
struct FullSheet {
    FullSheet(Preferences &prefs, Logger &logger, Prompter &prompter, std::optional<QString> apiRoot = {})
        : keychain(UnifiedKeychainManager::application(secrets))
        , usage(prefs, Clock::system())
        , client({.keychain = &keychain,
                  .tracker = usage,
                  .preferences = prefs,
                  .clock = Clock::system(),
                  .logger = logger,
                  .apiRoot = apiRoot})
        , window(QUuid::createUuid(), prefs)
        , settings(prefs, logger)
        , sheet(settings, prompter,
                SettingsSheet::WindowTabs{
                    ClaudeSettingsModel::Dependencies{prefs, logger, keychain, client, usage, activity, window},
                    [this, &prefs, &logger, &prompter](QWidget *parent) {
                        return MainWindowSlots::createGitHubSettingsTab(
                            {prefs, logger, keychain, client, usage, activity, window}, prompter,
                            [] { return static_cast<GitHubService *>(nullptr); }, std::make_shared<GitRunner>(),
                            parent);
                    }},
                CliToolsModel::Dependencies{keychain, logger, Clock::system()}, nullptr,
                ZeltoDriveSettingsModel::Dependencies{prefs, keychain, logger, nullptr, nullptr, QDir::homePath()})
    {
    }
    InMemorySecretStore secrets;
    UnifiedKeychainManager keychain;
    TokenUsageTracker usage;
    NetworkActivityTracker activity;
    AnthropicClient client;
    WindowState window;
    SettingsViewModel settings;
    SettingsSheet sheet;
};

} // namespace

class SettingsSheetTest : public QObject {
    Q_OBJECT
private:
    // Something a user types into, picks from or switches: not the inner parts of another
    // field (a picker's or a number box's text line) and not a scroll bar.
    static bool isField(QWidget *w)
    {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p) || qobject_cast<QTabBar *>(p))
                return false;
        if (qobject_cast<QScrollBar *>(w))
            return false;
        return qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSlider *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QTextEdit *>(w)
            || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractItemView *>(w);
    }

    // The sheet shown as the window the keyboard is in.
    static bool shownActive(SettingsSheet &sheet)
    {
        sheet.show();
        sheet.activateWindow();
        return QTest::qWaitForWindowActive(&sheet);
    }

    // Opens the section titled `title`, as a click in the section list does.
    static void openSection(SettingsSheet &sheet, const char *title)
    {
        const QList<QListWidgetItem *> found = sheet.sections()->findItems(QString::fromLatin1(title), Qt::MatchExactly);
        QVERIFY2(found.size() == 1, title);
        sheet.sections()->setCurrentItem(found.first());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<ScriptedPrompter> m_prompter;

    template <typename T>
    T *control(SettingsSheet &sheet, const char *name)
    {
        T *widget = sheet.findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }

    // What every control of the four tabs shows; compared against the defaults after a reset too.
    void expectDefaults(SettingsSheet &sheet)
    {
        const std::pair<const char *, bool> toggles[] = {
            {"showHiddenFiles", false},     {"launchAtStartup", false},       {"enableAutoSave", true},
            {"SUEnableAutomaticChecks", true}, {"SUAutomaticallyUpdate", false}, {"showLineNumbers", true},
            {"highlightCurrentLine", true}, {"enableAICommitMessages", true}, {"twoPhaseCommit", true},
            {"ShowBreadcrumbBar", false},   {"ShowFileIcons", true},          {"ShowModifiedIndicators", true},
            {"WordWrap", false},            {"ShowInvisibles", false},        {"useEnhancedSideBySide", false},
            {"useNewWindowSystem", false},  {"enableDebugLogging", false},
        };
        for (const auto &[name, on] : toggles) {
            QCheckBox *box = control<QCheckBox>(sheet, name);
            QVERIFY2(box && box->isChecked() == on, name);
        }
        const std::pair<const char *, const char *> pickers[] = {
            {"autoRefreshInterval", "30 seconds"}, {"SUScheduledCheckInterval", "Every day"}, {"theme", "System"}};
        for (const auto &[name, text] : pickers)
            QCOMPARE(control<QComboBox>(sheet, name)->currentText(), QString::fromLatin1(text));
        QCOMPARE(control<QLineEdit>(sheet, "defaultRepositoryPath")->text(), QString());
        QCOMPARE(control<QLineEdit>(sheet, "systemSpecFolder")->text(), QString("specs"));
        QCOMPARE(control<QSpinBox>(sheet, "tabWidth")->value(), 4);
        QCOMPARE(control<QSlider>(sheet, "editorFontSize")->value(), 12);
    }

private Q_SLOTS:
    // As the application does before it makes a window.
    void initTestCase() { reportOneFocusedObject(); }

    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        m_logger = std::make_unique<Logger>(m_scratch->filePath("Logs"), false);
        m_prompter = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        QCOMPARE(m_prompter->pendingAnswers(), 0);
        m_prompter.reset();
        m_logger.reset();
        m_scratch.reset();
    }

    void anEmptyStoreShowsEveryDefaultAndControlsStoreAtOnce()
    {
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter);
        QStringList titles;
        for (int i = 0; i < sheet.tabs()->count(); ++i)
            titles << sheet.tabs()->tabText(i);
        QCOMPARE(titles, QStringList({"General", "Appearance", "CLI Profiles", "Options", "Advanced"}));
        QCOMPARE(sheet.tabs()->currentIndex(), 0);
        expectDefaults(sheet);
        QVERIFY(m_scratch->prefs().allKeys().isEmpty());

        control<QCheckBox>(sheet, "WordWrap")->click();
        QCOMPARE(m_scratch->prefs().value("WordWrap"), QVariant(true));
        control<QSpinBox>(sheet, "tabWidth")->setValue(9);
        QCOMPARE(m_scratch->prefs().value("tabWidth"), QVariant(8));
        QComboBox *refresh = control<QComboBox>(sheet, "autoRefreshInterval");
        Q_EMIT refresh->activated(refresh->findText("Never"));
        QCOMPARE(m_scratch->prefs().value("autoRefreshInterval"), QVariant(0));
        QTest::keyClicks(control<QLineEdit>(sheet, "systemSpecFolder"), "2");
        QCOMPARE(m_scratch->prefs().value("systemSpecFolder"), QVariant("specs2"));
    }

    // A key typed and not saved is stored on closing, as every other field is; a store that
    // refuses it keeps the sheet open and says why, so the key is never dropped unseen.
    void aTypedKeyIsStoredWhenTheSheetClosesOrTheSheetStaysOpen()
    {
        FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
        full.sheet.show();
        auto *key = control<QLineEdit>(full.sheet, "anthropicKey");
        QVERIFY(key);
        // The stored key (none) has been read before the store starts failing.
        Background::finish();
        QCoreApplication::processEvents();

        full.secrets.setFailing(true);
        QTest::keyClicks(key, "sk-typed-1");
        m_prompter->answerAlert(0);
        QTest::keyClick(&full.sheet, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return m_prompter->pendingAnswers() == 0; }));
        QCOMPARE(m_prompter->lastQuestion().title, QString("API Key Not Saved"));
        QVERIFY(full.sheet.isVisible());
        QCOMPARE(key->text(), QString("sk-typed-1"));

        full.secrets.setFailing(false);
        control<QToolButton>(full.sheet, "closeSettings")->click();
        QVERIFY(QTest::qWaitFor([&] { return !full.sheet.isVisible(); }));
        const auto stored = full.keychain.loadAPIKey("anthropicAPIKey");
        QVERIFY(stored.ok() && stored.value());
        QCOMPARE(*stored.value(), QString("sk-typed-1"));
        Background::finish();
    }

    // Closing keeps every key and token field as a typed Anthropic key is kept: the GitHub
    // token typed and not yet saved is saved too, each save is said once the store took it (in
    // the window, the sheet being gone by then), and a field holding no key is named in the one
    // alert that says what was not kept.
    void closingKeepsEveryKeyFieldOneWayAndNamesWhatItCouldNotKeep()
    {
        {
            QWidget host;
            host.resize(300, 200);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            sheet.setParent(&host, sheet.windowFlags());
            QVERIFY(shownActive(sheet));
            Background::finish();
            QCoreApplication::processEvents();

            openSection(sheet, "Claude AI");
            QTest::keyClicks(control<QLineEdit>(sheet, "anthropicKey"), "sk-ant-typed");
            openSection(sheet, "GitHub");
            control<QCheckBox>(sheet, "usePersonalAccessToken")->click();
            QTest::keyClicks(control<QLineEdit>(sheet, "gitHubToken"), "ghp_typed");
            openSection(sheet, "CLI Tools");
            const QString openAI = CliToolsModel::info(CliToolsModel::Provider::openAI).account();
            QTest::keyClicks(control<QLineEdit>(sheet, openAI.toLatin1().constData()), "   ");
            Background::finish();
            QCoreApplication::processEvents();

            AnnouncementLog announced;
            m_prompter->answerAlert(0);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QCOMPARE(m_prompter->lastQuestion().title, QStringLiteral("Field Not Saved"));
            const QString named = m_prompter->lastQuestion().message;
            QCOMPARE(named, QStringLiteral("The %1 API Key field is blank: it was not saved. No key is stored.")
                                .arg(CliToolsModel::info(CliToolsModel::Provider::openAI).title));
            QTRY_VERIFY(!sheet.isVisible());
            Background::finish();
            QTRY_VERIFY(announced.said().contains(QStringLiteral("Token saved.")));
            QTRY_VERIFY(announced.said().contains(QStringLiteral("Anthropic API key saved")));
            QCOMPARE(announced.said().size(), 2);
            QCOMPARE(*full.keychain.loadAPIKey(KeychainService::account()).value(), QStringLiteral("sk-ant-typed"));
            const auto token = full.keychain.loadItem(QStringLiteral("gitHubToken"));
            QVERIFY(token.ok() && token.value());
            QCOMPARE(*token.value(), QByteArray("ghp_typed"));
        }
        Background::finish();
    }

    // A blank key is no key: Save refuses it under the field and on the bus, closing the sheet
    // says it was not saved, and the stored key stays. Remove Key asks first, Cancel being the
    // default, and the keyboard goes back where it was.
    void aBlankKeyIsRefusedAndOnlyRemoveKeyRemovesTheStoredOne()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            openSection(sheet, "Claude AI");
            auto *key = sheet.findChild<QLineEdit *>("anthropicKey");
            auto *save = sheet.findChild<QPushButton *>("saveKey");
            auto *remove = sheet.findChild<QPushButton *>("removeKey");
            auto *refusal = sheet.findChild<QLabel *>("keyRefusal");
            QVERIFY(key && save && remove && refusal);
            Background::finish();
            QCoreApplication::processEvents();
            QVERIFY(!remove->isEnabled());
            key->setFocus();
            QTest::keyClicks(key, QStringLiteral("sk-ant-stored"));
            save->click();
            QTRY_VERIFY(full.keychain.hasAPIKey(KeychainService::account()) && remove->isEnabled());

            const QString said = QStringLiteral("Not saved: this is no usable key (it is blank). The stored key is kept.");
            AnnouncementLog announced;
            key->setFocus();
            key->selectAll();
            QTest::keyClicks(key, QStringLiteral("   "));
            QVERIFY(refusal->isHidden());
            QTest::keyClick(key, Qt::Key_Return);
            QVERIFY(refusal->isVisible());
            QCOMPARE(refusal->text(), said);
            QCOMPARE(key->accessibleDescription(), said);
            QCOMPARE(announced.said(), QStringList{said});
            Background::finish();
            QCoreApplication::processEvents();
            QCOMPARE(*full.keychain.loadAPIKey(KeychainService::account()).value(), QStringLiteral("sk-ant-stored"));

            // Cancel keeps the key, and the keyboard is back on the button.
            m_prompter->answerAlert(0);
            remove->setFocus();
            QTest::keyClick(remove, Qt::Key_Space);
            QCOMPARE(m_prompter->lastQuestion().title, QStringLiteral("Remove the Anthropic API key?"));
            QCOMPARE(m_prompter->lastQuestion().buttons,
                     (QStringList{QStringLiteral("Cancel"), QStringLiteral("Remove Key")}));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(remove));
            Background::finish();
            QVERIFY(full.keychain.hasAPIKey(KeychainService::account()));

            // Closing with the blank in the field says, naming the field, it was not saved and
            // keeps the key.
            m_prompter->answerAlert(0);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QCOMPARE(m_prompter->lastQuestion().title, QStringLiteral("Field Not Saved"));
            QCOMPARE(m_prompter->lastQuestion().message,
                     QStringLiteral("The Anthropic API Key field is blank: it was not saved. The stored key is kept."));
            QVERIFY(!sheet.isVisible());
            Background::finish();
            QCoreApplication::processEvents();
            QCOMPARE(*full.keychain.loadAPIKey(KeychainService::account()).value(), QStringLiteral("sk-ant-stored"));
            QVERIFY(full.client.isAuthenticated());

            // A yes removes it, and the keyboard goes to the field a new key is typed in.
            QVERIFY(shownActive(sheet));
            m_prompter->answerAlert(QStringLiteral("Remove Key"));
            remove->setFocus();
            QTest::keyClick(remove, Qt::Key_Space);
            QTRY_VERIFY(!full.keychain.hasAPIKey(KeychainService::account()));
            QTRY_VERIFY(!remove->isEnabled());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(key));
        }
        Background::finish();
    }

    void dependentControlsFollowTheirSwitchAndKeepTheirValues()
    {
        m_scratch->prefs().setValue("twoPhaseCommit", false);
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter);
        sheet.show();
        QCheckBox *ai = control<QCheckBox>(sheet, "enableAICommitMessages");
        QCheckBox *twoPhase = control<QCheckBox>(sheet, "twoPhaseCommit");
        QVERIFY(twoPhase->isEnabled());
        ai->click();
        QVERIFY(!twoPhase->isEnabled());
        ai->click();
        QVERIFY(twoPhase->isEnabled() && !twoPhase->isChecked());

        // The package manager updates the program: the update controls show the stored choices,
        // disabled, with the reason beside them, and a stored "off" still hides the details.
        sheet.tabs()->setCurrentIndex(0);
        QComboBox *interval = control<QComboBox>(sheet, "SUScheduledCheckInterval");
        QCheckBox *checks = control<QCheckBox>(sheet, "SUEnableAutomaticChecks");
        QCheckBox *download = control<QCheckBox>(sheet, "SUAutomaticallyUpdate");
        for (QWidget *update : {static_cast<QWidget *>(checks), static_cast<QWidget *>(interval),
                                static_cast<QWidget *>(download)})
            QVERIFY2(!update->isEnabled(), qPrintable(update->objectName()));
        QLabel *reason = control<QLabel>(sheet, "updatesUnavailable");
        QVERIFY(reason->isVisibleTo(&sheet));
        QVERIFY(reason->text().contains("package manager"));
        QVERIFY(interval->isVisibleTo(&sheet));
        m_scratch->prefs().setValue("SUEnableAutomaticChecks", false);
        QVERIFY(!interval->isVisibleTo(&sheet));
        QVERIFY(!m_scratch->prefs().contains("SUScheduledCheckInterval"));
    }

    // Every section of the full sheet (nine of them) has a control in sight at the sheet's own
    // size that shows its whole name and opens it; the pages follow the list both ways. The
    // sheet opens at that size on a screen as small as a 1600 x 1000 one at scale 1.5 and fits
    // it, every page's buttons on it.
    void everySectionIsReachableAtTheSheetsSize()
    {
        fitDialogsToTheirScreen();
        const ScaledScreenArea screen;
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QTRY_VERIFY2(screenFitFaults(&sheet, screen.area()).isEmpty(),
                         qPrintable(screenFitFaults(&sheet, screen.area()).join('\n')));
            QCOMPARE(sheet.tabs()->count(), 9);
            QListWidget *sections = sheet.sections();
            QVERIFY(sections->isVisible());
            QCOMPARE(sections->count(), 9);
            const QRect sheetArea = sheet.rect();
            for (int i = 0; i < sections->count(); ++i) {
                QListWidgetItem *item = sections->item(i);
                QCOMPARE(item->text(), sheet.tabs()->tabText(i));
                const QRect row = sections->visualItemRect(item);
                QVERIFY2(sections->viewport()->rect().contains(row), qPrintable(item->text()));
                const QRect onSheet(sections->viewport()->mapTo(&sheet, row.topLeft()), row.size());
                QVERIFY2(sheetArea.contains(onSheet), qPrintable(item->text()));
                QVERIFY2(row.width() > sections->iconSize().width() + sections->fontMetrics().horizontalAdvance(item->text()),
                         qPrintable(item->text()));
                QTest::mouseClick(sections->viewport(), Qt::LeftButton, {}, row.center());
                QCOMPARE(sheet.tabs()->currentIndex(), i);
                QVERIFY(sheet.tabs()->currentWidget()->isVisible());
                const QStringList faults = screenFitFaults(&sheet, screen.area());
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            }
            sheet.tabs()->setCurrentIndex(0);
            QCOMPARE(sections->currentRow(), 0);
        }
        Background::finish();
    }

    // Tab goes round each section and back to the section list and Close, both ways: it never
    // stops at a page's last control.
    void tabGoesRoundEverySection()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            // It opens with the keyboard on the section list, where it shows.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet.sections()));
            QWidget *close = sheet.findChild<QWidget *>("closeSettings");
            for (int page = 0; page < sheet.tabs()->count(); ++page) {
                sheet.sections()->setCurrentRow(page);
                QCoreApplication::processEvents();
                for (const Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
                    sheet.sections()->setFocus();
                    bool metClose = false;
                    bool backToSections = false;
                    QStringList path;
                    for (int step = 0; step < 80 && !backToSections; ++step) {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
                        QWidget *now = QApplication::focusWidget();
                        path << (now ? QString::fromLatin1(now->metaObject()->className()) + ":" + now->objectName() : "-");
                        metClose = metClose || now == close;
                        backToSections = now == sheet.sections();
                    }
                    QVERIFY2(metClose && backToSections,
                             qPrintable(sheet.tabs()->tabText(page) + (direction ? " backwards: " : ": ") + path.join(' ')));
                }
            }
        }
        Background::finish();
    }

    // Every Tab stop of every section is a control a user sees and a screen reader names, and
    // the one object of the sheet that says it is focused: not the section's row as well, nor
    // the page's tab.
    void everyTabStopIsSeenNamedAndAloneFocused()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            QStringList faults;
            for (int page = 0; page < sheet.tabs()->count(); ++page) {
                sheet.sections()->setCurrentRow(page);
                QCoreApplication::processEvents();
                sheet.sections()->setFocus();
                for (const QString &fault : tabStopFaults(&sheet))
                    faults << sheet.tabs()->tabText(page) + ": " + fault;
                for (const QString &fault : focusFaultsAtEveryTabStop(&sheet))
                    faults << sheet.tabs()->tabText(page) + ": " + fault;
            }
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        }
        Background::finish();
    }

    // The connection test's alert gives the keyboard back to Test Connection, where the user
    // pressed it: while the test ran the button was disabled and Qt moved the focus on to the
    // model picker, where the next key would change the model.
    void theConnectionTestsAlertGivesTheKeyboardBackToTestConnection()
    {
        FakeHttpServer server;
        server.enqueue(FakeMessages::json(QStringLiteral("ok")));
        WidgetPrompter prompter;
        {
            FullSheet full(m_scratch->prefs(), *m_logger, prompter, server.url());
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            openSection(sheet, "Claude AI");
            auto *key = sheet.findChild<QLineEdit *>("anthropicKey");
            auto *test = sheet.findChild<QPushButton *>("testConnection");
            QVERIFY(key && test && key->isVisible());
            key->setFocus();
            QTest::keyClicks(key, QStringLiteral("sk-ant-api03-typed"));
            QTest::keyClick(key, Qt::Key_Tab);
            QTest::keyClick(key, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(test));
            QTest::keyClick(test, Qt::Key_Space);

            QString alert;
            QWidget *focusedUnderTheAlert = nullptr;
            QVERIFY(waitUntil([&] {
                QWidget *modal = QApplication::activeModalWidget();
                if (alert.isEmpty() && modal && modal != &sheet) {
                    focusedUnderTheAlert = sheet.focusWidget();
                    alert = modal->findChild<QLabel *>("qt_msgbox_informativelabel")
                                ? modal->findChild<QLabel *>("qt_msgbox_informativelabel")->text()
                                : modal->windowTitle();
                    QTest::keyClick(modal, Qt::Key_Return);
                }
                return !alert.isEmpty() && !QApplication::activeModalWidget();
            }));
            QCOMPARE(alert, QStringLiteral("Connection successful! Your API key is valid."));
            QCOMPARE(focusedUnderTheAlert, static_cast<QWidget *>(test));
            QCOMPARE(sheet.focusWidget(), static_cast<QWidget *>(test));
            QVERIFY(test->isEnabled());
        }
        Background::finish();
    }

    // Save, pressed by keyboard, is disabled while it saves and stays so once the key is
    // stored; typing a new key enables it again, and every keystroke stays in the key field.
    void typingANewKeyAfterSavingOneStaysInTheField()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            openSection(sheet, "Claude AI");
            auto *key = sheet.findChild<QLineEdit *>("anthropicKey");
            auto *save = sheet.findChild<QPushButton *>("saveKey");
            key->setFocus();
            QTest::keyClicks(key, QStringLiteral("sk-ant-api03-first"));
            QTest::keyClick(key, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(save));
            QTest::keyClick(save, Qt::Key_Space);
            QTRY_VERIFY(full.keychain.hasAPIKey(KeychainService::account()) && save->text() == QStringLiteral("Save"));
            QVERIFY(!save->isEnabled());

            QTest::mouseClick(key, Qt::LeftButton);
            QTest::keyClick(key, Qt::Key_End);
            QTest::keyClick(key, Qt::Key_X);
            QVERIFY(save->isEnabled());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("yz"));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(key));
            QCOMPARE(key->text(), QStringLiteral("sk-ant-api03-firstxyz"));
        }
        Background::finish();
    }

    // The section keys step to the next or previous section from every control of every
    // section, from the section list and from Close, and wrap at either end.
    void sectionKeysWorkFromEveryControl()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            QVERIFY(shownActive(sheet));
            const struct {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                int by;
            } keys[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                        {Qt::Key_PageDown, Qt::ControlModifier, 1},
                        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                        {Qt::Key_PageUp, Qt::ControlModifier, -1}};
            const int count = sheet.tabs()->count();
            QStringList stuck;
            int tried = 0;
            for (int page = 0; page < count; ++page) {
                sheet.sections()->setCurrentRow(page);
                QCoreApplication::processEvents();
                QList<QWidget *> controls{sheet.sections(), sheet.findChild<QWidget *>("closeSettings")};
                for (QWidget *w : sheet.tabs()->currentWidget()->findChildren<QWidget *>())
                    if (isField(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                        controls << w;
                for (QWidget *control : std::as_const(controls)) {
                    for (const auto &k : keys) {
                        sheet.sections()->setCurrentRow(page);
                        control->setFocus();
                        QTest::keyClick(control, k.key, k.modifiers);
                        ++tried;
                        if (sheet.tabs()->currentIndex() != (page + k.by + count) % count)
                            stuck << sheet.tabs()->tabText(page) + ": " + control->metaObject()->className() + "#"
                                         + control->objectName() + " " + QKeySequence(k.key | k.modifiers).toString();
                    }
                }
            }
            QVERIFY(tried > 100);
            QVERIFY2(stuck.isEmpty(), qPrintable(stuck.join('\n')));
        }
        Background::finish();
    }

    // A screen reader names every field of every section: each input has an accessible name, its
    // own or its label's.
    void everyFieldOfEverySectionHasAnAccessibleName()
    {
        {
            FullSheet full(m_scratch->prefs(), *m_logger, *m_prompter);
            SettingsSheet &sheet = full.sheet;
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QStringList unnamed;
            int checked = 0;
            for (int i = 0; i < sheet.tabs()->count(); ++i) {
                // A page builds its controls when first shown.
                sheet.tabs()->setCurrentIndex(i);
                QCoreApplication::processEvents();
                for (QWidget *w : sheet.tabs()->currentWidget()->findChildren<QWidget *>()) {
                    if (!isField(w))
                        continue;
                    ++checked;
                    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
                    if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty())
                        unnamed << sheet.tabs()->tabText(i) + ": " + QString::fromLatin1(w->metaObject()->className())
                                       + QLatin1Char('#') + w->objectName();
                }
            }
            QVERIFY(checked > 30);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
        }
        Background::finish();
    }

    void importAndResetRedrawTheOpenSheet()
    {
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter);
        const auto report = SettingsTransfer::importJson(
            m_scratch->prefs(), R"({"tabWidth": 6, "theme": "dark", "editorFontSize": 18, "ShowFileIcons": false})");
        QVERIFY(!report.error);
        QCOMPARE(control<QSpinBox>(sheet, "tabWidth")->value(), 6);
        QCOMPARE(control<QComboBox>(sheet, "theme")->currentText(), QString("Dark"));
        QCOMPARE(control<QSlider>(sheet, "editorFontSize")->value(), 18);
        QVERIFY(!control<QCheckBox>(sheet, "ShowFileIcons")->isChecked());

        // Reset asks first: Cancel keeps every value, Reset puts back every default.
        m_prompter->answerAlert("Cancel");
        sheet.resetSettings();
        QCOMPARE(m_prompter->lastQuestion().title, QString("Reset All Settings?"));
        QCOMPARE(m_prompter->lastQuestion().message,
                 QString("This will reset all settings to their default values. This action cannot be undone."));
        QCOMPARE(m_prompter->lastQuestion().style, Prompter::Style::Warning);
        QCOMPARE(control<QSpinBox>(sheet, "tabWidth")->value(), 6);
        m_prompter->answerAlert("Reset");
        sheet.resetSettings();
        expectDefaults(sheet);
    }

    void browseStoresTheChosenFolderCleanedAndCancelKeepsTheOldOne()
    {
        m_scratch->prefs().setValue("defaultRepositoryPath", "/srv/old");
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter);
        QPushButton *browse = nullptr;
        for (QPushButton *button : sheet.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Browse..."))
                browse = button;
        QVERIFY(browse);
        m_prompter->answerFolder(std::nullopt);
        browse->click();
        QCOMPARE(m_prompter->lastQuestion().kind, ScriptedPrompter::Kind::ChooseFolder);
        QCOMPARE(m_prompter->lastQuestion().title, QString("Default Repository Location"));
        QCOMPARE(m_prompter->lastQuestion().initialText, QString("/srv/old"));
        QCOMPARE(m_scratch->prefs().value("defaultRepositoryPath"), QVariant("/srv/old"));
        m_prompter->answerFolder(QStringLiteral("/srv/new/../repos/"));
        browse->click();
        QCOMPARE(m_scratch->prefs().value("defaultRepositoryPath"), QVariant("/srv/repos"));
        QCOMPARE(control<QLineEdit>(sheet, "defaultRepositoryPath")->text(), QString("/srv/repos"));
    }

    void debugLoggingSwitchesTheRunningLoggerAndSaysSo()
    {
        SettingsViewModel settings(m_scratch->prefs(), *m_logger);
        SettingsSheet sheet(settings, *m_prompter);
        QCheckBox *debug = control<QCheckBox>(sheet, "enableDebugLogging");
        for (bool on : {true, false}) {
            debug->click();
            QCOMPARE(m_logger->isDebugEnabled(), on);
            QCOMPARE(m_scratch->prefs().value("enableDebugLogging"), QVariant(on));
            QTRY_VERIFY(!m_logger->entries().isEmpty());
            const LogEntry last = m_logger->entries().last();
            QCOMPARE(last.message, QString(on ? "Debug logging enabled" : "Debug logging disabled"));
            QCOMPARE(last.level, LogLevel::info);
        }
    }
};

ZW_QTEST_MAIN(SettingsSheetTest)
#include "tst_SettingsSheet.moc"
