#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "Views/Settings/SettingsSheet.h"
#include "support/ScratchFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

class SettingsSheetTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<Logger> m_logger;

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
    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        m_logger = std::make_unique<Logger>(m_scratch->filePath("Logs"), false);
    }
    void cleanup()
    {
        m_logger.reset();
        m_scratch.reset();
    }

    void anEmptyStoreShowsEveryDefaultAndControlsStoreAtOnce()
    {
        SettingsSheet sheet(m_scratch->prefs(), *m_logger);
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

    void dependentControlsFollowTheirSwitchAndKeepTheirValues()
    {
        m_scratch->prefs().setValue("twoPhaseCommit", false);
        SettingsSheet sheet(m_scratch->prefs(), *m_logger);
        sheet.show();
        QCheckBox *ai = control<QCheckBox>(sheet, "enableAICommitMessages");
        QCheckBox *twoPhase = control<QCheckBox>(sheet, "twoPhaseCommit");
        QVERIFY(twoPhase->isEnabled());
        ai->click();
        QVERIFY(!twoPhase->isEnabled());
        ai->click();
        QVERIFY(twoPhase->isEnabled() && !twoPhase->isChecked());

        sheet.tabs()->setCurrentIndex(0);
        QComboBox *interval = control<QComboBox>(sheet, "SUScheduledCheckInterval");
        QVERIFY(interval->isVisibleTo(&sheet));
        control<QCheckBox>(sheet, "SUEnableAutomaticChecks")->click();
        QVERIFY(!interval->isVisibleTo(&sheet));
        QVERIFY(!m_scratch->prefs().contains("SUScheduledCheckInterval"));
    }

    void importAndResetRedrawTheOpenSheet()
    {
        SettingsSheet sheet(m_scratch->prefs(), *m_logger);
        const auto report = SettingsTransfer::importJson(
            m_scratch->prefs(), R"({"tabWidth": 6, "theme": "dark", "editorFontSize": 18, "ShowFileIcons": false})");
        QVERIFY(!report.error);
        QCOMPARE(control<QSpinBox>(sheet, "tabWidth")->value(), 6);
        QCOMPARE(control<QComboBox>(sheet, "theme")->currentText(), QString("Dark"));
        QCOMPARE(control<QSlider>(sheet, "editorFontSize")->value(), 18);
        QVERIFY(!control<QCheckBox>(sheet, "ShowFileIcons")->isChecked());

        SettingsTransfer::reset(m_scratch->prefs());
        expectDefaults(sheet);
    }

    void debugLoggingSwitchesTheRunningLoggerAndSaysSo()
    {
        SettingsSheet sheet(m_scratch->prefs(), *m_logger);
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

QTEST_MAIN(SettingsSheetTest)
#include "tst_SettingsSheet.moc"
