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

// Export from one store, import into a fresh one: every kind of value comes back with its type.
TEST(SettingsTransfer, RoundTripKeepsEveryTypeAndLeavesSecretsOut)
{
    ScratchFolder source;
    Preferences &from = source.prefs();
    const QVariantMap values{
        {"theme", "dark"},
        {"tabWidth", 6},
        {"editorFontSize", 15.5},
        {"showHiddenFiles", true},
        {"recentRepositories", QStringList{"/a", "/b"}},
        {"treeState", QVariantMap{{"open", QVariantList{"src", "docs"}}}},
        {"someFutureKey", 3},
        {"token_usage_data", R"({"month":"2026-12","input":5})"},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        from.setValue(it.key(), it.value());
    // A secret that should never have been a preference must still not leave through an export.
    from.setValue("ZeltoDriveGitHubToken", "ghp_testsecret123");
    from.setValue("badNumber", qInf());

    const QString file = source.filePath("out.json");
    QStringList skipped;
    ASSERT_EQ(SettingsTransfer::exportToFile(from, file, &skipped), std::nullopt);
    const QByteArray written = TestFiles::read(file, {});
    EXPECT_FALSE(written.contains("ghp_testsecret123"));
    EXPECT_TRUE(QJsonDocument::fromJson(written).isObject());
    EXPECT_EQ(skipped.size(), 2) << skipped.join(", ").toStdString();

    ScratchFolder target;
    const SettingsTransfer::ImportReport report = SettingsTransfer::importFromFile(target.prefs(), file);
    ASSERT_FALSE(report.error);
    EXPECT_TRUE(report.skipped.isEmpty()) << report.skipped.join(", ").toStdString();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant got = target.prefs().value(it.key());
        EXPECT_EQ(QJsonValue::fromVariant(got), QJsonValue::fromVariant(it.value())) << it.key().toStdString();
    }
    EXPECT_EQ(target.prefs().value("tabWidth").typeId(), QMetaType::Int);
    EXPECT_EQ(target.prefs().value("showHiddenFiles").typeId(), QMetaType::Bool);
    EXPECT_FALSE(target.prefs().contains("ZeltoDriveGitHubToken"));
}

TEST(SettingsTransfer, ImportStoresWhatFitsAndReportsTheRest)
{
    struct Case {
        const char *name;
        QByteArray json;
        QStringList applied;
        int skipped;
        bool refused;
    };
    const Case cases[] = {
        {"known keys of the right type", R"({"tabWidth": 6, "theme": "dark", "claudeModel": "claude-3-opus-20240229"})",
         {"tabWidth", "theme", "claudeModel"}, 0, false},
        {"unknown keys of any type", R"({"futureList": [1, "a"], "futureMap": {"x": true}})", {"futureList", "futureMap"},
         0, false},
        {"wrong types skipped", R"({"tabWidth": "six", "showHiddenFiles": 1, "theme": 2, "editorFontSize": 13})",
         {"editorFontSize"}, 3, false},
        {"fraction where a whole number belongs", R"({"tabWidth": 4.5})", {}, 1, false},
        {"null refused, also nested", R"({"x": null, "y": [1, null], "z": 1})", {"z"}, 2, false},
        {"a number too large to be finite", R"({"editorFontSize": 1e999})", {}, 0, true},
        {"secret names refused", R"({"openAIAPIKey": "sk-x", "githubToken": "t", "usePersonalAccessToken": true})",
         {"usePersonalAccessToken"}, 2, false},
        {"a name the store would rewrite onto another key", R"({"/tabWidth": "six", "a//b": 1, "c/": 2, "x/y": 3})",
         {"x/y"}, 3, false},
        {"not JSON", "{\"tabWidth\": ", {}, 0, true},
        {"an array", "[1, 2]", {}, 0, true},
        {"a bare string", "\"dark\"", {}, 0, true},
        {"empty file", "", {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        scratch.prefs().setValue("tabWidth", 8);
        QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
        const auto report = SettingsTransfer::importJson(scratch.prefs(), c.json);
        EXPECT_EQ(report.error.has_value(), c.refused);
        QStringList applied = report.applied, expected = c.applied;
        applied.sort();
        expected.sort();
        EXPECT_EQ(applied.join(", ").toStdString(), expected.join(", ").toStdString());
        EXPECT_EQ(report.skipped.size(), c.skipped) << report.skipped.join(", ").toStdString();
        EXPECT_EQ(changes.size(), c.applied.size());
        if (!c.applied.contains("tabWidth")) {
            EXPECT_EQ(scratch.prefs().value("tabWidth"), QVariant(8));
        }
        EXPECT_FALSE(SettingsTransfer::describe(report).isEmpty());
    }
}

// What the user is shown before an import stores anything: each value as it will be stored,
// quoted so blanks, separators and line breaks are visible, and what will be skipped.
TEST(SettingsTransfer, TheSummaryShowsEveryValueBeforeAnythingIsStored)
{
    const QByteArray json = R"({"claudeCodeParameters": "--verbose; touch X #", "tabWidth": 6,
                                "defaultRepositoryPath": "/src\nsecond line", "showHiddenFiles": true,
                                "githubToken": "t", "theme": 3, "long": ")" +
                            QByteArray(400, 'a') + R"("})";
    ScratchFolder scratch;
    QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
    const SettingsTransfer::ImportPlan plan = SettingsTransfer::planImport(json);
    EXPECT_EQ(changes.size(), 0);
    const QString summary = SettingsTransfer::summary(plan);
    for (const char *line : {"These 5 settings will be replaced:", "claudeCodeParameters: \"--verbose; touch X #\"",
                             "tabWidth: 6", R"(defaultRepositoryPath: "/src\nsecond line")", "showHiddenFiles: true",
                             "(402 characters in all)", "Not imported:", "githubToken: secrets are not imported",
                             "theme: expected text"})
        EXPECT_TRUE(summary.contains(QString::fromUtf8(line))) << line << "\n" << summary.toStdString();
    EXPECT_FALSE(summary.contains(QString(301, QLatin1Char('a'))));

    const SettingsTransfer::ImportReport report = SettingsTransfer::apply(scratch.prefs(), plan);
    EXPECT_EQ(report.applied.size(), 5);
    EXPECT_EQ(scratch.prefs().stringValue("claudeCodeParameters"), "--verbose; touch X #");
    EXPECT_EQ(SettingsTransfer::apply(scratch.prefs(), SettingsTransfer::planImport("[]")).applied.size(), 0);
}

// A settings file read back into the store it came from changes nothing: only the values that
// differ from the stored ones are listed and stored, and with none of them nothing is stored.
TEST(SettingsTransfer, AnImportListsAndStoresOnlyTheValuesItChanges)
{
    ScratchFolder scratch;
    Preferences &prefs = scratch.prefs();
    const QVariantMap stored{
        {"theme", "dark"},
        {"tabWidth", 6},
        {"editorFontSize", 15.0},
        {"showHiddenFiles", true},
        {"recentRepositories", QStringList{"/a", "/b"}},
        {"treeState", QVariantMap{{"open", QVariantList{"src", "docs"}}}},
        {"token_usage_data", R"({"month":"2026-12","input":5})"},
    };
    for (auto it = stored.begin(); it != stored.end(); ++it)
        prefs.setValue(it.key(), it.value());
    const QByteArray sameFile = SettingsTransfer::exportJson(prefs).json;
    ASSERT_FALSE(sameFile.isEmpty());

    struct Case {
        const char *name;
        QByteArray json;
        QStringList changed;
        qsizetype unchanged;
    };
    const Case cases[] = {
        {"the store's own export", sameFile, {}, stored.size()},
        {"the same values written another way", R"({"tabWidth": 6.0, "editorFontSize": 15, "theme": "dark"})", {}, 3},
        {"one value differs", R"({"theme": "light", "tabWidth": 6, "showHiddenFiles": true})", {"theme"}, 2},
        {"a key the store does not hold", R"({"WordWrap": false, "theme": "dark"})", {"WordWrap"}, 1},
        {"a list in another order", R"({"recentRepositories": ["/b", "/a"]})", {"recentRepositories"}, 0},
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
        for (const QString &key : plan.unchanged)
            EXPECT_FALSE(summary.contains(key + ": ")) << summary.toStdString();

        QSignalSpy changes(&prefs, &Preferences::changed);
        const SettingsTransfer::ImportReport report = SettingsTransfer::importJson(prefs, c.json);
        EXPECT_EQ(report.applied, c.changed);
        EXPECT_EQ(changes.size(), c.changed.size());
        // Back to the stored values for the next case.
        for (const QString &key : c.changed) {
            if (stored.contains(key))
                prefs.setValue(key, stored.value(key));
            else
                prefs.remove(key);
        }
    }

    const SettingsTransfer::ImportPlan nothing =
        SettingsTransfer::leaveOutUnchanged(SettingsTransfer::planImport(sameFile), prefs);
    EXPECT_EQ(SettingsTransfer::summary(nothing),
              "Nothing would change: every setting in the file already has that value.");
    EXPECT_EQ(SettingsTransfer::describe(SettingsTransfer::apply(prefs, nothing)),
              "Nothing was changed: every setting in the file already had that value.");
}

TEST(SettingsTransfer, ExportRefusesToWriteThroughALinkAndImportRefusesAFolder)
{
    ScratchFolder scratch;
    scratch.prefs().setValue("theme", "light");
    const QString target = scratch.write("elsewhere.json", "keep");
    const QString link = scratch.filePath("link.json");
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
    QSignalSpy changes(&scratch.prefs(), &Preferences::changed);
    SettingsTransfer::reset(scratch.prefs());
    EXPECT_TRUE(scratch.prefs().allKeys().isEmpty());
    EXPECT_EQ(changes.size(), 2);
}

} // namespace
