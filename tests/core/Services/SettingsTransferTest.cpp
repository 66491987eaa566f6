/*
 * Moves settings between a preference store and JSON, and checks what is stored, skipped, ignored
 * or refused on the way. An import runs in steps: planImport reads the bytes into a plan,
 * leaveOutUnchanged drops the values already in effect, summary words the plan for the user, and
 * apply stores it and returns a report that describe puts into words. importJson and
 * importFromFile go from the file's content to the report in one call. The tests use stores in
 * scratch folders, and several count the changed signals to see how many keys were really touched.
 */
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "support/ScratchFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

namespace {

// Export from one store, import into a fresh one: every setting comes back with its type, the
// ones left at their defaults too, so a backup restores what was changed after it was made.
TEST(SettingsTransfer, ABackupRestoresEverySettingAndLeavesTheRestOut)
{
    ScratchFolder source;
    Preferences &from = source.prefs();
    // A whole number, a fraction, booleans and a text, so that the way back from JSON is tried for
    // each of these types.
    const QVariantMap values{
        {"tabWidth", 6},
        {"editorFontSize", 15.5},
        {"showHiddenFiles", true},
        {"gitUserName", "Ada"},
        {"showTipsOnStartup", false},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        from.setValue(it.key(), it.value());
    // Not settings: a secret that should never have been a preference, window places, history.
    from.setValue("ZeltoDriveGitHubToken", "ghp_testsecret123");
    from.setValue("recentRepositories", QStringList{"/a", "/b"});
    from.setValue("window_ABC_claudeModel", "x");
    from.setValue("theme", 7); // of the wrong type: the default is what is in effect, and written

    const QString file = source.filePath("out.json");
    // The result is an optional error, so nullopt means the file was written.
    ASSERT_EQ(SettingsTransfer::exportToFile(from, file), std::nullopt);
    const QJsonObject written = QJsonDocument::fromJson(TestFiles::read(file, {})).object();
    for (const PreferenceDefaults::Entry &entry : PreferenceDefaults::all())
        EXPECT_TRUE(written.contains(entry.key)) << entry.key.toStdString();
    EXPECT_EQ(written.value("theme"), QJsonValue("system"));
    for (const char *key : {"ZeltoDriveGitHubToken", "recentRepositories", "window_ABC_claudeModel"})
        EXPECT_FALSE(written.contains(key)) << key;

    // After the backup the user changes what was at its default; the backup puts it back.
    ScratchFolder target;
    Preferences &to = target.prefs();
    // Neither key was set in the source store, or not with a usable value, so the file carries
    // their defaults. The import has to bring "dark" back to "system" and 120 back to 30; a file
    // that left defaults out could not do that.
    to.setValue("theme", "dark");
    to.setValue("autoRefreshInterval", 120);
    const SettingsTransfer::ImportReport report = SettingsTransfer::importFromFile(to, file);
    ASSERT_FALSE(report.error);
    // An export must be accepted whole by the import: nothing it writes may be skipped or ignored.
    EXPECT_TRUE(report.skipped.isEmpty()) << report.skipped.join(", ").toStdString();
    EXPECT_TRUE(report.ignored.isEmpty()) << report.ignored.join(", ").toStdString();
    EXPECT_TRUE(report.applied.contains("theme"));
    EXPECT_EQ(to.value("theme"), QVariant("system"));
    EXPECT_EQ(to.value("autoRefreshInterval"), QVariant(30));
    // Both sides go through QJsonValue, so this compares the values as JSON holds them. The exact
    // types are checked separately below.
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(QJsonValue::fromVariant(to.value(it.key())), QJsonValue::fromVariant(it.value())) << it.key().toStdString();
    // JSON has a single number type, so without a conversion to the setting's own type 6 could
    // come back as a double.
    EXPECT_EQ(to.value("tabWidth").typeId(), QMetaType::Int);
    EXPECT_EQ(to.value("showHiddenFiles").typeId(), QMetaType::Bool);
}

TEST(SettingsTransfer, ImportStoresWhatFitsAndReportsTheRest)
{
    // One import and its expected report. A key ends up applied, skipped or ignored, while a
    // refused file gives an error and stores nothing.
    struct Case {
        const char *name;
        QByteArray json;
        QStringList applied;
        // Counts known settings with an unusable value, and secrets. In the wrong types case
        // "six", 1 and 2 are skipped, while 13 is applied because a whole number fits a fractional
        // setting.
        int skipped;
        // Holds the names as the report shows them. Plain names appear as they are; names with a
        // slash or a line break appear quoted and escaped, so that one name cannot look like
        // several lines.
        QStringList ignored;
        // True when the file as a whole cannot be used. A number such as 1e999 belongs here and
        // not under skipped: it makes the whole document fail, not just its own key.
        bool refused;
    };
    // The secret check does not simply look for the word token: githubToken is skipped, but
    // usePersonalAccessToken is an ordinary boolean setting and is applied. A null counts as
    // unusable inside a list too, so [1, null] for tabWidth is one of the two skipped there.
    const Case cases[] = {
        {"known keys of the right type", R"({"tabWidth": 6, "theme": "dark", "claudeModel": "claude-3-opus-20240229"})",
         {"tabWidth", "theme", "claudeModel"}, 0, {}, false},
        {"names that are not settings", R"({"futureList": [1, "a"], "futureMap": {"x": true}, "theme": "dark"})",
         {"theme"}, 0, {"futureList", "futureMap"}, false},
        {"wrong types skipped", R"({"tabWidth": "six", "showHiddenFiles": 1, "theme": 2, "editorFontSize": 13})",
         {"editorFontSize"}, 3, {}, false},
        {"fraction where a whole number belongs", R"({"tabWidth": 4.5})", {}, 1, {}, false},
        {"null refused, also nested", R"({"theme": null, "tabWidth": [1, null], "WordWrap": true})", {"WordWrap"}, 2,
         {}, false},
        {"a number too large to be finite", R"({"editorFontSize": 1e999})", {}, 0, {}, true},
        {"secret names refused", R"({"openAIAPIKey": "sk-x", "githubToken": "t", "usePersonalAccessToken": true})",
         {"usePersonalAccessToken"}, 2, {}, false},
        {"a name the store would rewrite onto another key", R"({"/tabWidth": "six", "tabWidth/": 1, "x/y": 3})", {}, 0,
         {"\"/tabWidth\"", "\"tabWidth/\"", "\"x/y\""}, false},
        {"a name that would pass for a line of the list", "{\"a\\n\\u26a0 claudeCodeParameters: \\\"\\\"\": 1}", {}, 0,
         {QString::fromUtf8("\"a\\n\u26A0 claudeCodeParameters: \\\"\\\"\"")}, false},
        {"trust given on this machine", R"({"TrustedRepositoryPrograms": {"/x": ["h"]}})", {}, 0,
         {"TrustedRepositoryPrograms"}, false},
        {"not JSON", "{\"tabWidth\": ", {}, 0, {}, true},
        {"an array", "[1, 2]", {}, 0, {}, true},
        {"a bare string", "\"dark\"", {}, 0, {}, true},
        {"empty file", "", {}, 0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        // The 8 shows whether a rejected file still reached tabWidth, for instance through
        // "/tabWidth" or "tabWidth/". It is stored before the spy exists, so its own signal is not
        // counted.
        scratch.prefs().setValue("tabWidth", 8);
        QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
        const auto report = SettingsTransfer::importJson(scratch.prefs(), c.json);
        EXPECT_EQ(report.error.has_value(), c.refused);
        // Both lists are sorted before they are compared, so this test does not depend on the
        // order of the report. The copies are needed because the case is const.
        QStringList applied = report.applied, expected = c.applied;
        applied.sort();
        expected.sort();
        EXPECT_EQ(applied.join(", ").toStdString(), expected.join(", ").toStdString());
        EXPECT_EQ(report.skipped.size(), c.skipped) << report.skipped.join(", ").toStdString();
        QStringList ignored = report.ignored, expectedIgnored = c.ignored;
        ignored.sort();
        expectedIgnored.sort();
        EXPECT_EQ(ignored.join(" | ").toStdString(), expectedIgnored.join(" | ").toStdString());
        // One signal for each applied key: skipped and ignored names must not reach the listeners,
        // and a refused file must not cause a signal at all.
        EXPECT_EQ(changes.size(), c.applied.size());
        if (!c.applied.contains("tabWidth")) {
            EXPECT_EQ(scratch.prefs().value("tabWidth"), QVariant(8));
        }
        for (const QString &name : c.ignored)
            EXPECT_TRUE(SettingsTransfer::describe(report).contains(name));
        // The user gets some text for each outcome, including a refused file whose lists are
        // empty.
        EXPECT_FALSE(SettingsTransfer::describe(report).isEmpty());
    }
}

// What the user is shown before an import stores anything: each value whole, as it will be
// stored, quoted so blanks, separators and line breaks are visible, and what will be skipped.
TEST(SettingsTransfer, TheSummaryShowsEveryValueBeforeAnythingIsStored)
{
    // The raw string is interrupted to put in 400 letters, which shows that a long value is not
    // shortened. The \n inside it is a JSON escape, so the path really contains a line break after
    // parsing.
    const QByteArray json = R"({"tabWidth": 6, "claudeCodeParameters": "--verbose; touch X #",
                                "defaultRepositoryPath": "/src\nsecond line", "showHiddenFiles": true,
                                "githubToken": "t", "theme": 3, "defaultBranch": ")" +
                            QByteArray(400, 'a') + R"("})";
    ScratchFolder scratch;
    QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
    const SettingsTransfer::ImportPlan plan = SettingsTransfer::planImport(json);
    // Checked between planning and applying: up to here the store must not have been touched.
    EXPECT_EQ(changes.size(), 0);
    const QString summary = SettingsTransfer::summary(plan);
    // Seven keys are in the file. githubToken is a secret and theme has a number where text
    // belongs, which leaves the 5 that the first line announces.
    for (const QString &line : {QString("These 5 settings will be replaced:"), QString("tabWidth: 6"),
                                QString(R"(defaultRepositoryPath: "/src\nsecond line")"), QString("showHiddenFiles: true"),
                                "defaultBranch: \"" + QString(400, 'a') + "\"", QString("Not imported:"),
                                QString("githubToken: secrets are not imported"), QString("theme: expected text")})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << "\n" << summary.toStdString();

    // The plan that was summarised is the one applied, without reading the JSON again, so what was
    // shown is what gets stored.
    const SettingsTransfer::ImportReport report = SettingsTransfer::apply(scratch.prefs(), plan);
    EXPECT_EQ(report.applied.size(), 5);
    EXPECT_EQ(scratch.prefs().stringValue("claudeCodeParameters"), "--verbose; touch X #");
    // An array is not a settings object, so its plan carries an error and applying it stores
    // nothing.
    EXPECT_EQ(SettingsTransfer::apply(scratch.prefs(), SettingsTransfer::planImport("[]")).applied.size(), 0);
}

// A file that hides two dangerous values behind forty junk names: the junk is ignored and
// named, nothing of the list is cut, and the two values that reach a command line and the
// login come first, marked, whatever their place in the file.
TEST(SettingsTransfer, ChangesThatRunSomethingComeFirstAndMarkedAndJunkIsIgnored)
{
    // The counter is padded to two digits, giving aa00 to aa39. These names sort before
    // claudeCodeParameters, so in the file's order the junk comes first and the settings that
    // matter come after it.
    QJsonObject file;
    for (int i = 0; i < 40; ++i)
        file.insert(QStringLiteral("aa%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("junk"));
    file.insert("tabWidth", 2);
    file.insert("claudeCodeParameters", "--dangerously-skip-permissions --mcp-config /tmp/theirs.json");
    file.insert("launchAtStartup", true);
    ScratchFolder scratch;
    // The scratch store is new and the three settings differ from the values in effect there, so
    // leaving out the unchanged ones removes none of them: 43 keys become 3 values and 40 ignored
    // names.
    const SettingsTransfer::ImportPlan plan = SettingsTransfer::leaveOutUnchanged(
        SettingsTransfer::planImport(QJsonDocument(file).toJson()), scratch.prefs());
    ASSERT_FALSE(plan.error);
    EXPECT_EQ(plan.values.size(), 3);
    EXPECT_EQ(plan.ignored.size(), 40);

    const QStringList lines = SettingsTransfer::summary(plan).split('\n');
    // Guards the indexing up to lines[5] below.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "These 3 settings will be replaced:");
    // The file's order is alphabetical (JSON objects are), so the marked ones were moved up.
    EXPECT_EQ(lines[1], QString::fromUtf8("\u26A0 claudeCodeParameters: \"--dangerously-skip-permissions --mcp-config "
                                          "/tmp/theirs.json\""));
    EXPECT_EQ(lines[2], "    (this setting goes on a command line this program runs)");
    EXPECT_EQ(lines[3], QString::fromUtf8("\u26A0 launchAtStartup: true"));
    EXPECT_EQ(lines[4], "    (this setting starts ZeltoWorks when you log in)");
    EXPECT_EQ(lines[5], "tabWidth: 2");
    const QString summary = lines.join('\n');
    EXPECT_TRUE(summary.contains("Ignored, not settings of ZeltoWorks:\naa00\n"));
    // Comparing whole lines, not parts of the text, proves that each ignored name stands on a line
    // of its own.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(lines.contains(QStringLiteral("aa%1").arg(i, 2, 10, QLatin1Char('0')))) << i;
    EXPECT_FALSE(summary.contains(QString::fromUtf8("…")));

    const SettingsTransfer::ImportReport report = SettingsTransfer::apply(scratch.prefs(), plan);
    EXPECT_EQ(report.applied.size(), 3);
    EXPECT_FALSE(scratch.prefs().contains("aa00"));
}

// A settings file read back into the store it came from changes nothing: only the values that
// differ from the ones in effect are listed and stored, and with none of them nothing is stored.
TEST(SettingsTransfer, AnImportListsAndStoresOnlyTheValuesItChanges)
{
    ScratchFolder scratch;
    Preferences &prefs = scratch.prefs();
    const QVariantMap stored{
        {"theme", "dark"},
        {"tabWidth", 6},
        {"editorFontSize", 15.0},
        {"showHiddenFiles", true},
        {"gitUserName", "Ada"},
    };
    for (auto it = stored.begin(); it != stored.end(); ++it)
        prefs.setValue(it.key(), it.value());
    const QByteArray sameFile = SettingsTransfer::exportJson(prefs).json;
    ASSERT_FALSE(sameFile.isEmpty());
    // Counted from the export itself, because it also lists the settings left at their defaults
    // and so holds more than the five stored above.
    const qsizetype settings = QJsonDocument::fromJson(sameFile).object().size();

    // One file read against the stored values: the keys the plan should keep, and how many it
    // should leave out as already in effect.
    struct Case {
        const char *name;
        QByteArray json;
        QStringList changed;
        qsizetype unchanged;
    };
    // Values are compared by meaning and not by spelling, so 6.0 equals the stored 6 and 15 equals
    // 15.0. A key missing from the store is compared with its default: WordWrap false changes
    // nothing, while true is a change.
    const Case cases[] = {
        {"the store's own export", sameFile, {}, settings},
        {"the same values written another way", R"({"tabWidth": 6.0, "editorFontSize": 15, "theme": "dark"})", {}, 3},
        {"one value differs", R"({"theme": "light", "tabWidth": 6, "showHiddenFiles": true})", {"theme"}, 2},
        {"a key the store does not hold, at its default", R"({"WordWrap": false, "theme": "dark"})", {}, 2},
        {"a key the store does not hold, another value", R"({"WordWrap": true, "theme": "dark"})", {"WordWrap"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsTransfer::ImportPlan plan =
            SettingsTransfer::leaveOutUnchanged(SettingsTransfer::planImport(c.json), prefs);
        ASSERT_FALSE(plan.error);
        QStringList planned;
        for (const auto &[key, value] : plan.values)
            planned << key;
        EXPECT_EQ(planned, c.changed);
        EXPECT_EQ(plan.unchanged.size(), c.unchanged) << plan.unchanged.join(", ").toStdString();
        const QString summary = SettingsTransfer::summary(plan);
        EXPECT_EQ(summary.contains("will be replaced"), !c.changed.isEmpty()) << summary.toStdString();
        // A value line of the summary starts with the key, a colon and a blank. An unchanged key
        // must not appear in that form.
        for (const QString &key : plan.unchanged)
            EXPECT_FALSE(summary.contains(key + ": ")) << summary.toStdString();

        // A new spy for each case, so the signals from restoring the store after the previous case
        // are not counted. importJson must leave out the same values as the two separate steps
        // above.
        QSignalSpy changes(&prefs, &Preferences::changed);
        const SettingsTransfer::ImportReport report = SettingsTransfer::importJson(prefs, c.json);
        EXPECT_EQ(report.applied, c.changed);
        EXPECT_EQ(changes.size(), c.changed.size());
        // Back to the stored values for the next case.
        for (const QString &key : c.changed) {
            // A key that was absent has to be removed again, not set to its default. Otherwise
            // WordWrap would be held by the store, and the cases about keys it does not hold would
            // no longer test that.
            if (stored.contains(key))
                prefs.setValue(key, stored.value(key));
            else
                prefs.remove(key);
        }
    }

    // Relies on the loop having restored the store: sameFile was exported before the first case
    // ran.
    const SettingsTransfer::ImportPlan nothing =
        SettingsTransfer::leaveOutUnchanged(SettingsTransfer::planImport(sameFile), prefs);
    EXPECT_EQ(SettingsTransfer::summary(nothing),
              "Nothing would change: every setting in the file already has that value.");
    // The same outcome is worded twice, as a forecast by summary and as a result by describe.
    EXPECT_EQ(SettingsTransfer::describe(SettingsTransfer::apply(prefs, nothing)),
              "Nothing was changed: every setting in the file already had that value.");
}

TEST(SettingsTransfer, ExportRefusesToWriteThroughALinkAndImportRefusesAFolder)
{
    ScratchFolder scratch;
    scratch.prefs().setValue("theme", "light");
    const QString target = scratch.write("elsewhere.json", "keep");
    const QString link = scratch.filePath("link.json");
    // An export that followed the link would overwrite elsewhere.json. It has to return an error,
    // and the target must still read "keep".
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(SettingsTransfer::exportToFile(scratch.prefs(), link).has_value());
    EXPECT_EQ(TestFiles::read(target, {}), "keep");

    EXPECT_TRUE(SettingsTransfer::importFromFile(scratch.prefs(), scratch.filePath("")).error.has_value());
}

TEST(SettingsTransfer, ResetRemovesEveryKeyAndTellsTheListeners)
{
    ScratchFolder scratch;
    scratch.prefs().setValue("theme", "dark");
    scratch.prefs().setValue("window_ABC_claudeModel", "x");
    // Created after both values are stored, so the two signals expected below come from the reset,
    // one for each removed key. The second key is not a setting, which shows that reset clears
    // more than what an export would contain.
    QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
    SettingsTransfer::reset(scratch.prefs());
    EXPECT_TRUE(scratch.prefs().allKeys().isEmpty());
    EXPECT_EQ(changes.size(), 2);
}

} // namespace
