// The view models that stand between the widgets and the preferences: each signals the change
// of what its widget shows, for its own keys only, and reads the stored value at once.
#include <Services/Preferences.h>
#include "ViewModels/Editor/EditorSettings.h"
#include "ViewModels/MainWindow/RecentRepositories.h"
#include "ViewModels/Terminal/TerminalDisplay.h"
#include "ViewModels/Tree/ChangeSummaryLayout.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// The view models that share one preferences file, as the window builds them.
class PreferenceViewModels : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
    TerminalDisplay terminal{prefs};
    EditorSettings editor{prefs};
    RecentRepositories recent{prefs};
    ChangeSummaryLayout summary{prefs};
};

} // namespace

TEST_F(PreferenceViewModels, EachSignalsForItsOwnKeysOnly)
{
    QSignalSpy background(&terminal, &TerminalDisplay::backgroundChanged);
    QSignalSpy provider(&terminal, &TerminalDisplay::providerChanged);
    QSignalSpy font(&editor, &EditorSettings::fontChanged);
    QSignalSpy options(&editor, &EditorSettings::optionsChanged);
    QSignalSpy recentList(&recent, &RecentRepositories::changed);
    QSignalSpy height(&summary, &ChangeSummaryLayout::heightChanged);
    QList<QSignalSpy *> spies{&background, &provider, &font, &options, &recentList, &height};

    const struct {
        QString key;
        QVariant value;
        QSignalSpy *fires; ///< null: none of them
    } cases[] = {
        {"cliBackgroundColor", "#102030", &background},
        {"selectedGPTProvider", "grok-api", &provider},
        {"editorFontName", "Monospace", &font},
        {"editorFontSize", 18.0, &font},
        {"showLineNumbers", false, &options},
        {"highlightCurrentLine", false, &options},
        {"tabWidth", 8, &options},
        {"recentRepositories", QStringList{"/r/a"}, &recentList},
        {FileChangeSummaryPresenter::heightKey(), 300.0, &height},
        // Read at each use, so no redraw is signalled for them.
        {"cliTextColor", "#FFFFFF", nullptr},
        {FileChangeSummaryPresenter::expandedKey(), false, nullptr},
        {"theme", "dark", nullptr},
    };
    for (const auto &c : cases) {
        for (QSignalSpy *spy : spies)
            spy->clear();
        prefs.setValue(c.key, c.value);
        for (QSignalSpy *spy : spies)
            EXPECT_EQ(spy->count(), spy == c.fires ? 1 : 0) << c.key.toStdString() << " spy " << spies.indexOf(spy);
    }
}

TEST_F(PreferenceViewModels, ReadTheStoredValuesAndTheirDefaults)
{

    EXPECT_EQ(terminal.provider(), QString("claude-code"));
    EXPECT_EQ(editor.font().pointSizeF(), 12.0);
    EXPECT_EQ(editor.options(), EditorOptions{});
    EXPECT_FALSE(recent.load().has_value());
    EXPECT_EQ(summary.height(), 200.0);
    EXPECT_TRUE(summary.isExpanded());

    QSignalSpy provider(&terminal, &TerminalDisplay::providerChanged);
    prefs.setValue("selectedGPTProvider", "openai-api");
    ASSERT_EQ(provider.count(), 1);
    EXPECT_EQ(provider.first().first().toString(), QString("openai-api"));
    prefs.setValue("cliBackgroundColor", "not a colour");
    EXPECT_EQ(terminal.background(), QColor("#0D0D0D"));
    prefs.setValue("recentRepositories", QStringList{"/r/a", "/r/b"});
    EXPECT_EQ(recent.load(), (QStringList{"/r/a", "/r/b"}));

    // Another window's layout over the same store hears a drag made in this one.
    ChangeSummaryLayout other(prefs);
    QSignalSpy otherHeight(&other, &ChangeSummaryLayout::heightChanged);
    summary.setHeight(320);
    summary.setExpanded(false);
    EXPECT_EQ(otherHeight.count(), 1);
    EXPECT_EQ(other.height(), 320.0);
    EXPECT_FALSE(other.isExpanded());
}
