#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "ViewModels/Settings/CliProfilesModel.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CliProfilesModel, NamedProfilesWriteTheirColoursAndCustomOrUnknownNamesWriteNothing)
{
    struct Case {
        const char *name;
        const char *text;       ///< expected afterwards
        const char *background; ///< expected afterwards
    };
    const Case cases[] = {
        {"green", "#00FF00", "#0D0D0D"},  {"amber", "#FFB000", "#1A0F00"},     {"blue", "#00BFFF", "#000033"},
        {"white", "#FFFFFF", "#000000"},  {"matrix", "#00FF41", "#0D0D0D"},    {"solarized", "#839496", "#002B36"},
        {"custom", "#123456", "#654321"}, {"Amber", "#123456", "#654321"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        Preferences &prefs = scratch.prefs();
        prefs.setValue("cliTextColor", "#123456");
        prefs.setValue("cliBackgroundColor", "#654321");
        CliProfilesModel model(prefs);
        model.chooseProfile(c.name);
        EXPECT_EQ(prefs.value("cliProfile"), QVariant(c.name));
        EXPECT_EQ(prefs.value("cliTextColor"), QVariant(c.text));
        EXPECT_EQ(prefs.value("cliBackgroundColor"), QVariant(c.background));
        EXPECT_EQ(model.showsCustomColors(), QLatin1String(c.name) == "custom");
        EXPECT_EQ(model.profileIndex() == -1, QLatin1String(c.name) == "Amber");
    }
}

TEST(CliProfilesModel, AFreshStoreShowsClassicGreenAndColourWellsStoreOpaqueHex)
{
    ScratchFolder scratch;
    Preferences &prefs = scratch.prefs();
    CliProfilesModel model(prefs);
    EXPECT_EQ(CliProfilesModel::profiles()[model.profileIndex()].label, "Classic Green");
    EXPECT_EQ(model.textColor(), QColor(0, 255, 0));
    EXPECT_EQ(model.backgroundColor(), QColor(0x0D, 0x0D, 0x0D));
    EXPECT_EQ(model.fontSizeText(), "12 pt");
    EXPECT_TRUE(prefs.allKeys().isEmpty());

    model.chooseProfile("custom");
    int changes = 0;
    QObject::connect(&model, &CliProfilesModel::changed, [&] { ++changes; });
    model.setTextColor(QColor(255, 0, 0, 128));
    EXPECT_EQ(prefs.value("cliTextColor"), QVariant("#FF0000"));
    model.setBackgroundColor(QColor());
    EXPECT_EQ(prefs.value("cliBackgroundColor"), QVariant("#0D0D0D"));
    EXPECT_EQ(prefs.value("cliProfile"), QVariant("custom"));
    EXPECT_EQ(changes, 2);
}

// What the slider and its label make of every value the store can hold.
TEST(CliProfilesModel, FontSizeShowsAnyStoredValueAndStoresWholePointsInRange)
{
    struct Case {
        const char *name;
        QVariant stored; ///< invalid: absent
        int slider;
        const char *text;
    };
    const Case cases[] = {
        {"absent", {}, 12, "12 pt"},
        {"whole", 16.0, 16, "16 pt"},
        {"fraction cut", 10.7, 10, "10 pt"},
        {"zero", 0.0, 12, "12 pt"},
        {"negative", -3.0, 12, "12 pt"},
        {"not a number", std::nan(""), 12, "12 pt"},
        {"infinite", std::numeric_limits<double>::infinity(), 12, "12 pt"},
        {"above the slider", 25.0, 20, "25 pt"},
        {"beyond an int", 1e300, 20, "2147483647 pt"},
        {"text", "big", 12, "12 pt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        if (c.stored.isValid())
            scratch.prefs().setValue("cliFontSize", c.stored);
        CliProfilesModel model(scratch.prefs());
        EXPECT_EQ(model.sliderValue(), c.slider);
        EXPECT_EQ(model.fontSizeText(), c.text);
    }

    ScratchFolder scratch;
    CliProfilesModel model(scratch.prefs());
    model.setFontSize(14);
    EXPECT_EQ(scratch.prefs().value("cliFontSize"), QVariant(14.0));
    model.setFontSize(99);
    EXPECT_EQ(scratch.prefs().value("cliFontSize"), QVariant(20.0));
}

// The four values travel through a settings file and back; wrong kinds in a file are refused
// one by one, and a profile name that names nothing selects nothing.
TEST(CliProfilesModel, ProfileSettingsRoundTripThroughAFileAndBadValuesAreRefused)
{
    ScratchFolder scratch;
    Preferences &prefs = scratch.prefs();
    CliProfilesModel model(prefs);
    model.chooseProfile("amber");
    model.setFontSize(15);
    prefs.setValue("useVurorOdodo", true);
    const QByteArray json = SettingsTransfer::exportJson(prefs).json;
    SettingsTransfer::reset(prefs);
    EXPECT_EQ(model.profile(), "green");
    const SettingsTransfer::ImportReport back = SettingsTransfer::importJson(prefs, json);
    ASSERT_FALSE(back.error);
    EXPECT_TRUE(back.skipped.isEmpty()) << back.skipped.join(", ").toStdString();
    EXPECT_EQ(model.profile(), "amber");
    EXPECT_EQ(model.textColor(), QColor(0xFF, 0xB0, 0x00));
    EXPECT_EQ(model.backgroundColor(), QColor(0x1A, 0x0F, 0x00));
    EXPECT_EQ(model.sliderValue(), 15);
    EXPECT_EQ(prefs.value("useVurorOdodo"), QVariant(true));

    const SettingsTransfer::ImportReport bad = SettingsTransfer::importJson(
        prefs, R"({"cliFontSize": "big", "cliTextColor": 5, "useVurorOdodo": "yes",
                   "cliProfile": "neon", "cliBackgroundColor": "#ABCDEF"})");
    ASSERT_FALSE(bad.error);
    QStringList applied = bad.applied;
    applied.sort();
    EXPECT_EQ(applied, QStringList({"cliBackgroundColor", "cliProfile"}));
    EXPECT_EQ(bad.skipped.size(), 3);
    EXPECT_EQ(model.profileIndex(), -1);
    EXPECT_FALSE(model.showsCustomColors());
    EXPECT_EQ(model.sliderValue(), 15);
    EXPECT_EQ(model.textColor(), QColor(0xFF, 0xB0, 0x00));
    EXPECT_EQ(model.backgroundColor(), QColor(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(prefs.value("useVurorOdodo"), QVariant(true));
}

} // namespace
