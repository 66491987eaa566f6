/*
 * Drives menu commands through a single trigger call and checks where they end up: a posted
 * notification, a question to the user, a flag in the application state or a signal. The fixture
 * appends what the process-wide notification center posts to a list, and the focused window is a
 * plain optional that the commands read through a callback. A test therefore sets the focus and
 * any scripted answer first, triggers, and then reads the results at once, with no waiting for
 * events. The layout test at the end needs no fixture, since it walks the static menu table.
 */
#include "WindowManagement/AppState.h"
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "ViewModels/MainWindow/MenuCommands.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using Command = MenuCommands::Command;

// Member order matters here: preferences take their path from the temporary folder, the state and
// the services are built on those preferences, and the commands take both. C++ initialises members
// in the order they are declared, so moving one above what it depends on would hand over an object
// that is not yet built.
class MenuCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connect();
    }
    void TearDown() override
    {
        // The connection was made with a bare lambda and no receiver object, so Qt does not drop
        // it when the fixture dies. The lambda captures this fixture, and a notification from a
        // later test would otherwise append to a destroyed list.
        QObject::disconnect(connection);
    }
    void connect()
    {
        connection = QObject::connect(&TestServices::processNotifications(), &NotificationCenter::posted,
                                      [this](const Notification &n) { posted << n; });
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    AppState appState{prefs};
    ScriptedPrompter prompter;
    std::optional<QUuid> focused;
    TestServices services{prefs};
    // The callback reads the member when it is called, so a test changes the focus between two
    // triggers just by assigning to it.
    MenuCommands commands{appState, services, [this] { return focused; }};
    QList<Notification> posted;
    QMetaObject::Connection connection;
};

TEST_F(MenuCommandsTest, WindowCommandsPostTheirPlainNamesWithOrWithoutFocus)
{
    const std::pair<Command, const char *> cases[] = {
        {Command::cloneRepository, "cloneRepository"}, {Command::save, "saveFile"},
        {Command::refresh, "refreshRepository"},       {Command::toggleDiffView, "toggleDiffView"},
    };
    for (bool withFocus : {false, true}) {
        focused = withFocus ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt;
        for (const auto &[command, name] : cases) {
            posted.clear();
            commands.trigger(command);
            // Fatal on purpose, because the checks below index the first entry. The list is
            // cleared before each trigger, so the count belongs to this command alone.
            ASSERT_EQ(posted.size(), 1) << name;
            EXPECT_EQ(posted[0].name, QString::fromLatin1(name));
            EXPECT_FALSE(posted[0].object.isValid());
            EXPECT_TRUE(posted[0].userInfo.isEmpty());
        }
    }
}

TEST_F(MenuCommandsTest, RevertGoesToEveryWindowAndNamesTheFocusedOne)
{
    // The list is not cleared between the two triggers: entry 0 is the one sent without focus and
    // entry 1 the one sent with it. Both are posted, and only the second carries a window id.
    commands.trigger(Command::revertLastSession);
    focused = QUuid::createUuid();
    commands.trigger(Command::revertLastSession);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].name, QStringLiteral("revertLastSession"));
    EXPECT_TRUE(posted[0].userInfo.isEmpty());
    EXPECT_EQ(posted[1].name, QStringLiteral("revertLastSession"));
    EXPECT_EQ(posted[1].userInfo.value(QStringLiteral("windowID")).value<QUuid>(), *focused);
}

TEST_F(MenuCommandsTest, AboutHelpAndSettingsPostOnlyForAFocusedMainWindow)
{
    // Deduction for std::pair turns the literals into const char pointers, so names of different
    // lengths still give one element type for the list.
    for (auto [command, name] : {std::pair{Command::about, "showAbout"}, std::pair{Command::help, "showHelp"},
                                 std::pair{Command::settings, "showSettings"},
                                 std::pair{Command::newSpec, "showSpecLibrary"},
                                 std::pair{Command::showModifiedFilesOnly, "toggleModifiedFilesOnly"}}) {
        focused.reset();
        posted.clear();
        commands.trigger(command);
        EXPECT_TRUE(posted.isEmpty()) << name;

        // No clearing is needed before the focused trigger: the unfocused one was just shown to
        // post nothing, so a count of 1 comes from this trigger.
        focused = QUuid::createUuid();
        commands.trigger(command);
        ASSERT_EQ(posted.size(), 1) << name;
        EXPECT_EQ(posted[0].name, QString::fromLatin1(name));
        EXPECT_EQ(posted[0].userInfo.value(QStringLiteral("windowID")).value<QUuid>(), *focused);
    }
    // Help also raises the application's own flag, which no view reads.
    EXPECT_TRUE(appState.showingHelp());
    // Checked after the loop, when all five commands have run both with and without focus, so none
    // of them may have raised these two flags.
    EXPECT_FALSE(appState.showingAbout());
    EXPECT_FALSE(appState.showingSettings());
}

TEST_F(MenuCommandsTest, OpenRepositoryAsksForAFolderAndAddsTheFocusedWindow)
{
    prompter.answerFolder(dir.path());
    commands.trigger(Command::openRepository);
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Select a Git repository folder"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, QStringLiteral("repositorySelected"));
    EXPECT_EQ(posted[0].object.toString(), dir.path());
    EXPECT_TRUE(posted[0].userInfo.isEmpty());

    // The first notification stays in the list, so the focused run is entry 1. The cancelled run
    // further down must leave the count at 2.
    focused = QUuid::createUuid();
    prompter.answerFolder(dir.path());
    commands.trigger(Command::openRepository);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].userInfo.value(QStringLiteral("windowID")).value<QUuid>(), *focused);

    prompter.answerFolder(std::nullopt); // Cancel
    commands.trigger(Command::openRepository);
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(MenuCommandsTest, TipRaisesTheSharedFlagOnceATipIsChosen)
{
    QStringList order;
    // The chooser records what the flag says while it runs. One "before" proves that it ran
    // exactly once and ahead of the flag; a flag raised first would give "after".
    commands.setTipChooser([&] { order << (appState.showingTipOfTheDay() ? "after" : "before"); });
    commands.trigger(Command::tipOfTheDay);
    EXPECT_TRUE(appState.showingTipOfTheDay());
    EXPECT_EQ(order, QStringList{QStringLiteral("before")});
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(MenuCommandsTest, TheUpdateCheckSaysItIsNotAvailableYet)
{
    prompter.answerAlert(0);
    commands.trigger(Command::checkForUpdates);
    ASSERT_FALSE(prompter.questions().isEmpty());
    EXPECT_EQ(prompter.lastQuestion().kind, ScriptedPrompter::Kind::Alert);
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Check for Updates"));
    EXPECT_TRUE(prompter.lastQuestion().message.contains(QStringLiteral("not available yet")));
}

TEST_F(MenuCommandsTest, WindowAndToolCommandsAreHandedToTheApplication)
{
    QSignalSpy chat(&commands, &MenuCommands::openChatWindowRequested);
    QSignalSpy log(&commands, &MenuCommands::openLogViewerRequested);
    QSignalSpy install(&commands, &MenuCommands::installToolRequested);
    QSignalSpy console(&commands, &MenuCommands::openConsoleRequested);
    commands.trigger(Command::cliConsole);
    // Triggered twice while the console command runs once, so swapping their signals would give 1
    // and 2 instead of the expected 2 and 1.
    commands.trigger(Command::zeltoCLI);
    commands.trigger(Command::zeltoCLI);
    commands.trigger(Command::openLogViewer);
    commands.trigger(Command::installZeltoCLI);
    // With no window focused this posts nothing, which the empty list at the end relies on.
    commands.trigger(Command::showModifiedFilesOnly);
    EXPECT_EQ(chat.count(), 2);
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(install.count(), 1);
    EXPECT_EQ(console.count(), 1);
    EXPECT_TRUE(posted.isEmpty());
}

TEST(MenuLayout, ShortcutsAreUniqueAndUndoStaysWithTheEditors)
{
    QHash<QKeySequence, QString> owners;
    QStringList titles;
    for (const MenuCommands::Menu &menu : MenuCommands::menus()) {
        titles << QString(menu.title).remove(QLatin1Char('&'));
        for (const MenuCommands::Item &item : menu.items) {
            // Items without a shortcut share the same empty key sequence, so the second of them
            // would be reported as a clash.
            if (item.shortcut.isEmpty())
                continue;
            // Not fatal, so one run reports further clashes too. The insert below then replaces
            // the owner, and a third item is compared with the second.
            EXPECT_FALSE(owners.contains(item.shortcut))
                << item.text.toStdString() << " and " << owners.value(item.shortcut).toStdString();
            owners.insert(item.shortcut, item.text);
        }
    }
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Tools", "Debug", "Help"}));
    // The standard key resolves to the platform's own undo binding. An unowned sequence yields an
    // empty string, so these lookups also fail when a shortcut is dropped.
    EXPECT_EQ(owners.value(QKeySequence(QKeySequence::Undo)), QStringLiteral("Undo"));
    EXPECT_EQ(owners.value(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)), QStringLiteral("Revert Last Claude Session"));
    EXPECT_EQ(owners.value(QKeySequence(Qt::CTRL | Qt::Key_S)), QStringLiteral("Save"));
    EXPECT_EQ(owners.value(QKeySequence(Qt::CTRL | Qt::Key_O)), QStringLiteral("Open Repository..."));
}

} // namespace
