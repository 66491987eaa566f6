#pragma once

#include "Services/AppServices.h"
#include "WindowManagement/AppState.h"
#include "Services/AppTheme.h"
#include "Services/CommitJournal.h"
#include "ViewModels/MainWindow/MenuCommands.h"
#include "ViewModels/Editor/EditKeeper.h"
#include "ViewModels/Editor/OpenDocuments.h"
#include "Services/EditRecovery.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QMainWindow;
class QMenuBar;
class TipOfTheDayManager;
class ToolInstaller;

/// The desktop application object: one per process, created in main() after the
/// QApplication.
///
/// Construction runs the start-up sequence (first log lines, first-launch
/// preferences) on the services main built, then creates the one AppState that
/// every main window shares and applies the "theme" preference ("light"/"dark":
/// Fusion with our palette; anything else: the desktop's palette) to every window,
/// following later changes of the preference.
///
/// Seam with the main window:
/// - newWindow() builds each main window through the window factory. The factory
///   receives the shared AppState (the default one also the application's services, and it
///   lists the window's editor in documents()) and returns a top-level QMainWindow; the
///   application then gives it its menu bar (buildMenuBar), a minimum size of
///   800 x 600, deletes it on close and shows it. When `folder` is not empty the
///   factory opens that repository in the new window.
/// - A main window publishes its identifier as the dynamic property "windowID"
///   (a QUuid) on its QMainWindow; the menu commands read it from
///   QApplication::activeWindow() to address the focused main window. Windows
///   without the property (log viewer, chat) count as "no main window focused".
class ZeltoWorksApp : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<QMainWindow *(AppState &appState, const QString &folder)>;

    /// An application on `services` (they must outlive it and every window it opens).
    explicit ZeltoWorksApp(const AppServices &services, QObject *parent = nullptr);
    ~ZeltoWorksApp() override;

    const AppServices &services() const { return m_services; }
    AppState &appState() { return *m_appState; }
    /// The tip of the day, built (and its daily check run) when first asked for: by the first
    /// main window, or by the menu's "Show Tip of the Day". On the first start (no mode chosen
    /// yet) windows open without it, so the mode question shows alone; built later, it is handed
    /// to every open main window.
    TipOfTheDayManager &tipOfTheDay();

    /// What the command line (after the program name) asks for.
    struct LaunchArguments {
        QString folder;          ///< the first folder named, as a path or a file: URL; empty: none
        QStringList callbacks;   ///< "zeltoworks:" URLs, for the URL handler
        QStringList ignored;     ///< URLs of any other scheme, and file: URLs of another host
    };
    /// Sorts `arguments` (the program name first, as QApplication gives them). Options (a
    /// leading "-") are skipped.
    static LaunchArguments routeArguments(const QStringList &arguments);

    /// Handles the command line (routeArguments()): callbacks go to the URL handler, the
    /// folder opens in the one main window it always opens. When the preferences file could
    /// not be read at start, says on screen, once, where it was kept.
    void start(const QStringList &arguments);

    /// Ends the program for a signal the session sent (SIGTERM, SIGINT, SIGHUP) as closing its
    /// windows would, without a question nobody is there to answer: every editor's unsaved edits
    /// go to their file when that needs no question, else into the recovery folder; then the
    /// event loop ends. A second signal while ending changes nothing.
    void endOnSignal(int signal);
    /// endOnSignal() ran: a signal that came before the event loop started must still end it.
    bool isEnding() const { return m_ending; }

    /// Where unsaved edits are kept at such an end, and found at the next start.
    const EditRecovery &recovery() const { return m_recovery; }
    void setRecoveryFolder(const QString &folder);
    /// Writes the unsaved edits of every editor in documents() into the recovery folder as they
    /// are made; made on first use (start() starts it).
    EditKeeper &keeper();
    /// The editor documents of the windows this application made, oldest first; a factory
    /// set with setWindowFactory() lists its windows' documents here for the keeper to follow.
    OpenDocuments &documents() { return m_documents; }
    /// Says which edits an earlier run could not keep (a full disk; its mark lists them). Then,
    /// when edits were kept aside at the last end, asks (naming each file) whether to restore
    /// them into the editor as unsaved edits, discard them, or decide later. start() calls it.
    void offerRecoveredEdits();

    /// Opens a new main window (on `folder` when given) and returns it.
    QMainWindow *newWindow(const QString &folder = {});
    /// Replaces the factory newWindow() uses (the default builds the main window).
    void setWindowFactory(WindowFactory factory) { m_factory = std::move(factory); }

    /// Gives `window` its own menu bar with every menu command.
    void buildMenuBar(QMainWindow *window);

    /// A new 800 x 600 "ZeltoWorks Log Viewer" window, centred and in front.
    QWidget *openLogViewer();
    /// A new 800 x 600 "Zelto CLI" chat window, centred and in front.
    QWidget *openChatWindow();
    /// Starts installing the command-line tool (ignored while an install runs).
    void installTool();
    /// A new 800 x 600 "ZeltoWorks CLI Console" window whose "help" names `workingDirectory`.
    QWidget *openConsole(const std::optional<QString> &workingDirectory);

    /// Passes a callback URL of our scheme and host on; ignores every other URL.
    void handleURL(const QString &url);
    /// Who receives the sign-in callback URLs (by default the GitHub account service).
    void setOAuthCallbackHandler(std::function<void(const QUrl &)> handler) { m_oauthHandler = std::move(handler); }

    /// The identifier of the main window that has focus, if any.
    static std::optional<QUuid> focusedWindowID();

    /// Applies a scheme to every window without touching the preference (nullopt: the desktop's).
    void applyColorScheme(std::optional<ColorScheme> scheme);
    /// The scheme now applied (nullopt: the desktop's).
    std::optional<ColorScheme> appliedColorScheme() const { return m_applied; }

private:
    void applyThemePreference();
    void tellAboutSetAsidePreferences();
    void restoreEdits(const EditRecovery::Entry &entry);
    void tellAboutEditsNotKept();
    /// Says, for a commit a kill interrupted in an earlier run, which files it left staged.
    void tellAboutUnfinishedCommits();
    /// Names a branch switch a kill cut short, with the files it left half-written, and offers
    /// to finish it or to give those files HEAD's version again.
    void offerToFinishSwitch(const CommitJournal::Entry &entry);
    /// Whether the answer `choice` to a question about `entry` was to act (the first button);
    /// the second leaves the files as they are, and its note goes; no answer keeps the note.
    static bool answerActs(int choice, const CommitJournal::Entry &entry);
    /// A commit a kill cut short: names what the app staged for it and offers to unstage exactly that.
    void offerToUnstage(const CommitJournal::Entry &entry);
    /// A revert a kill cut short: names the files it did not reach and offers to revert them too.
    void offerToFinishRevert(const CommitJournal::Entry &entry);
    static QWidget *auxiliaryWindow(const QString &title, QWidget *content);

    AppServices m_services;
    AppState *m_appState = nullptr;
    MenuCommands *m_commands = nullptr;
    TipOfTheDayManager *m_tips = nullptr;
    WindowFactory m_factory;
    std::function<void(const QUrl &)> m_oauthHandler;
    QPointer<ToolInstaller> m_installer;
    QPalette m_desktopPalette;
    QString m_desktopStyle;
    std::optional<ColorScheme> m_applied;
    bool m_themeApplied = false;
    bool m_toldAboutPreferences = false;
    bool m_openedAWindow = false; ///< later windows take the saved size, not the first one's place
    bool m_firstStart = false;   ///< no mode chosen yet when the application started
    bool m_ending = false;       ///< endOnSignal() ran
    EditRecovery m_recovery{EditRecovery::defaultFolder()};
    OpenDocuments m_documents; ///< before the keeper, which reads it until it goes
    std::unique_ptr<EditKeeper> m_keeper;
};
