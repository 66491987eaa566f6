/*
 * Runs the application object: it sets up look, menus and commands, routes launch arguments, opens
 * windows and settles what an earlier run left behind. start() fixes the order: callbacks, first
 * window, edit keeper and journal, then the questions about lost edits, unfinished git work and
 * kept edits. The git questions share one path: read the repository in the background, ask, act in
 * the background, and remove the journal note once the matter is settled. Main windows come from
 * newWindow(), which adds menus and frame to what the factory builds. The recovery steps share
 * m_recovery and the keeper's session.
 */
#include "ZeltoWorksApp.h"
#include "WindowFrame.h"
#include <Extensions/PlainToolTip.h>

#include "Services/PreferenceDefaults.h"
#include "ContentView.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "Services/CommitJournal.h"
#include "ViewModels/MainWindow/ModeChoice.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include "WindowManagement/WindowState.h"
#include "Services/AppLaunch.h"
#include "Services/AtomicWrite.h"
#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "Services/TipOfTheDayManager.h"
#include "Services/ToolInstaller.h"
#include "Services/ZeltoCliBridge.h"
#include "Views/Common/AccessibleFocus.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/ScreenFit.h"
#include "Views/Common/ToolWindow.h"
#include "Views/MainWindow/CheckboxToggleStyle.h"
#include "Views/MainWindow/CodeModeLogoView.h"
#include "Views/Chat/ChatWindow.h"
#include "ConsoleWindow.h"
#include "ViewModels/Chat/ChatWindowModel.h"
#include "Views/Log/LogViewerView.h"
#include "Views/MainWindow/MulticoloredGearIcon.h"
#include "Views/Common/ZeltoLogoView.h"

#include <GitHub/GitHubService.h>
#include <Git/Repository.h>
#include <Platform/Background.h>
#include <Platform/Clock.h>
#include <Platform/FileName.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include "ViewModels/Help/ShortcutTable.h"
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <stop_token>
#include <sys/stat.h>

namespace {

const QString kThemeKey = QStringLiteral("theme");
const char *const kWindowIDProperty = "windowID";

// What `read` finds through the actions of the repository at `path`, once it opens: what a start
// reads of an action a kill cut short.
template <typename Read>
GitOutcome<QStringList> readOfOpened(const std::shared_ptr<GitRunner> &runner, const QString &path, Read read)
{
    // A Repository of its own, built and opened inside the background job, so no window's model is
    // touched from another thread.
    Repository repository(runner, path);
    if (!repository.open().ok())
        return GitFailure{QStringLiteral("it could not be opened"), {}};
    return read(repository.actions());
}

// Carries out the answer to a question about what a kill cut short, on the repository at
// `repository` and off the window's thread; the note that named the work goes once it is done.
// A failure is logged and said under `failureTitle`, and the note stays for the next start.
// With `activity`, the work shows in the activity indicator with a Cancel, which stops git and
// likewise keeps the note. `app` receives the outcome and holds `services`.
void actOnOpened(QObject *app, const AppServices &services, const QString &repository, const QString &failureTitle,
                 const QString &note, std::function<GitOutcome<>(RepositoryActions &)> act,
                 const QString &activity = {})
{
    // Shared, because two closures hold it: the Cancel handler and the background job, both of
    // which can run after this function has returned.
    const auto stop = std::make_shared<std::stop_source>();
    // Set only when `activity` is given. The result handler tests it before it ends the indicator
    // entry, and without it no Cancel is offered.
    std::optional<QUuid> shown;
    if (!activity.isEmpty()) {
        shown = services.activity.startOperation(activity, NetworkActivityTracker::OperationType::general);
        services.activity.setCancel(*shown, [stop] { stop->request_stop(); });
    }
    // The first function runs off the window's thread, so it takes copies and the shared runner.
    // The second receives the outcome through `app` and is the place for the logger, the prompter
    // and the activity indicator.
    Background::run(
        app,
        [runner = services.gitRunner, repository, act = std::move(act), stop] {
            Repository opened(runner, repository);
            if (const GitOutcome<> open = opened.open(); !open)
                return open;
            // The token is set before actions() is called, so the actions come from a repository
            // that already carries it.
            opened.setStop(stop->get_token());
            RepositoryActions actions = opened.actions();
            return act(actions);
        },
        [&services, failureTitle, note, shown, activity](const GitOutcome<> &done) {
            if (done) {
                CommitJournal::end(note);
                if (shown)
                    services.activity.endOperation(*shown, true, activity + QStringLiteral(": done"));
                return;
            }
            // Tested before the plain failure: a stop was asked for, so it is logged as a warning
            // and titled "Cancelled" instead of appearing as an error under `failureTitle`.
            if (done.failure().stopped) {
                if (shown)
                    services.activity.endOperationWithWarning(*shown, activity + QStringLiteral(": cancelled"));
                const QString text = QStringLiteral("Git was stopped before it finished. What it had already "
                                                    "written stays; ZeltoWorks names what is left at the next start.");
                services.logger.log(failureTitle + QStringLiteral(": ") + text, LogLevel::warning, LogCategory::git);
                services.prompter.alert(QStringLiteral("Cancelled"), text, {QStringLiteral("OK")},
                                        Prompter::Style::Warning);
                return;
            }
            if (shown)
                services.activity.endOperation(*shown);
            const QString text = done.text() + QStringLiteral("\n\nZeltoWorks names what is left at the next start.");
            services.logger.log(done.text(), LogLevel::error, LogCategory::git);
            services.prompter.alert(failureTitle, text, {QStringLiteral("OK")}, Prompter::Style::Warning);
        });
}

// Whether a note's work can no longer be looked at at all: its working tree is gone.
bool repositoryGone(const QString &repository)
{
    // False from isDir() covers both a missing path and a plain file in its place. The callers
    // then drop the note, because a later start would find no working tree to finish the work in.
    return !QFileInfo(repository).isDir();
}

// A question's list of files: one line each, the first 20, then how many more.
QString bulletList(const QStringList &files)
{
    // With 23 files the loop writes 20 lines and the last line reads "and 3 more"; with exactly 20
    // there is no extra line, and an empty list gives an empty text.
    QStringList names;
    for (qsizetype i = 0; i < files.size() && i < 20; ++i)
        names << QStringLiteral("\u2022 ") + FileName::display(files.at(i));
    if (files.size() > 20)
        names << QStringLiteral("and %L1 more").arg(files.size() - 20);
    return names.join(QLatin1Char('\n'));
}

// Every main window is a ContentView; it opens its start folder itself. Its editor is one of
// the application's documents from the start.
QMainWindow *contentViewWindow(AppState &appState, const AppServices &services, TipOfTheDayManager *tips,
                               OpenDocuments &documents, const QString &folder)
{
    auto *window = new ContentView(appState, services, tips);
    documents.add(window->model().document());
    if (!folder.isEmpty())
        window->openRepository(folder);
    return window;
}

void centreOnScreen(QWidget *window)
{
    // The primary screen is only the fallback; while a window of the application is active, the
    // new one opens on the same screen as that window.
    QScreen *screen = QApplication::primaryScreen();
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    // With an available area of 1920 by 1040 at (0, 0) and a window of 800 by 600, the centres are
    // (959, 519) and (399, 299), so the window moves to (560, 220). The area's own offset is part
    // of its centre, which keeps this right on a second screen.
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
}

} // namespace

ZeltoWorksApp::ZeltoWorksApp(const AppServices &services, QObject *parent) : QObject(parent), m_services(services)
{
    // It is handed the preferences, so it runs before AppState and the lines below read them.
    AppLaunch::runStartupSequence(m_services.preferences, m_services.logger);

    m_appState = new AppState(m_services.preferences, this);
    // The function itself is passed, not its result, so the active window can be looked up at the
    // moment a command needs it.
    m_commands = new MenuCommands(*m_appState, m_services, &ZeltoWorksApp::focusedWindowID, this);
    connect(m_commands, &MenuCommands::openChatWindowRequested, this, &ZeltoWorksApp::openChatWindow);
    connect(m_commands, &MenuCommands::openLogViewerRequested, this, &ZeltoWorksApp::openLogViewer);
    connect(m_commands, &MenuCommands::installToolRequested, this, &ZeltoWorksApp::installTool);
    connect(m_commands, &MenuCommands::openConsoleRequested, this, [this] {
        // The console names the folder of the window it was opened from.
        std::optional<QString> folder;
        // With another kind of window active, or none, the folder stays unset.
        if (auto *window = qobject_cast<ContentView *>(QApplication::activeWindow()))
            folder = window->model().repositoryPath();
        openConsole(folder);
    });
    // closeAllWindows() sends close events and stops at a window that refuses, so quitting from
    // the menu passes through each window's own close handling instead of ending the event loop
    // outright.
    connect(m_commands, &MenuCommands::quitRequested, qApp, &QApplication::closeAllWindows);
    connect(m_commands, &MenuCommands::editCommandRequested, this, [](MenuCommands::Command command) {
        // The command goes to the widget with keyboard focus; when there is none, it does nothing.
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return;
        // Slots are called by name because Qt's text widgets, such as QLineEdit and QTextEdit,
        // share these names but no base class that declares them. A command missing from the table
        // yields a null pointer, and the test below skips it.
        static const QHash<MenuCommands::Command, const char *> editSlots{
            {MenuCommands::Command::undo, "undo"},   {MenuCommands::Command::redo, "redo"},
            {MenuCommands::Command::cut, "cut"},     {MenuCommands::Command::copy, "copy"},
            {MenuCommands::Command::paste, "paste"}, {MenuCommands::Command::selectAll, "selectAll"},
        };
        // Text widgets offer these as slots; any other focus widget simply has none.
        if (const char *slot = editSlots.value(command))
            QMetaObject::invokeMethod(target, slot);
    });

    m_commands->setTipChooser([this] { tipOfTheDay().showRandomTip(); });

    // On the very first start the windows ask how to work, and that question shows alone: the
    // tip of the day is not even picked, so the day's tip waits for the next start. Asked for
    // from the menu, it is built then and handed to every window.
    m_firstStart = ModeChoice::isNeeded(m_services.preferences, false);
    // While m_firstStart holds, m_tips goes in as it stands, null until a tip has been asked for;
    // otherwise tipOfTheDay() builds the manager before the window is made.
    m_factory = [this](AppState &appState, const QString &folder) {
        return contentViewWindow(appState, m_services, m_firstStart ? m_tips : &tipOfTheDay(), m_documents, folder);
    };
    m_oauthHandler = [this](const QUrl &url) {
        // gitHub() can give null, and the callback is then dropped.
        if (GitHubService *gitHub = m_services.gitHub())
            gitHub->handleCallback(url);
    };

    // Taken before a style or theme is set: applyColorScheme() returns to this palette when no
    // scheme is chosen, and once setPalette() has run the desktop's own colours could not be read
    // back from the application.
    m_desktopPalette = QApplication::palette();
    // Fusion draws an unticked box in colours close to the dark window behind it; every check
    // box of the application takes the commit dialog's box instead, legible in both themes.
    QApplication::setStyle(CheckboxToggleStyle::forApplication());
    returnFocusAfterDialogs();
    reportOneFocusedObject();
    fitDialogsToTheirScreen();
    // Outside a full desktop session Qt knows only "hicolor", which has almost no symbols;
    // the desktop's own theme still wins wherever it has the icon.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    applyThemePreference();
    // Follows the preference from here on, so a theme chosen later reaches the open windows
    // without a restart.
    connect(&m_services.preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == kThemeKey)
            applyThemePreference();
    });
}

ZeltoWorksApp::~ZeltoWorksApp() = default;

TipOfTheDayManager &ZeltoWorksApp::tipOfTheDay()
{
    if (!m_tips) {
        m_tips = new TipOfTheDayManager(m_services.preferences, m_services.clock, {}, this);
        // topLevelWidgets() also lists dialogs and other windows, so the cast picks out the main
        // ones. Those opened during a first start were given a null manager; windows made later
        // get this one through the factory.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<ContentView *>(widget))
                window->model().setTipOfTheDay(m_tips);
    }
    return *m_tips;
}

ZeltoWorksApp::LaunchArguments ZeltoWorksApp::routeArguments(const QStringList &arguments)
{
    LaunchArguments routed;
    // A scheme as URLs spell it, followed by "://": what a desktop entry's %u passes.
    static const QRegularExpression urlLike(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // mid(1) leaves out the program's own name. For the arguments "--flag", "/a" and "/b", the
    // folder becomes "/a", while "--flag" and "/b" are dropped without a log entry.
    for (const QString &argument : arguments.mid(1)) {
        QString folder;
        // Must come before the pattern: a link of this scheme with "://" matches that too and, not
        // being a local file, would land in `ignored`. Without the slashes it would be taken for a
        // folder name.
        if (argument.startsWith(QStringLiteral("zeltoworks:"), Qt::CaseInsensitive)) {
            routed.callbacks << argument;
            continue;
        }
        if (urlLike.match(argument).hasMatch()) {
            const QUrl url(argument);
            const QString host = url.host();
            // A file URL that names another host points to another machine, so it is reported as
            // ignored rather than read as a local path.
            if (!url.isLocalFile() || !(host.isEmpty() || host == QStringLiteral("localhost"))) {
                routed.ignored << argument;
                continue;
            }
            // "file://localhost/p" names this machine's /p, not a share called localhost.
            QUrl local = url;
            local.setHost(QString());
            folder = local.toLocalFile();
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Options are passed over before the folder case. A folder whose name begins with a
            // dash can still be given as "./-name".
            continue;
        } else {
            folder = argument;
        }
        // The first folder wins and later ones are ignored. absolutePath() resolves a relative
        // name against the working directory and does not check that anything exists there.
        if (routed.folder.isEmpty() && !folder.isEmpty())
            routed.folder = QDir(folder).absolutePath();
    }
    return routed;
}

void ZeltoWorksApp::start(const QStringList &arguments)
{
    const LaunchArguments routed = routeArguments(arguments);
    for (const QString &url : routed.callbacks)
        handleURL(url);
    for (const QString &url : routed.ignored)
        m_services.logger.log(QStringLiteral("Not opened: %1 is neither a folder nor a ZeltoWorks link").arg(url),
                              LogLevel::warning, LogCategory::general);
    newWindow(routed.folder);
    tellAboutSetAsidePreferences();
    // The keeper starts and the journal gets its session before anything is offered, because the
    // steps in offerRecoveredEdits() claim notes and kept edits in the name of keeper().session().
    keeper().start();
    m_services.journal.setPlace(m_recovery.folder(), keeper().session());
    offerRecoveredEdits();
}

void ZeltoWorksApp::setRecoveryFolder(const QString &folder)
{
    // The order matters: the journal lets go of the old place, then the keeper goes, since it was
    // built on m_recovery, and only then is m_recovery replaced. The next call of keeper() builds
    // one for the new folder, and start() gives the journal its new place.
    m_services.journal.setPlace({}, {});
    m_keeper.reset();
    m_recovery = EditRecovery(folder);
}

EditKeeper &ZeltoWorksApp::keeper()
{
    // Built on first use and not in the constructor, so setRecoveryFolder() can change the folder
    // before a keeper exists for the old one.
    if (!m_keeper)
        m_keeper = std::make_unique<EditKeeper>(m_recovery, m_services.clock, m_documents);
    return *m_keeper;
}

void ZeltoWorksApp::endOnSignal(int signal)
{
    // The flag stays set, so a repeated signal returns here instead of running keepAtEnd() a
    // second time.
    if (m_ending)
        return;
    m_ending = true;
    m_services.logger.log(QStringLiteral("Ending on signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal))),
                          LogLevel::info, LogCategory::general);
    // Nothing is asked here, the results only go to the log; edits that were kept aside are
    // offered by offerRecoveredEdits() at a later start.
    for (const EditKeeper::Ended &end : keeper().keepAtEnd()) {
        // The switch names its cases and has no default, so a compiler that checks enum switches
        // can point out a result added later.
        switch (EditorDocument::EndResult(end.result)) {
        case EditorDocument::EndResult::nothingToKeep:
        case EditorDocument::EndResult::saved:
            break;
        case EditorDocument::EndResult::keptAside:
            m_services.logger.log(QStringLiteral("Unsaved edits to %1 could not be saved there; they were kept in %2")
                                      .arg(end.path, m_recovery.folder()),
                                  LogLevel::warning, LogCategory::fileOperations);
            break;
        case EditorDocument::EndResult::lost:
            m_services.logger.log(QStringLiteral("Unsaved edits to %1 could not be kept: %2").arg(end.path, end.error),
                                  LogLevel::error, LogCategory::fileOperations);
            break;
        }
    }
    // Leaves every event loop, a question's included: nobody is there to answer it.
    QCoreApplication::exit(0);
}

void ZeltoWorksApp::tellAboutUnfinishedCommits()
{
    // Each note is this program's from here until its work is done or the user leaves it: a
    // start at the same time never offers it too, and an end before then leaves it for the next.
    const QList<CommitJournal::Entry> unfinished = CommitJournal::takeEnded(m_recovery.folder(), keeper().session());
    // Each offer starts a background read and leaves its question to the result handler, so with
    // several notes the questions may come in another order than the list, and the kept edits may
    // be offered before them.
    for (const CommitJournal::Entry &entry : unfinished) {
        // The order of the tests decides the kind of work: a name in switchedTo means a branch
        // switch, otherwise `reverting` means a revert, and what remains is a commit.
        if (!entry.switchedTo.isEmpty()) {
            offerToFinishSwitch(entry);
            continue;
        }
        if (entry.reverting) {
            offerToFinishRevert(entry);
            continue;
        }
        offerToUnstage(entry);
    }
}

void ZeltoWorksApp::offerToUnstage(const CommitJournal::Entry &entry)
{
    // What the index holds now decides what is said, read off the UI thread.
    Background::run(
        this,
        [runner = m_services.gitRunner, entry] {
            return readOfOpened(runner, entry.repository,
                                [&entry](RepositoryActions actions) { return actions.stagedAmong(entry.files); });
        },
        [this, entry](const GitOutcome<QStringList> &staged) {
            const QString repository = FileName::display(entry.repository);
            if (!staged) {
                // Only a missing working tree ends the note. After another failure it stays, since
                // the read may succeed at the next start; the user is told in both cases.
                if (repositoryGone(entry.repository))
                    CommitJournal::end(entry.file); // nothing is left there to unstage
                const QString message =
                    QStringLiteral("ZeltoWorks ended while a commit in %1 was under way; whether the files it had "
                                   "staged are still staged could not be read (%2):\n\n%3")
                        .arg(repository, staged.text(), bulletList(entry.files));
                m_services.logger.log(message, LogLevel::warning, LogCategory::git);
                m_services.prompter.alert(QStringLiteral("A Commit Did Not Finish"), message, {QStringLiteral("OK")},
                                          Prompter::Style::Warning);
                return;
            }
            // Only what the app staged is its to take back: a file staged before the commit was
            // the user's or the agent's choice.
            QStringList byTheApp;
            // With a.txt and b.txt still staged and a.txt in stagedBefore, `before` gets a.txt and
            // byTheApp gets b.txt, so only b.txt is offered for unstaging. Without stagedBefore,
            // each staged file lands in byTheApp.
            QStringList before;
            for (const QString &file : staged.value())
                (entry.stagedBefore && entry.stagedBefore->contains(file) ? before : byTheApp).append(file);
            // This is also the case when git completed the commit after all, because its files
            // then no longer differ between the index and HEAD.
            if (byTheApp.isEmpty()) {
                CommitJournal::end(entry.file); // nothing it staged is left staged: nothing to say
                return;
            }
            // With no record of what was staged earlier, unstaging could undo a choice of the
            // user's, so this message only informs.
            if (!entry.stagedBefore) {
                const QString message =
                    QStringLiteral("ZeltoWorks ended while a commit in %1 was under way, and git did not make it. "
                                   "These files of it are staged; which of them were staged before could not be "
                                   "told:\n\n%2\n\nCommit them, or unstage them to leave them out.")
                        .arg(repository, bulletList(byTheApp));
                m_services.logger.log(message, LogLevel::warning, LogCategory::git);
                // 0 is the OK button. Closing the message in another way keeps the note, and it is
                // shown again at the next start.
                if (m_services.prompter.alert(QStringLiteral("A Commit Did Not Finish"), message,
                                              {QStringLiteral("OK")}, Prompter::Style::Warning)
                    == 0)
                    CommitJournal::end(entry.file); // read: there is nothing the app could do for it
                return;
            }
            // The six texts go into a single arg() call, which replaces all placeholders in one
            // pass, so a file name that contains "%1" is not taken for a placeholder itself. The
            // fifth is empty when nothing was staged before.
            const QString message =
                QStringLiteral("ZeltoWorks ended while a commit in %1 was under way, and git did not make it. It had "
                               "staged %2, which %3 not staged before:\n\n%4\n\n%5Unstage takes exactly %6 "
                               "out of the index again; the files on disk stay as they are.")
                    .arg(repository, byTheApp.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%L1 files").arg(byTheApp.size()),
                         byTheApp.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"), bulletList(byTheApp),
                         before.isEmpty() ? QString()
                                          : QStringLiteral("Staged before the commit began, and left staged:\n\n%1\n\n")
                                                .arg(bulletList(before)),
                         byTheApp.size() == 1 ? QStringLiteral("that file") : QStringLiteral("those files"));
            m_services.logger.log(message, LogLevel::warning, LogCategory::git);
            // The answer that acts must stand first: answerActs() reads 0 as yes and a higher
            // number as a decision to leave things alone.
            const int choice = m_services.prompter.alert(
                QStringLiteral("A Commit Did Not Finish"), message,
                {QStringLiteral("Unstage"), QStringLiteral("Leave Them Staged")}, Prompter::Style::Warning);
            if (!answerActs(choice, entry))
                return;
            // entry.file is the note that actOnOpened() removes after success. No activity text is
            // given, so unstaging shows no indicator and has no Cancel.
            actOnOpened(this, m_services, entry.repository, QStringLiteral("Could Not Unstage the Files"), entry.file,
                        [byTheApp](RepositoryActions &actions) { return actions.unstage(byTheApp); });
        });
}

void ZeltoWorksApp::offerToFinishRevert(const CommitJournal::Entry &entry)
{
    // The files of the revert that still differ from HEAD were not reached, or git was writing
    // one when it was killed; read off the UI thread.
    Background::run(
        this,
        [runner = m_services.gitRunner, entry] {
            return readOfOpened(runner, entry.repository,
                                [&entry](RepositoryActions actions) { return actions.changedAmong(entry.files); });
        },
        [this, entry](const GitOutcome<QStringList> &left) {
            // This failure is only logged, whereas the commit case also shows a message. The note
            // stays for the next start unless the working tree is gone.
            if (!left) {
                if (repositoryGone(entry.repository))
                    CommitJournal::end(entry.file);
                m_services.logger.log(QStringLiteral("A revert in %1 did not finish; what it left could not be read: %2")
                                          .arg(FileName::display(entry.repository), left.text()),
                                      LogLevel::warning, LogCategory::git);
                return;
            }
            if (left.value().isEmpty()) {
                CommitJournal::end(entry.file); // every file of it is as HEAD has it: nothing to say
                return;
            }
            // With 5 files in the note and 2 of them still different, `done` is 3 and the message
            // says "3 were reverted"; with 1 it says "1 was".
            const qsizetype done = entry.files.size() - left.value().size();
            const QString message =
                QStringLiteral("ZeltoWorks ended while reverting %1 in %2, and the revert did not finish: %3 "
                               "reverted, and %4 still %5 changes, one of them perhaps written only in part:\n\n%6"
                               "\n\nFinish the Revert gives these files HEAD's version too, as the revert would "
                               "have. Leave Them keeps them as they are.")
                    .arg(entry.files.size() == 1 ? QStringLiteral("1 file")
                                                 : QStringLiteral("%L1 files").arg(entry.files.size()),
                         FileName::display(entry.repository),
                         done == 1 ? QStringLiteral("1 was") : QStringLiteral("%L1 were").arg(done),
                         left.value().size() == 1 ? QStringLiteral("this one") : QStringLiteral("these"),
                         left.value().size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"),
                         bulletList(left.value()));
            m_services.logger.log(message, LogLevel::warning, LogCategory::git);
            const int choice = m_services.prompter.alert(
                QStringLiteral("A Revert Did Not Finish"), message,
                {QStringLiteral("Finish the Revert"), QStringLiteral("Leave Them")}, Prompter::Style::Warning);
            if (!answerActs(choice, entry))
                return;
            // Only the files found different are reverted, not the note's whole list, so a file
            // already back at HEAD's version is not touched again.
            actOnOpened(this, m_services, entry.repository, QStringLiteral("Could Not Finish the Revert"), entry.file,
                        [files = left.value()](RepositoryActions &actions) { return actions.revert(files); });
        });
}

void ZeltoWorksApp::offerToFinishSwitch(const CommitJournal::Entry &entry)
{
    // What the tree holds now decides what is said, read off the UI thread.
    struct Found {
        // The paths halfSwitchedPaths() found, or the failure to open or read the repository.
        GitOutcome<QStringList> half;
        QString lock; ///< the lock the killed git left on the index, said before either choice fails on it
    };
    Background::run(
        this,
        [runner = m_services.gitRunner, entry] {
            // Filled by reference inside the read, because readOfOpened() hands back only the list
            // of paths. It stays empty when the repository cannot be opened.
            QString lock;
            GitOutcome<QStringList> half = readOfOpened(runner, entry.repository, [&entry, &lock](RepositoryActions actions) {
                lock = actions.leftoverLockNotice();
                return actions.halfSwitchedPaths(entry.from, entry.to);
            });
            return Found{std::move(half), std::move(lock)};
        },
        [this, entry](const Found &found) {
            const GitOutcome<QStringList> &half = found.half;
            if (!half) {
                if (repositoryGone(entry.repository))
                    CommitJournal::end(entry.file);
                m_services.logger.log(QStringLiteral("A switch of %1 to %2 did not finish; what it left could not be "
                                                     "read: %3")
                                          .arg(FileName::display(entry.repository), FileName::display(entry.switchedTo),
                                               half.text()),
                                      LogLevel::warning, LogCategory::git);
                return;
            }
            if (half.value().isEmpty()) {
                CommitJournal::end(entry.file); // git finished it, or wrote nothing: nothing to say
                return;
            }
            // Filled in steps: the first arg() call takes %1 and %2, the next the count as %3, the
            // last the file list and the lock notice as %4 and %5. Qt fills the lowest numbers
            // still present, so the calls must keep this order; both places of %2 are filled at
            // once.
            const QString message =
                QStringLiteral("ZeltoWorks ended while switching %1 to %2, and the switch did "
                               "not finish: HEAD is still where it was, and git had already written the other "
                               "branch's version, or part of it, into %3:\n\n%4\n\n"
                               "Finish the Switch moves to %2. Put Back gives these files HEAD's "
                               "version again. Either way your own changes stay as they are.%5")
                    .arg(FileName::display(entry.repository),
                         (entry.tracking ? QStringLiteral("a new branch following \u201c%1\u201d")
                                         : QStringLiteral("the branch \u201c%1\u201d"))
                             .arg(FileName::display(entry.switchedTo)))
                    .arg(half.value().size() == 1
                             ? QStringLiteral("1 file, which looks like a change of yours but is not")
                             : QStringLiteral("%L1 files, which look like changes of yours but are not")
                                   .arg(half.value().size()))
                    .arg(bulletList(half.value()),
                         found.lock.isEmpty() ? QString()
                                              : QStringLiteral("\n\n") + found.lock);
            m_services.logger.log(message, LogLevel::warning, LogCategory::git);
            const int choice = m_services.prompter.alert(
                QStringLiteral("A Branch Switch Did Not Finish"), message,
                {QStringLiteral("Finish the Switch"), QStringLiteral("Put Back")}, Prompter::Style::Warning);
            // Tested here and not through answerActs(), because both answers act on the files: 0
            // finishes the switch and 1 puts the old versions back.
            if (choice < 0) {
                // Dismissed: neither answer was given, so the files stay as the kill left them,
                // and the next start asks again.
                m_services.logger.log(QStringLiteral("The unfinished switch of %1 was left as it is")
                                          .arg(FileName::display(entry.repository)),
                                      LogLevel::info, LogCategory::git);
                return;
            }
            const bool finish = choice == 0;
            const QString count = half.value().size() == 1 ? QStringLiteral("1 file")
                                                           : QStringLiteral("%L1 files").arg(half.value().size());
            // Both answers share this call, and `finish` selects the failure title, the action and
            // the activity text. Unlike unstaging and reverting, this work names an activity, so
            // it can be cancelled while it runs.
            actOnOpened(
                this, m_services, entry.repository,
                finish ? QStringLiteral("Could Not Finish the Switch") : QStringLiteral("Could Not Put Back the Files"),
                entry.file,
                [entry, finish](RepositoryActions &actions) -> GitOutcome<> {
                    if (!finish)
                        return actions.putBackSwitch(entry.from, entry.to);
                    // finishSwitch() yields a list of paths, while actOnOpened() expects an
                    // outcome without a value; success and failure are passed on and the list is
                    // dropped.
                    const GitOutcome<QStringList> finished =
                        actions.finishSwitch(entry.switchedTo, entry.tracking, entry.from, entry.to);
                    return finished ? GitOutcome<>::success() : finished.failed();
                },
                finish ? QStringLiteral("Finishing the switch to %1 in %2")
                             .arg(FileName::display(entry.switchedTo), FileName::display(entry.repository))
                       : QStringLiteral("Putting back %1 in %2").arg(count, FileName::display(entry.repository)));
        });
}

bool ZeltoWorksApp::answerActs(int choice, const CommitJournal::Entry &entry)
{
    // The note is left alone here: actOnOpened() removes it after the work has succeeded, so if
    // the program ends in between, the next start asks again.
    if (choice == 0)
        return true;
    // The second answer leaves the files as they are, by the user's choice: nothing is asked
    // again. A question closed with no answer is asked again at the next start.
    if (choice > 0)
        CommitJournal::end(entry.file);
    return false;
}

void ZeltoWorksApp::offerRecoveredEdits()
{
    // Lost edits are named before the kept ones are offered, as their message announces that offer
    // as the next step.
    tellAboutEditsNotKept();
    tellAboutUnfinishedCommits();
    // Each entry is made this run's own before it is offered: another start asking at the same
    // time offers only what it took, so an answer there never touches what is restored here.
    QList<EditRecovery::Entry> entries;
    // The entry that take() returns goes into the list, not the listed one; an entry that yields
    // nothing was not obtained and is left out of the question.
    for (const EditRecovery::Entry &listed : m_recovery.entries())
        if (std::optional<EditRecovery::Entry> taken = m_recovery.take(listed, keeper().session()))
            entries.append(*taken);
    if (entries.isEmpty())
        return;
    QStringList names;
    for (const EditRecovery::Entry &entry : entries)
        names << QStringLiteral("\u2022 %1 (%2)").arg(FileName::display(entry.path), EditRecovery::describe(entry));
    m_services.logger.log(QStringLiteral("Asking whether to restore kept edits to ") + names.join(QStringLiteral(", ")),
                          LogLevel::info, LogCategory::fileOperations);
    const int choice = m_services.prompter.alert(
        QStringLiteral("Restore Unsaved Edits?"),
        QStringLiteral("When ZeltoWorks last ended, unsaved edits to %1 could not be saved where they belong and "
                       "were kept aside:\n\n%2\n\nRestore puts them back into the editor as unsaved edits. "
                       "Discard deletes them for good.")
            .arg(entries.size() == 1 ? QStringLiteral("this file") : QStringLiteral("these files"),
                 names.join(QLatin1Char('\n'))),
        {QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Decide Later")},
        Prompter::Style::Warning);
    // Answer 0 restores and 1 deletes; answer 2 and a dismissed question both give the entries
    // back, so closing the question does not cost the user any edits.
    if (choice == 1) {
        for (const EditRecovery::Entry &entry : entries)
            m_recovery.discard(entry);
        m_services.logger.log(QStringLiteral("Kept edits discarded: ") + names.join(QStringLiteral(", ")),
                              LogLevel::info, LogCategory::fileOperations);
        return;
    }
    if (choice != 0) {
        // Decided later: they stay for the next start, or another that asks meanwhile.
        for (const EditRecovery::Entry &entry : entries)
            m_recovery.giveBack(entry);
        return;
    }
    // Each entry is handled on its own, so trouble with one file gives back that entry and leaves
    // the others to be restored.
    for (const EditRecovery::Entry &entry : entries)
        restoreEdits(entry);
}

void ZeltoWorksApp::tellAboutEditsNotKept()
{
    QList<RecoverySession::NotKept> lost = RecoverySession::collectEnded(m_recovery.folder());
    // A run with no room for its list left only the word that it had none.
    const bool unlisted = lost.removeAll(RecoverySession::NotKept{}) > 0;
    // Both can hold at once: `lost` has the named files, and `unlisted` says that at least one run
    // left only the empty mark, which removeAll() has just taken out. The message then carries the
    // list followed by the general sentence.
    if (lost.isEmpty() && !unlisted)
        return;
    QStringList lines;
    for (const RecoverySession::NotKept &item : lost)
        lines << (item.reason.isEmpty() ? QStringLiteral("\u2022 %1").arg(FileName::display(item.path))
                                        : QStringLiteral("\u2022 %1 (%2)").arg(FileName::display(item.path), item.reason));
    const QString unlistedText =
        QStringLiteral("When ZeltoWorks last ran, the disk was full from its start, so it had no room to note which "
                       "unsaved edits it could not keep aside; edits of that run may be lost without being named "
                       "here.");
    const QString message =
        (lost.isEmpty()
             ? unlistedText + QStringLiteral("\n\nEdits that could be kept, if any, are offered next.")
             : QStringLiteral("When ZeltoWorks last ran, the latest unsaved edits to %1 could not be kept aside, so "
                              "they were only in its window when it ended and are lost:\n\n%2\n\n%3Earlier edits "
                              "that could be kept, if any, are offered next.")
                   .arg(lost.size() == 1 ? QStringLiteral("this file") : QStringLiteral("these files"),
                        lines.join(QLatin1Char('\n')), unlisted ? unlistedText + QStringLiteral("\n\n") : QString()));
    m_services.logger.log(message, LogLevel::warning, LogCategory::fileOperations);
    m_services.prompter.alert(QStringLiteral("Unsaved Edits Not Kept"), message, {QStringLiteral("OK")},
                              Prompter::Style::Warning);
}

void ZeltoWorksApp::restoreEdits(const EditRecovery::Entry &entry)
{
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file counts as that file. encode()
    // turns the path into the bytes the system call takes.
    const bool there = ::stat(FileName::encode(entry.path).constData(), &info) == 0;
    if (!there || !S_ISREG(info.st_mode)) {
        // Nothing there to edit (deleted, or a folder in its place): the edits can only go elsewhere.
        const QString now = there && S_ISDIR(info.st_mode) ? QStringLiteral("is now a folder")
                                                           : QStringLiteral("is no longer there");
        const int choice = m_services.prompter.alert(
            QStringLiteral("File No Longer There"),
            QStringLiteral("%1 %2, so the kept edits cannot go back into the editor. Save them as another file?")
                .arg(FileName::display(entry.path), now),
            {QStringLiteral("Save As\u2026"), QStringLiteral("Keep Them for Later")}, Prompter::Style::Warning);
        // From here every way out of this branch settles the entry: it is given back for a later
        // start, or discarded once its text has been written to another file.
        if (choice != 0) {
            m_recovery.giveBack(entry);
            return;
        }
        const std::optional<QString> target = m_services.prompter.chooseSaveFile(QStringLiteral("Save As"), entry.path);
        if (!target) {
            m_recovery.giveBack(entry);
            return;
        }
        // The result holds an error text on failure and nothing on success. Discarding comes only
        // after success, so the kept copy outlives a failed save.
        if (const std::optional<QString> error = writeFileAtomically(*target, entry.text.toUtf8(), &m_services.ownWrites)) {
            // giveBack() returns where the edits now lie; when that is empty, the message names
            // entry.file instead.
            const QString back = m_recovery.giveBack(entry);
            m_services.prompter.alert(QStringLiteral("Save Failed"),
                                      QStringLiteral("Could not save file: %1\n\nThe edits are still kept in %2.")
                                          .arg(*error, back.isEmpty() ? entry.file : back),
                                      {QStringLiteral("OK")}, Prompter::Style::Critical);
            return;
        }
        m_recovery.discard(entry);
        return;
    }
    // One editor per window: each kept file gets a window on its repository.
    auto *window = qobject_cast<ContentView *>(newWindow(entry.workingTree));
    // The cast gives null for a window of another kind, which has no editor to take the edits.
    if (!window) {
        m_recovery.giveBack(entry);
        return;
    }
    MainWindowViewModel &model = window->model();
    EditorDocument &document = model.document();
    // Lives until the edits are in (or could not be put in), and with the window at most.
    auto *pending = new QObject(window);
    // Holds its own copy of `entry`, because it runs from the handler below, after restoreEdits()
    // may have returned.
    const auto fail = [this, entry](const QString &why) {
        const QString back = m_recovery.giveBack(entry);
        m_services.prompter.alert(
            QStringLiteral("Edits Not Restored"),
            QStringLiteral("The kept edits to %1 could not be put back into the editor: %2\n\nThey are still kept in "
                           "%3.")
                .arg(FileName::display(entry.path), why, back.isEmpty() ? entry.file : back),
            {QStringLiteral("OK")}, Prompter::Style::Warning);
    };
    // The edits can go in only after the document has loaded the file they belong to, and that
    // happens once the window's repository is open and the file is selected. Connected before
    // select() is first called, so a load that ends at once is not missed.
    connect(&document, &EditorDocument::loaded, pending, [this, entry, &document, pending, fail] {
        // The window may load another file first; `pending` then stays and waits for the right
        // one.
        if (document.path() != entry.path)
            return;
        // Ends the waiting after this one attempt, whether it succeeds or not. Deletion is put off
        // because `pending` is the context of the very connection that is running.
        pending->deleteLater();
        if (!document.restoreEdits(entry.text, entry.base)) {
            fail(document.notice().isEmpty() ? document.content() : document.notice());
            return;
        }
        // Handed to the keeper only once the edits are in the document; on the failing path above,
        // fail() gives the entry back instead.
        keeper().adopt(document, entry);
    });
    const auto select = [entry, &model, pending] {
        const std::optional<QString> root = model.repositoryPath();
        // Waits until the window shows the entry's repository. Canonical paths are compared, so a
        // symbolic link on either side does not make the same folder look different. An entry
        // without a working tree needs no repository and passes at once.
        if (!entry.workingTree.isEmpty()
            && (!root || QFileInfo(*root).canonicalFilePath() != QFileInfo(entry.workingTree).canonicalFilePath()))
            return;
        // This runs on each change of the repository, and a file already selected need not be
        // selected again.
        if (model.selectedFile() == entry.path)
            return;
        model.setSelectedFile(entry.path);
    };
    // Runs on repository changes for as long as `pending` lives, and once directly below, because
    // the repository may be open already and no further change would come.
    model.repositoryViewModel().whenChanged(RepositorySnapshot::repositoryPart, pending, select);
    select();
}

void ZeltoWorksApp::tellAboutSetAsidePreferences()
{
    const std::optional<Preferences::SetAside> &aside = m_services.preferences.setAside();
    // setAside() goes on holding its value, so the flag is what keeps this to one message per
    // application object.
    if (!aside || m_toldAboutPreferences)
        return;
    m_toldAboutPreferences = true;
    // An empty path means there is no name to give for a kept copy, so that sentence is left out.
    const QString where = aside->path.isEmpty()
        ? QStringLiteral("The file %1 could not be read: %2. ZeltoWorks started with default settings.")
              .arg(m_services.preferences.filePath(), aside->reason)
        : QStringLiteral("The file %1 could not be read: %2. It was kept as %3, and ZeltoWorks started with default "
                         "settings.")
              .arg(m_services.preferences.filePath(), aside->reason, aside->path);
    m_services.logger.log(where, LogLevel::warning, LogCategory::general);
    m_services.prompter.alert(QStringLiteral("Your Settings Could Not Be Read"), where, {QStringLiteral("OK")},
                              Prompter::Style::Warning);
}

QMainWindow *ZeltoWorksApp::newWindow(const QString &folder)
{
    QMainWindow *window = m_factory(*m_appState, folder);
    // The window deletes itself when it is closed, so the pointer returned below must not be used
    // after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(800, 600);
    buildMenuBar(window);
    // Tells whether a window was opened before, not whether one is still open: after the first is
    // closed, the next still counts as a later one.
    const bool first = !m_openedAWindow;
    m_openedAWindow = true;
    if (!WindowFrame::keep(window, m_services.preferences, first)
        && (window->size().width() < 800 || window->size().height() < 600))
        window->resize(1100, 720);
    // Fitted before show() as well, so the window does not first appear larger than the screen and
    // then shrink.
    WindowFrame::fitOnScreen(window);
    window->show();
    // Again with the desktop's frame, which only a shown window has.
    WindowFrame::fitOnScreen(window);
    return window;
}

void ZeltoWorksApp::buildMenuBar(QMainWindow *window)
{
    // Each window owns its menu bar, so shortcuts act in the window that has focus.
    auto *bar = new QMenuBar(window);
    // Pairs each action with its command for sync() and the trigger handlers. Separators are left
    // out, as they have no state to show.
    QList<std::pair<MenuCommands::Command, QAction *>> items;
    for (const MenuCommands::Menu &menu : MenuCommands::menus()) {
        QMenu *qmenu = bar->addMenu(menu.title);
        qmenu->setToolTipsVisible(true);
        for (const MenuCommands::Item &item : menu.items) {
            if (item.command == MenuCommands::Command::separator) {
                qmenu->addSeparator();
                continue;
            }
            QAction *action = qmenu->addAction(item.text);
            // The main shortcut stands first because QAction treats the first of the list as the
            // primary one, which the menu displays beside the item.
            action->setShortcuts(QList<QKeySequence>{item.shortcut} + item.moreShortcuts);
            action->setToolTip(plainToolTip(item.toolTip.isEmpty() ? item.text : item.toolTip));
            action->setCheckable(item.checkable);
            // On macOS Qt uses this role to move the item into the application menu.
            if (item.command == MenuCommands::Command::quit)
                action->setMenuRole(QAction::QuitRole);
            items.append({item.command, action});
        }
    }
    // The items follow the window they belong to: enabled, ticked and explained by its state.
    // A window of another kind (a test's stand-in) has no state to show: its items stay enabled
    // and a tick never sticks.
    std::function<void()> sync;
    if (auto *content = qobject_cast<ContentView *>(window)) {
        const MainWindowViewModel *model = &content->model();
        // The tool tips as first built. sync() replaces an item's tip with the explanation its
        // state gives, and needs the original when a later state gives none.
        QHash<QAction *, QString> plainTips;
        for (const auto &[command, action] : std::as_const(items))
            plainTips.insert(action, action->toolTip());
        sync = [model, items, plainTips] {
            // The facts are read once for the whole pass, so the items of one window agree with
            // each other.
            const MenuCommands::WindowFacts facts = model->menuFacts();
            for (const auto &[command, action] : items) {
                const MenuCommands::ItemState state = MenuCommands::itemState(command, facts);
                action->setEnabled(state.enabled);
                if (action->isCheckable())
                    action->setChecked(state.checked);
                action->setToolTip(plainToolTip(state.toolTip.isEmpty() ? plainTips.value(action) : state.toolTip));
            }
        };
        // The menu bar is the receiver, so these updates end when it is destroyed with its window.
        connect(model, &MainWindowViewModel::selectionChanged, bar, sync);
        model->repositoryViewModel().whenChanged(RepositorySnapshot::repositoryPart | RepositorySnapshot::treePart,
                                                 bar, sync);
        // Called once directly, since none of the signals above need come before the menu is first
        // opened.
        sync();
    } else {
        sync = [items] {
            for (const auto &[command, action] : items)
                if (action->isCheckable())
                    action->setChecked(false);
        };
    }
    for (const auto &[command, action] : std::as_const(items)) {
        // `sync` goes in by copy, because the local function object is gone by the time an item is
        // triggered.
        connect(action, &QAction::triggered, this, [this, command = command, sync] {
            m_commands->trigger(command);
            // Qt ticks a checkable item on its own; the window's state decides.
            sync();
        });
    }
    window->setMenuBar(bar);
    // F10 opens the menu bar, as in the desktop's other applications: the keyboard's way into
    // every command.
    auto *openMenus = new QShortcut(ShortcutTable::openMenusShortcut(), window);
    connect(openMenus, &QShortcut::activated, bar, [bar] {
        const QList<QAction *> menus = bar->actions();
        // Hidden and disabled menus are passed over; when no usable one is left, the key does
        // nothing.
        const auto first = std::find_if(menus.cbegin(), menus.cend(),
                                        [](const QAction *menu) { return menu->isVisible() && menu->isEnabled(); });
        if (first != menus.cend())
            bar->setActiveAction(*first);
    });
}

QWidget *ZeltoWorksApp::auxiliaryWindow(const QString &title, QWidget *content)
{
    auto *window = new QWidget;
    announceAsWindow(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // As a child, `content` is deleted together with the window, which goes when it is closed.
    content->setParent(window);
    layout->addWidget(content);
    // The size is set before centring, because centreOnScreen() works from the window's current
    // rectangle.
    window->resize(800, 600);
    centreOnScreen(window);
    window->show();
    // show() alone may leave the window behind others or without keyboard focus, so it is also
    // raised and asked to become active.
    window->raise();
    window->activateWindow();
    return window;
}

QWidget *ZeltoWorksApp::openLogViewer()
{
    return LogViewerView::openWindow(m_services.logger, m_services.prompter, &m_services.ownWrites);
}

QWidget *ZeltoWorksApp::openChatWindow()
{
    ZeltoCliBridge::Options options;
    options.applicationDir = QCoreApplication::applicationDirPath();
    auto *model = new ChatWindowModel(std::make_unique<ZeltoCliBridge>(std::move(options), m_services.clock),
                                      m_services.keychain, m_services.preferences, &m_services.keyState);
    return auxiliaryWindow(QStringLiteral("Zelto CLI"), new ChatWindow(model, m_services.prompter));
}

void ZeltoWorksApp::installTool()
{
    // One installation at a time: a request that comes while an installer exists is dropped.
    if (m_installer)
        return;
    m_installer = new ToolInstaller(ToolInstaller::defaultLocations(), m_services.prompter, this);
    // Connected before start(), so an end that is reported at once still removes the installer.
    connect(m_installer, &ToolInstaller::finished, m_installer, &QObject::deleteLater);
    m_installer->start();
}

QWidget *ZeltoWorksApp::openConsole(const std::optional<QString> &workingDirectory)
{
    return ConsoleWindow::open(m_services, workingDirectory);
}

void ZeltoWorksApp::handleURL(const QString &url)
{
    // start() passes each link of the application's own scheme here. One that is not the OAuth
    // callback is dropped, and so is a callback while no handler is set.
    if (AppLaunch::isOAuthCallbackURL(url) && m_oauthHandler)
        m_oauthHandler(QUrl(url));
}

std::optional<QUuid> ZeltoWorksApp::focusedWindowID()
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return std::nullopt;
    // A window without this property yields an invalid QVariant, which does not convert to QUuid;
    // it counts as no main window, and so does one with a null identifier.
    const QVariant id = active->window()->property(kWindowIDProperty);
    if (!id.canConvert<QUuid>() || id.value<QUuid>().isNull())
        return std::nullopt;
    return id.value<QUuid>();
}

void ZeltoWorksApp::applyThemePreference()
{
    applyColorScheme(AppTheme::colorSchemeForTheme(PreferenceDefaults::text(m_services.preferences, kThemeKey)));
}

void ZeltoWorksApp::applyColorScheme(std::optional<ColorScheme> scheme)
{
    // m_themeApplied is needed because an absent scheme is a valid choice, the desktop's own
    // colours: without the flag, a first call with it could look like no change. An unchanged
    // scheme is skipped, which spares the open windows a palette change.
    if (m_themeApplied && m_applied == scheme)
        return;
    m_themeApplied = true;
    m_applied = scheme;
    // One application palette, so every open window switches at once.
    QApplication::setPalette(scheme ? AppTheme::palette(*scheme) : m_desktopPalette);
}

#include "moc_ZeltoWorksApp.cpp"
