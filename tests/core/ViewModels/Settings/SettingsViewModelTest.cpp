/*
 * Checks the settings view model: the font list it offers, the refresh interval it reads, the
 * editor font size it keeps, the notifications it posts and how it imports a JSON file. Most tests
 * build a ScratchFolder, whose preferences are both the model's input and the place where results
 * are read back. An import finishes asynchronously, so its tests script the prompter's answers
 * first, call importSettings, wait for transferFinished to be counted, and only then look at the
 * last question and the stored values.
 */
#include "Services/Logger.h"
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QSignalSpy>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TEST(SettingsViewModel, MonospacedFamiliesPutKnownOnesFirstAndKeepTheStoredOne)
{
    struct Case {
        const char *name;
        QStringList available;
        QString current;
        QStringList expected;
    };
    // In the first case "DejaVu Sans Mono" moves ahead of "Liberation Mono" although the system
    // lists them the other way round, and "Sans" is dropped because nothing in its name marks it
    // as monospaced. "Monospace" is expected in every row without being installed in any. In the
    // last row the stored "SF Mono" comes even before it.
    const Case cases[] = {
        {"known families lead, in their own order; name matches follow in the system's order",
         {"Fira Code", "Liberation Mono", "Sans", "DejaVu Sans Mono", "Courier 10 Pitch"},
         "Monospace",
         {"Monospace", "DejaVu Sans Mono", "Liberation Mono", "Fira Code", "Courier 10 Pitch"}},
        {"case counts", {"somemono", "Serif"}, "Monospace", {"Monospace"}},
        {"a stored family that is not installed is still shown", {"Hack Mono"}, "SF Mono",
         {"SF Mono", "Monospace", "Hack Mono"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsViewModel::monospacedFamilies(c.available, c.current), c.expected) << c.name;
}

// What the repository's refresh timer gets from "Auto-refresh interval": each choice of the
// picker, "Never" as no timer, and anything else as the default the picker shows.
TEST(SettingsViewModel, AutoRefreshSecondsFollowThePickersChoices)
{
    // The value must equal one of the picker's choices, so 7 and -15 give 30 rather than the
    // nearest choice. The type matters too: 15.0 is taken as 15, while the string "15" falls back
    // to 30. A stored 0 means no timer, which differs from nothing stored.
    const std::pair<QVariant, std::optional<int>> cases[] = {
        {QVariant(), 30},         {QVariant(15), 15},      {QVariant(qint64(60)), 60}, {QVariant(300), 300},
        {QVariant(0), std::nullopt}, {QVariant(7), 30},    {QVariant(-15), 30},        {QVariant("15"), 30},
        {QVariant(15.0), 15},
    };
    for (const auto &[stored, expected] : cases) {
        // A new folder for each case keeps the previous case's interval out of this one.
        ScratchFolder scratch;
        // An invalid QVariant stands for a key that was never written, so nothing is stored for
        // it.
        if (stored.isValid())
            scratch.prefs().setValue(QStringLiteral("autoRefreshInterval"), stored);
        EXPECT_EQ(SettingsViewModel::autoRefreshSeconds(scratch.prefs()), expected) << stored.toString().toStdString();
    }
}

TEST(SettingsViewModel, EditorFontSizeStartsAtTwelveForZeroOrNothingAndStaysInRange)
{
    ScratchFolder scratch;
    Logger logger(scratch.filePath("Logs"), false);
    SettingsViewModel model(scratch.prefs(), logger);
    EXPECT_DOUBLE_EQ(model.editorFontSize(), 12.0);
    // A stored zero reads the same as a missing value, so the getter gives 12 in both cases.
    scratch.prefs().setValue("editorFontSize", 0);
    EXPECT_DOUBLE_EQ(model.editorFontSize(), 12.0);
    model.setEditorFontSize(16);
    EXPECT_EQ(scratch.prefs().value("editorFontSize"), QVariant(16.0));
    // The setter limits the size before it stores it: 99 is written as 24, so the preferences
    // themselves never hold the 99.
    model.setEditorFontSize(99);
    EXPECT_EQ(scratch.prefs().value("editorFontSize"), QVariant(24.0));
}

TEST(SettingsViewModel, ANewEditorFontOrSizeIsAnnouncedOnce)
{
    ScratchFolder scratch;
    Logger logger(scratch.filePath("Logs"), false);
    NotificationCenter center;
    QStringList heard;
    // The lambda writes into the local list, which is declared before the center and so outlives
    // it.
    QObject::connect(&center, &NotificationCenter::posted, [&](const Notification &n) { heard << n.name; });
    SettingsViewModel model(scratch.prefs(), logger, &center);
    model.set("editorFontName", "DejaVu Sans Mono");
    model.set("editorFontName", "DejaVu Sans Mono"); // the picker refreshed: nothing new
    model.setEditorFontSize(15);
    model.set("theme", "dark");
    // Four calls give two posts: the first font name and the size 15. The repeated name and the
    // theme add none, and both posts share one name, so a listener cannot tell a font change from
    // a size change by the name alone.
    EXPECT_EQ(heard, (QStringList{"EditorFontChanged", "EditorFontChanged"}));
}

// An import shows what it would store and stores nothing until the user agrees; a file that
// cannot be imported (not JSON, a FIFO) says so and changes nothing.
TEST(SettingsViewModel, ImportAsksWithEveryValueBeforeStoringAny)
{
    ScratchFolder scratch;
    Logger logger(scratch.filePath("Logs"), false);
    SettingsViewModel model(scratch.prefs(), logger);
    const QString file = scratch.write("shared.json", R"({"claudeCodeParameters": "--verbose; touch X #", "theme": "dark"})");
    // The spy lives for the whole test and its count keeps growing, which is why the waits below
    // expect 1, then 2, then one more than before.
    QSignalSpy finished(&model, &SettingsViewModel::transferFinished);

    {
        // Each import gets its own prompter, so an answer left unused by one run cannot reach the
        // next.
        ScriptedPrompter prompter;
        prompter.answerOpenFile(file);
        prompter.answerAlert(QStringLiteral("Cancel"));
        model.importSettings(prompter);
        ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        const ScriptedPrompter::Question asked = prompter.lastQuestion();
        EXPECT_EQ(asked.buttons, (QStringList{"Import", "Cancel"}));
        // The value has to appear whole and quoted, including what follows the semicolon, because
        // this question is the user's one chance to see it before it is stored.
        EXPECT_TRUE(asked.message.contains(R"(claudeCodeParameters: "--verbose; touch X #")")) << asked.message.toStdString();
        EXPECT_TRUE(asked.message.contains(R"(theme: "dark")"));
        EXPECT_FALSE(scratch.prefs().contains("claudeCodeParameters"));
        EXPECT_FALSE(scratch.prefs().contains("theme"));
    }
    {
        ScriptedPrompter prompter;
        prompter.answerOpenFile(file);
        prompter.answerAlert(QStringLiteral("Import"));
        // An accepted import raises two alerts: the question, answered by button text, and the
        // closing message, answered here by button index.
        prompter.answerAlert(0);
        model.importSettings(prompter);
        ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
        EXPECT_EQ(prompter.lastQuestion().message, QStringLiteral("Imported 2 settings."));
        EXPECT_EQ(scratch.prefs().stringValue("theme"), "dark");
    }

    const QString fifo = scratch.filePath("fifo.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // Mode 0600 lets the owner read it, so permissions are not the reason for the refusal.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char *says;
    } refused[] = {
        {scratch.write("broken.json", "{\"theme\": \"light\",}"), "not valid JSON"},
        {fifo, "could not be read"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.says);
        ScriptedPrompter prompter;
        prompter.answerOpenFile(r.path);
        prompter.answerAlert(0);
        const qsizetype before = finished.size();
        model.importSettings(prompter);
        ASSERT_TRUE(waitUntil([&] { return finished.size() == before + 1; }));
        EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Import Failed"));
        EXPECT_TRUE(prompter.lastQuestion().message.contains(QString::fromUtf8(r.says)))
            << prompter.lastQuestion().message.toStdString();
        EXPECT_EQ(scratch.prefs().stringValue("theme"), "dark");
    }
}

// A file whose every value is already the stored one asks nothing, stores nothing and says so.
TEST(SettingsViewModel, AnImportThatChangesNothingSaysSoAndStoresNothing)
{
    ScratchFolder scratch;
    Logger logger(scratch.filePath("Logs"), false);
    SettingsViewModel model(scratch.prefs(), logger);
    // Both values are stored before the spy on Preferences::changed is attached; otherwise these
    // two writes would be counted as changes made by the import.
    scratch.prefs().setValue("theme", "dark");
    scratch.prefs().setValue("tabWidth", 6);
    const QString file = scratch.write("same.json", R"({"theme": "dark", "tabWidth": 6})");
    QSignalSpy finished(&model, &SettingsViewModel::transferFinished);
    QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
    ScriptedPrompter prompter;
    prompter.answerOpenFile(file);
    prompter.answerAlert(0);
    model.importSettings(prompter);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    const ScriptedPrompter::Question told = prompter.lastQuestion();
    EXPECT_EQ(told.title, QStringLiteral("Nothing to Import"));
    EXPECT_EQ(told.message, QStringLiteral("Nothing was changed: every setting in the file already had that value."));
    // A single OK button shows that this is a notice, not the Import or Cancel question.
    EXPECT_EQ(told.buttons, QStringList{"OK"});
    EXPECT_EQ(changes.size(), 0);
}

} // namespace
