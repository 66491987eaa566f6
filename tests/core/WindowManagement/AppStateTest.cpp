/*
 * Checks what application state and window state keep in the preferences and what they merely
 * announce. Each test builds its state objects on a Preferences file in a temporary folder,
 * changes them through setters, and then looks at signals, getters and stored keys together. The
 * operation mode and the four text settings of a window are persisted; the sheet flags and the
 * repository path live in memory. Setters are expected to stay silent when the value does not
 * change.
 */
#include "WindowManagement/AppState.h"
#include "WindowManagement/WindowState.h"
#include "Services/Preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder is declared before prefs so that it is destroyed after it, and the preferences file
// has a place to be for as long as the object exists.
class StateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));

    // Stands in for a new launch by opening the same file again. The new object is built before
    // the old one is released, so call sync() first to have the latest values on disk. A reference
    // taken from *prefs earlier dangles after this call.
    void reload() { prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))); }
};

// The stored text must match exactly: a different case, a trailing space or a number all read as
// code mode, the default for an absent key too. Reading must not write the default back, so each
// row also compares the stored value with what was put in.
TEST_F(StateTest, StoredModeIsReadExactlyAndNeverCorrected)
{
    const std::pair<QVariant, OperationMode> cases[] = {
        {QVariant(), OperationMode::code},
        {QStringLiteral("Code Mode"), OperationMode::code},
        {QStringLiteral("Zelto Mode"), OperationMode::zelto},
        {QStringLiteral("zelto mode"), OperationMode::code},
        {QStringLiteral("Zelto Mode "), OperationMode::code},
        {QVariant(2), OperationMode::code},
    };
    for (const auto &[stored, expected] : cases) {
        // An invalid QVariant stands for an absent key, which has to be removed rather than stored
        // as an empty value.
        if (stored.isValid())
            prefs->setValue(QStringLiteral("OperationMode"), stored);
        else
            prefs->remove(QStringLiteral("OperationMode"));
        // Built anew for each row, after the preference is in place, so that the mode comes from
        // this row's value.
        AppState state(*prefs);
        EXPECT_EQ(state.operationMode(), expected) << stored.toString().toStdString();
        EXPECT_EQ(prefs->value(QStringLiteral("OperationMode")), stored);
    }
}

TEST_F(StateTest, SetOperationModeNotifiesAndPersistsAcrossLaunches)
{
    AppState state(*prefs);
    QSignalSpy spy(&state, &AppState::operationModeChanged);
    state.setOperationMode(OperationMode::zelto);
    EXPECT_EQ(spy.count(), 1);
    // Writes the value to the file before reload() opens it a second time.
    prefs->sync();
    reload();
    EXPECT_EQ(AppState(*prefs).operationMode(), OperationMode::zelto);
    // The mode is kept as text, the same spelling the reading test accepts; changing it would make
    // existing preferences fall back to code mode.
    EXPECT_EQ(prefs->stringValue(QStringLiteral("OperationMode")), QStringLiteral("Zelto Mode"));
}

TEST_F(StateTest, FlagsStartLowAnnounceOnlyChangesAndStayApart)
{
    // One row of member pointers per flag lets a single loop run the same checks on all five. A
    // new flag needs just a row in the table below.
    struct Flag {
        const char *name;
        bool (AppState::*get)() const;
        void (AppState::*set)(bool);
        void (AppState::*changed)(bool);
    };
    const Flag flags[] = {
        {"settings", &AppState::showingSettings, &AppState::setShowingSettings, &AppState::showingSettingsChanged},
        {"about", &AppState::showingAbout, &AppState::setShowingAbout, &AppState::showingAboutChanged},
        {"help", &AppState::showingHelp, &AppState::setShowingHelp, &AppState::showingHelpChanged},
        {"tip", &AppState::showingTipOfTheDay, &AppState::setShowingTipOfTheDay, &AppState::showingTipOfTheDayChanged},
        {"zeltoDrive", &AppState::showingZeltoDriveSettings, &AppState::setShowingZeltoDriveSettings,
         &AppState::showingZeltoDriveSettingsChanged},
    };
    for (const Flag &flag : flags) {
        SCOPED_TRACE(flag.name);
        // A new state per flag, so that a flag raised in an earlier round cannot hide a wrong
        // starting value.
        AppState state(*prefs);
        for (const Flag &other : flags)
            EXPECT_FALSE((state.*other.get)()) << other.name;
        QSignalSpy spy(&state, flag.changed);
        (state.*flag.set)(true);
        (state.*flag.set)(true);
        EXPECT_EQ(spy.count(), 1);
        // Compares addresses, so exactly the raised flag may read true. Both loops must take the
        // rows by reference: a copy would have another address and never match.
        for (const Flag &other : flags)
            EXPECT_EQ((state.*other.get)(), &other == &flag) << other.name;
        (state.*flag.set)(false);
        // Raising twice and lowering once makes two changes, hence two signals, the last one
        // carrying false.
        EXPECT_EQ(spy.count(), 2);
        EXPECT_EQ(spy.last().at(0).toBool(), false);
    }
    // Flags last as long as the process: none is stored.
    EXPECT_TRUE(prefs->allKeys().isEmpty());
}

// Each setting here stops at a different step: the email at the window's own key, the name at the
// shared key, the model at its built-in default. The remote URL has a shared value of the wrong
// type, which is passed over like a missing one and leaves the empty default.
TEST_F(StateTest, WindowSettingsFallBackFromWindowKeyToSharedKeyToDefault)
{
    const QUuid id = QUuid::createUuid();
    prefs->setValue(QStringLiteral("gitUserName"), QStringLiteral("Shared Name"));
    prefs->setValue(WindowState::windowKey(id, QStringLiteral("gitUserEmail")), QStringLiteral("own@example.com"));
    prefs->setValue(QStringLiteral("gitDefaultRemoteURL"), 42); // not text: ignored
    WindowState state(id, *prefs);
    EXPECT_EQ(state.claudeModel(), QStringLiteral("claude-3-haiku-20240307"));
    EXPECT_EQ(state.gitUserName(), QStringLiteral("Shared Name"));
    EXPECT_EQ(state.gitUserEmail(), QStringLiteral("own@example.com"));
    EXPECT_EQ(state.gitDefaultRemoteURL(), QString());
}

// QUuid's own text form is lower case with braces, so the key has to be converted: braces off,
// letters raised, hyphens kept. The exact text matters because a key spelled differently would not
// find settings stored earlier.
TEST_F(StateTest, WindowKeyUsesUpperCaseUuidWithHyphens)
{
    const QUuid id(QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
    EXPECT_EQ(WindowState::windowKey(id, QStringLiteral("claudeModel")),
              QStringLiteral("window_0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9_claudeModel"));
}

// The first real edit copies all four settings under the window's keys, including those still at a
// shared or default value. From then on the window no longer follows the shared keys, and the
// shared name itself stays as it was.
TEST_F(StateTest, EditingOneSettingWritesAllFourWindowKeysOnly)
{
    prefs->setValue(QStringLiteral("gitUserName"), QStringLiteral("Shared Name"));
    const QUuid id = QUuid::createUuid();
    WindowState state(id, *prefs);
    state.setGitUserName(QStringLiteral("Window Name"));
    EXPECT_EQ(prefs->stringValue(QStringLiteral("gitUserName")), QStringLiteral("Shared Name"));
    EXPECT_EQ(prefs->stringValue(WindowState::windowKey(id, QStringLiteral("gitUserName"))),
              QStringLiteral("Window Name"));
    EXPECT_EQ(prefs->stringValue(WindowState::windowKey(id, QStringLiteral("claudeModel"))),
              QStringLiteral("claude-3-haiku-20240307"));
    // Presence is what counts for these two, which were never given a value.
    EXPECT_TRUE(prefs->contains(WindowState::windowKey(id, QStringLiteral("gitUserEmail"))));
    EXPECT_TRUE(prefs->contains(WindowState::windowKey(id, QStringLiteral("gitDefaultRemoteURL"))));

    // Back to where it started: the keys already written follow rather than keep a stale edit.
    state.setGitUserName(QStringLiteral("Shared Name"));
    EXPECT_EQ(prefs->stringValue(WindowState::windowKey(id, QStringLiteral("gitUserName"))),
              QStringLiteral("Shared Name"));
}

// Creating a window, or setting a value it already has, must leave no keys behind; otherwise every
// opened window would add four.
TEST_F(StateTest, UneditedWindowWritesNothingAndWindowsStayApart)
{
    WindowState first(QUuid::createUuid(), *prefs);
    WindowState second(QUuid::createUuid(), *prefs);
    first.setClaudeModel(first.claudeModel()); // same value: not an edit
    EXPECT_TRUE(prefs->allKeys().isEmpty());
    first.setClaudeModel(QStringLiteral("claude-other"));
    EXPECT_EQ(second.claudeModel(), QStringLiteral("claude-3-haiku-20240307"));
    // Four keys for the first window and none for the second. As keys carry the window's
    // identifier, the edit does not reach the other window either.
    EXPECT_EQ(prefs->allKeys().size(), 4);
}

TEST_F(StateTest, WindowSheetAndRepositoryFlagsAnnounceChangesAndAreNeverStored)
{
    WindowState state(QUuid::createUuid(), *prefs);
    EXPECT_FALSE(state.showingFirstRunExperience());
    EXPECT_FALSE(state.showingAnthropicExecution());
    EXPECT_EQ(state.currentRepositoryPath(), std::nullopt);

    QSignalSpy firstRun(&state, &WindowState::showingFirstRunExperienceChanged);
    QSignalSpy execution(&state, &WindowState::showingAnthropicExecutionChanged);
    // Collects the optionals themselves, so that an empty path and no path stay distinguishable in
    // the comparison below.
    QList<std::optional<QString>> paths;
    QObject::connect(&state, &WindowState::currentRepositoryPathChanged,
                     [&](const std::optional<QString> &path) { paths.append(path); });

    state.setShowingFirstRunExperience(true);
    state.setShowingFirstRunExperience(true);
    state.setShowingAnthropicExecution(true);
    state.setCurrentRepositoryPath(QStringLiteral("/work/repo"));
    state.setCurrentRepositoryPath(QStringLiteral("/work/repo"));
    // An empty path is a path; only nullopt means no repository.
    state.setCurrentRepositoryPath(QString());
    state.setCurrentRepositoryPath(std::nullopt);

    EXPECT_EQ(firstRun.count(), 1);
    EXPECT_EQ(execution.count(), 1);
    // Five of the calls above concern flags or repeats; the path list keeps three entries because
    // the second "/work/repo" changes nothing, while going to an empty path and then to nullopt
    // are two separate changes.
    EXPECT_EQ(paths, (QList<std::optional<QString>>{QStringLiteral("/work/repo"), QString(), std::nullopt}));
    EXPECT_TRUE(state.showingFirstRunExperience() && state.showingAnthropicExecution());
    EXPECT_TRUE(prefs->allKeys().isEmpty());
    // A new window on the same preferences starts low although the flag is still raised in the
    // first one.
    EXPECT_FALSE(WindowState(QUuid::createUuid(), *prefs).showingFirstRunExperience());
}

} // namespace
