/*
 * Checks that the parts of the program that read a shared preference agree on its value when the
 * store holds nothing usable for it. PreferenceDefaults is the reference: view model, client and
 * window state are compared with it, and so is what the start-up sequence writes. The second test
 * covers the other side, where a stored value of the right type replaces the default.
 */
#include "WindowManagement/WindowState.h"
#include "Services/AnthropicClient.h"
#include "Services/AppLaunch.h"
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"
#include "Services/SpecsFolder.h"
#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "support/ScratchFolder.h"
#include "support/TestServices.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Each key that several parts of the program read: what every reader makes of it, with the key
// absent, with a value of the wrong type, and with a real value. They must all agree.
TEST(PreferenceDefaults, EverySharedKeyReadsTheSameThroughEveryReader)
{
    struct Case {
        const char *name;
        QVariant stored; ///< invalid: absent
    };
    // A list is neither a bool nor a string, so one wrong value serves for the whole set of keys
    // below.
    const Case cases[] = {{"absent", {}}, {"wrong type", QVariantList{1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        Preferences &prefs = scratch.prefs();
        for (const char *key : {"enableAICommitMessages", "twoPhaseCommit", "enableAIFeatures", "claudeModel",
                                "enableAutoSave", "systemSpecFolder"})
            if (c.stored.isValid())
                prefs.setValue(QString::fromLatin1(key), c.stored);

        TestServices services(prefs);
        CommitDialogViewModel commit(CommitDialogViewModel::Setup{}, services);
        // Expected values come from the defaults table, not from literals, so changing a default
        // there does not break these checks.
        EXPECT_EQ(commit.aiEnabled(), PreferenceDefaults::of("enableAICommitMessages").toBool());
        EXPECT_EQ(commit.twoPhase(), PreferenceDefaults::of("twoPhaseCommit").toBool());
        EXPECT_TRUE(PreferenceDefaults::boolean(prefs, "enableAIFeatures"));

        const QString model = PreferenceDefaults::of("claudeModel").toString();
        EXPECT_EQ(AnthropicClient::selectedModel(prefs), model);
        EXPECT_EQ(WindowState(QUuid::createUuid(), prefs).claudeModel(), model);

        // With no usable setting, the folder is "specs" inside the repository. The repository is
        // passed with a trailing dot, so the answer must come back as a clean path.
        EXPECT_EQ(SpecsFolder::forRepository(prefs, scratch.filePath("."), nullptr), std::optional<QString>(QDir::cleanPath(scratch.filePath("specs"))));
    }

    // Start-up seeding stores the very defaults the readers fall back to.
    ScratchFolder scratch;
    Logger logger(scratch.filePath("Logs"), false);
    AppLaunch::runStartupSequence(scratch.prefs(), logger);
    for (const char *key : {"enableAutoSave", "enableAICommitMessages", "twoPhaseCommit", "SUEnableAutomaticChecks",
                            "SUAutomaticallyUpdate"})
        EXPECT_EQ(scratch.prefs().value(key), PreferenceDefaults::of(key)) << key;
}

TEST(PreferenceDefaults, StoredValuesWinOnlyWhenTheyHaveTheKeysType)
{
    ScratchFolder scratch;
    Preferences &prefs = scratch.prefs();
    prefs.setValue("enableAICommitMessages", false);
    prefs.setValue("claudeModel", "claude-3-opus-20240229");
    prefs.setValue("tabWidth", 6);
    prefs.setValue("editorFontSize", 16.5);
    // Text where a number belongs is refused, so the read below gives 30.
    prefs.setValue("autoRefreshInterval", "often");
    // NaN passes as a double by type, so a type check alone would let it through; the reader must
    // still fall back, here to 12.0.
    prefs.setValue("cliFontSize", qQNaN());

    TestServices services(prefs);
    EXPECT_FALSE(CommitDialogViewModel(CommitDialogViewModel::Setup{}, services).aiEnabled());
    EXPECT_EQ(AnthropicClient::selectedModel(prefs), "claude-3-opus-20240229");
    EXPECT_EQ(PreferenceDefaults::integer(prefs, "tabWidth"), 6);
    EXPECT_DOUBLE_EQ(PreferenceDefaults::real(prefs, "editorFontSize"), 16.5);
    EXPECT_EQ(PreferenceDefaults::integer(prefs, "autoRefreshInterval"), 30);
    EXPECT_DOUBLE_EQ(PreferenceDefaults::real(prefs, "cliFontSize"), 12.0);
}

} // namespace
