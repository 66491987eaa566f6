/*
 * Builds the menu bar as plain data and turns a chosen command into its effect. menus() is the one
 * table of titles and keys, which shortcut() searches, while itemState() works out separately how
 * an item shows in a given window. trigger() acts through notifications sent by post(), signals,
 * changes to the shared AppState and the prompter's dialogs. The static methods keep no state; the
 * others share the services and the callback that names the focused window, which is asked anew
 * whenever a command needs it.
 */
#include "MenuCommands.h"

#include "WindowManagement/AppState.h"
#include "Services/Logger.h"
#include "Services/NotificationCenter.h"
#include "Services/Prompter.h"
#include "WindowManagement/NotificationNames.h"
#include "WindowManagement/NotificationRouter.h"
#include "Services/AppServices.h"

namespace {

using Command = MenuCommands::Command;

// Leaves the tooltip empty and the item not checkable; menus() sets those fields itself where they
// are wanted. The values are positional, so their order must follow the fields of Item.
MenuCommands::Item item(Command command, const QString &text, const QKeySequence &shortcut = {})
{
    return MenuCommands::Item{command, text, shortcut, {}, false};
}

// A default Item already carries Command::separator with no text or key, so nothing needs filling
// in.
MenuCommands::Item separator() { return MenuCommands::Item{}; }

} // namespace

// Copies the services struct but holds appState by reference, so the state must outlive this
// object. An empty focusedWindowID is accepted and counts as no window having focus.
MenuCommands::MenuCommands(AppState &appState, const AppServices &services, FocusedWindowID focusedWindowID,
                           QObject *parent)
    : QObject(parent), m_appState(appState), m_services(std::make_shared<const AppServices>(services)), m_focusedWindowID(std::move(focusedWindowID))
{
}

// Every main window observes the plain names and acts on its own repository; nothing
// narrows a post to one window.
void MenuCommands::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    // No window context is ever made, so the router posts the plain name.
    NotificationRouter::post(m_services->notifications, m_services->preferences, name, object, userInfo);
}

QList<MenuCommands::Menu> MenuCommands::menus()
{
    // These three items need fields that item() does not take, so they are built first and placed
    // in the table below.
    Item modifiedOnly = item(Command::showModifiedFilesOnly, QStringLiteral("Show Modified Files Only"),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    modifiedOnly.checkable = true;
    Item install = item(Command::installZeltoCLI, QStringLiteral("Install Zelto CLI..."));
    // F1 is Help in desktop applications; Ctrl+? stays for those used to it.
    Item help = item(Command::help, QStringLiteral("ZeltoWorks Help"), QKeySequence(Qt::Key_F1));
    // shortcut() returns only the F1 sequence, so a caller that wants this second key must read it
    // from the item.
    help.moreShortcuts = {QKeySequence(Qt::CTRL | Qt::Key_Question)};
    install.toolTip = QStringLiteral("Install the 'zelto' command to /usr/local/bin");

    return {
        {QStringLiteral("&File"),
         {item(Command::openRepository, QStringLiteral("Open Repository..."), QKeySequence(Qt::CTRL | Qt::Key_O)),
          item(Command::cloneRepository, QStringLiteral("Clone from GitHub..."),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)),
          separator(),
          item(Command::newSpec, QStringLiteral("New Spec..."), QKeySequence(Qt::CTRL | Qt::Key_N)),
          separator(),
          item(Command::save, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
          separator(),
          item(Command::refresh, QStringLiteral("Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R)),
          separator(),
          item(Command::settings, QStringLiteral("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma)),
          separator(),
          item(Command::quit, QStringLiteral("Quit ZeltoWorks"), QKeySequence(Qt::CTRL | Qt::Key_Q))}},
        {QStringLiteral("&Edit"),
         {item(Command::undo, QStringLiteral("Undo"), QKeySequence::Undo),
          item(Command::redo, QStringLiteral("Redo"), QKeySequence::Redo),
          separator(),
          item(Command::cut, QStringLiteral("Cut"), QKeySequence::Cut),
          item(Command::copy, QStringLiteral("Copy"), QKeySequence::Copy),
          item(Command::paste, QStringLiteral("Paste"), QKeySequence::Paste),
          item(Command::selectAll, QStringLiteral("Select All"), QKeySequence::SelectAll),
          separator(),
          // Ctrl+Z stays undo in every text field; the revert takes a key no editor uses.
          item(Command::revertLastSession, QStringLiteral("Revert Last Claude Session"),
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)),
          item(Command::toggleDiffView, QStringLiteral("Toggle Diff View"), QKeySequence(Qt::CTRL | Qt::Key_D)),
          separator(),
          modifiedOnly}},
        {QStringLiteral("&Tools"),
         {item(Command::zeltoCLI, QStringLiteral("Zelto CLI"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)),
          item(Command::cliConsole, QStringLiteral("CLI Console Window")),
          separator(),
          install}},
        {QStringLiteral("&Debug"),
         {item(Command::openLogViewer, QStringLiteral("Open Log Viewer"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L))}},
        {QStringLiteral("&Help"),
         {help,
          separator(),
          item(Command::tipOfTheDay, QStringLiteral("Show Tip of the Day")),
          separator(),
          item(Command::checkForUpdates, QStringLiteral("Check for Updates...")),
          separator(),
          item(Command::about, QStringLiteral("About ZeltoWorks"))}},
    };
}

QKeySequence MenuCommands::shortcut(Command command)
{
    // The first match wins, so a command should stand in the table only once. newSpec gives
    // Ctrl+N; cliConsole is found but has no key, so its empty sequence comes back, the same
    // result as for a command in no menu.
    for (const Menu &menu : menus())
        for (const Item &item : menu.items)
            if (item.command == command)
                return item.shortcut;
    return {};
}

void MenuCommands::trigger(Command command)
{
    // Lists every enumerator and has no default, so compilers that check switches can warn when a
    // new command is left out. The enabled state from itemState() is not consulted here; disabling
    // an item is up to whoever shows the menu.
    switch (command) {
    case Command::separator:
        return;
    case Command::showModifiedFilesOnly: postForFocusedWindow(NotificationNames::toggleModifiedFilesOnly); return;
    case Command::openRepository: openRepository(); return;
    case Command::cloneRepository: post(NotificationNames::cloneRepository); return;
    case Command::save: post(NotificationNames::saveFile); return;
    case Command::refresh: post(NotificationNames::refreshRepository); return;
    case Command::revertLastSession:
        // Every window reverts its own session; the focused one also says when it has none.
        post(NotificationNames::revertLastSession, {}, focusedWindowInfo());
        return;
    case Command::toggleDiffView: post(NotificationNames::toggleDiffView); return;
    case Command::settings: postForFocusedWindow(NotificationNames::showSettings); return;
    case Command::newSpec: postForFocusedWindow(NotificationNames::showSpecLibrary); return;
    case Command::about: postForFocusedWindow(NotificationNames::showAbout); return;
    case Command::quit: Q_EMIT quitRequested(); return;
    // One signal serves all six edit commands, so the command travels with it to tell the receiver
    // which was chosen.
    case Command::undo:
    case Command::redo:
    case Command::cut:
    case Command::copy:
    case Command::paste:
    case Command::selectAll: Q_EMIT editCommandRequested(command); return;
    case Command::zeltoCLI: Q_EMIT openChatWindowRequested(); return;
    case Command::installZeltoCLI: Q_EMIT installToolRequested(); return;
    case Command::openLogViewer: Q_EMIT openLogViewerRequested(); return;
    case Command::cliConsole: Q_EMIT openConsoleRequested(); return;
    case Command::help:
        // The flag is raised even when no main window has focus, in which case the post that
        // follows is dropped.
        m_appState.setShowingHelp(true);
        postForFocusedWindow(NotificationNames::showHelp);
        return;
    case Command::tipOfTheDay:
        // The chooser is optional. It runs before the flag goes up, so that whatever reacts to the
        // flag finds the tip already picked.
        if (m_chooseRandomTip)
            m_chooseRandomTip();
        m_appState.setShowingTipOfTheDay(true);
        return;
    case Command::checkForUpdates:
        m_services->logger.log(QStringLiteral("Check for Updates clicked - Sparkle integration pending"),
                              LogLevel::info, LogCategory::general);
        m_services->prompter.alert(QStringLiteral("Check for Updates"),
                                  QStringLiteral("Checking for updates is not available yet."), {QStringLiteral("OK")},
                                  Prompter::Style::Informational);
        return;
    }
}

void MenuCommands::openRepository()
{
    const auto folder = m_services->prompter.chooseFolder(QStringLiteral("Select a Git repository folder"));
    if (!folder || folder->isEmpty())
        return;
    // The focus is read only now, after the dialog has closed. Without a focused window the post
    // still goes out, with an empty map, unlike in postForFocusedWindow().
    post(NotificationNames::repositorySelected, *folder, focusedWindowInfo());
}

QVariantMap MenuCommands::focusedWindowInfo() const
{
    QVariantMap userInfo;
    // Calling an empty std::function would throw, so it is tested first. With no callback or no
    // focused window the key is absent from the map, not present with a null ID.
    if (const auto windowID = m_focusedWindowID ? m_focusedWindowID() : std::nullopt)
        userInfo.insert(NotificationNames::windowIDKey, QVariant::fromValue(*windowID));
    return userInfo;
}

MenuCommands::ItemState MenuCommands::itemState(Command command, const WindowFacts &facts)
{
    ItemState state;
    switch (command) {
    case Command::newSpec:
    case Command::refresh:
    case Command::showModifiedFilesOnly:
        state.enabled = facts.hasRepository;
        if (!state.enabled)
            state.toolTip = QStringLiteral("Open a repository first");
        break;
    // With a repository open but no file in the editor, the tooltip asks for a file; with neither,
    // it asks for the repository, since that has to come first.
    case Command::save:
        state.enabled = facts.hasEditedFile;
        if (!state.enabled)
            state.toolTip = facts.hasRepository ? QStringLiteral("Select a file to edit first")
                                                : QStringLiteral("Open a repository first");
        break;
    default:
        break;
    }
    // A set showModifiedOnly gives no tick without a repository, so the disabled item also shows
    // unchecked.
    state.checked = command == Command::showModifiedFilesOnly && facts.hasRepository && facts.showModifiedOnly;
    return state;
}

QString MenuCommands::noSessionTitle() { return QStringLiteral("Nothing to Revert"); }

QString MenuCommands::noSessionMessage()
{
    return QStringLiteral("No Claude Code session has been recorded, so there is no session to revert.\n\n"
                          "ZeltoWorks for Linux does not record agent sessions. To undo changes, use "
                          "Revert Changes on a file in the tree, or git.");
}

void MenuCommands::postForFocusedWindow(const QString &name)
{
    const auto windowID = m_focusedWindowID ? m_focusedWindowID() : std::nullopt;
    // Without focus the command is dropped, so newSpec then does nothing. With focus the plain
    // name is still posted, and the ID in the map is what tells observers which window was meant.
    if (!windowID)
        return;
    post(name, {}, {{NotificationNames::windowIDKey, QVariant::fromValue(*windowID)}});
}

#include "moc_MenuCommands.cpp"
