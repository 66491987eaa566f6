#pragma once

#include <QVariant>

#include <QKeySequence>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <memory>

struct AppServices;
class AppState;

/// The menu bar of every main window, as data, and what each command does.
///
/// Commands that address the main windows post notifications under their plain names,
/// which every main window observes; "About ZeltoWorks", "ZeltoWorks Help" and "Settings..."
/// post only while a main window has focus, as do "Show Modified Files Only" and "Revert Last
/// Claude Session" (the latter still under its broadcast name). Commands that open windows, install the tool,
/// quit or edit text are handed to the application through signals. The update check has no
/// screen of its own yet and says so in an alert. Main thread only.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        separator,
        openRepository,
        cloneRepository,
        newSpec,
        save,
        refresh,
        settings,
        quit,
        undo,
        redo,
        cut,
        copy,
        paste,
        selectAll,
        revertLastSession,
        toggleDiffView,
        showModifiedFilesOnly,
        zeltoCLI,
        installZeltoCLI,
        cliConsole,
        openLogViewer,
        help,
        tipOfTheDay,
        checkForUpdates,
        about,
    };

    struct Item {
        Command command = Command::separator;
        QString text;
        QKeySequence shortcut;
        QString toolTip;
        bool checkable = false;
        /// Further keys that run it (the menu shows `shortcut`).
        QList<QKeySequence> moreShortcuts;
    };

    struct Menu {
        QString title;
        QList<Item> items;
    };

    /// What a main window tells its menu bar about itself.
    struct WindowFacts {
        bool hasRepository = false;
        bool hasEditedFile = false;      ///< the editor shows a file of the repository
        bool showModifiedOnly = false;
    };

    /// How one item of a window's menu bar shows.
    struct ItemState {
        bool enabled = true;
        bool checked = false;            ///< meaningful for checkable items
        QString toolTip;                 ///< empty: the item's own text
    };

    /// Returns the identifier of the main window that has focus, or nullopt.
    using FocusedWindowID = std::function<std::optional<QUuid>()>;

    /// Commands on the application's state; they ask through the services' prompter and post on
    /// their notification center.
    MenuCommands(AppState &appState, const AppServices &services, FocusedWindowID focusedWindowID,
                 QObject *parent = nullptr);

    /// The menus in menu-bar order, with their items in menu order.
    static QList<Menu> menus();
    /// The key that runs `command` from the menu bar (empty when it has none).
    static QKeySequence shortcut(Command command);

    /// How `command` shows in a window with `facts`: what needs an open repository (or an
    /// edited file) is disabled without one, and says why in its tooltip.
    static ItemState itemState(Command command, const WindowFacts &facts);

    /// The message "Revert Last Claude Session" gives while no agent session was recorded.
    static QString noSessionTitle();
    static QString noSessionMessage();

    /// Runs one command (separators do nothing).
    void trigger(Command command);

    /// Called by "Show Tip of the Day" before it raises the shared flag (picks the tip).
    void setTipChooser(std::function<void()> chooseRandomTip) { m_chooseRandomTip = std::move(chooseRandomTip); }

Q_SIGNALS:
    void openChatWindowRequested();

    void openLogViewerRequested();
    void openConsoleRequested();
    void installToolRequested();
    void quitRequested();
    /// An Edit command for the widget that has keyboard focus.
    void editCommandRequested(Command command);

private:
    void openRepository();
    void postForFocusedWindow(const QString &name);
    /// {"windowID": the focused main window} or nothing.
    QVariantMap focusedWindowInfo() const;

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

    AppState &m_appState;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    FocusedWindowID m_focusedWindowID;
    std::function<void()> m_chooseRandomTip;
};
