/*
 * Checks when the user has to be asked for an operation mode, and what the answer does to the
 * preferences and the running application state. The decision depends on whether a repository is
 * open and whether a string is stored, whatever that string says. Applying takes a button index,
 * where a negative one means the question was dismissed.
 */
#include <WindowManagement/AppState.h>
#include <Services/Preferences.h>
#include "ViewModels/MainWindow/ModeChoice.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ModeChoice, AskedOnlyWithoutRepositoryAndWithoutAStoredString)
{
    const struct {
        const char *name;
        QVariant stored;
        bool hasRepository;
        bool needed;
    } cases[] = {
        {"first start", QVariant(), false, true},
        {"known mode", QVariant(QStringLiteral("code")), false, false},
        {"unknown mode still counts", QVariant(QStringLiteral("whatever")), false, false},
        {"not a string", QVariant(3), false, true},
        {"repository open", QVariant(), true, false},
    };
    for (const auto &c : cases) {
        // A new folder for each case keeps a mode stored by one from answering for the next.
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        // An invalid variant stands for a key that was never written, which differs from the
        // stored number 3 in a later case.
        if (c.stored.isValid())
            prefs.setValue("OperationMode", c.stored);
        EXPECT_EQ(ModeChoice::isNeeded(prefs, c.hasRepository), c.needed) << c.name;
    }
}

TEST(ModeChoice, SwitchesAndStoresTheChosenModeAndNothingOnDismissal)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    {
        AppState app(prefs);
        EXPECT_EQ(ModeChoice::buttons(), (QStringList{"Code Mode", "Zelto Mode"}));
        ModeChoice::apply(prefs, &app, -1);
        EXPECT_FALSE(prefs.contains("OperationMode"));
        EXPECT_EQ(app.operationMode(), OperationMode::code);
        EXPECT_TRUE(ModeChoice::isNeeded(prefs, false));   // asked again at the next start

        // The stored value is the one AppState reads back at the next start.
        ModeChoice::apply(prefs, &app, 1);
        EXPECT_EQ(prefs.stringValue("OperationMode"), "Zelto Mode");
        EXPECT_EQ(app.operationMode(), OperationMode::zelto);
        // A second state built on the same preferences plays the next start.
        EXPECT_EQ(AppState(prefs).operationMode(), OperationMode::zelto);
        EXPECT_FALSE(ModeChoice::isNeeded(prefs, false));

        // Code was already the mode after the dismissal, so only going back from the other mode
        // shows that index 0 switches.
        ModeChoice::apply(prefs, &app, 0);
        EXPECT_EQ(prefs.stringValue("OperationMode"), "Code Mode");
        EXPECT_EQ(app.operationMode(), OperationMode::code);
    }
}
