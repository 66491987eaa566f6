/*
 * Tests the whole application object: its windows, menus, themes, launch arguments, accessibility,
 * and the questions it asks at start about work an earlier run left unfinished. For each test
 * function init() builds preferences, services and the application in that order, and cleanup()
 * deletes the windows first and then those three in reverse. Tests open windows through the
 * application, act on menus, keys or models, and wait for results that come later through events
 * or background work. Recovery tests first write what an ended run would have left in the recovery
 * folder, then call offerRecoveredEdits() and check the question, the files and the notes that
 * remain.
 */
#include "Views/Chat/ChatWindow.h"
#include "Views/Diff/DiffSummaryBar.h"
#include "ContentView.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Views/Console/ConsoleView.h"
#include "Views/Log/LogViewerView.h"
#include "Views/MainWindow/MainToolbar.h"
#include "Views/Common/SegmentedControl.h"
#include "Views/GitHub/TokenHelpSheet.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Settings/SettingsSheet.h"
#include "WindowManagement/WindowState.h"
#include "Views/Activity/NetworkActivityView.h"
#include "Views/Tree/EmptyStateView.h"
#include "ZeltoWorksApp.h"
#include "Services/CommitJournal.h"
#include <Platform/Background.h>
#include "ViewModels/Editor/EditorDocument.h"
#include "Services/RecoverySession.h"
#include "Services/EditRecovery.h"
#include "WindowFrame.h"
#include <Platform/FileName.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/GitRepoFixture.h"
#include "support/FocusedObjects.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"
#include "support/TestFiles.h"
#include "support/TabStops.h"

#include <QAccessible>
#include <QHash>
#include <QImage>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOption>
#include <QLineEdit>
#include <QScrollBar>
#include <QAbstractSpinBox>
#include <QSlider>
#include <QAbstractSlider>
#include <QTabWidget>
#include <QDialog>
#include <QDir>
#include <QJsonObject>
#include <QJsonDocument>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

/// Answers each alert through a function, which may act (start another program's question)
/// while the alert is up.
class CallbackPrompter final : public Prompter {
public:
    // Gets the message and returns the index of the button to press. While it is unset an alert
    // gets -1, the value the cases below use for a question closed without an answer.
    std::function<int(const QString &message)> onAlert;
    int alert(const QString &, const QString &message, const QStringList &, Style) override
    {
        return onAlert ? onAlert(message) : -1;
    }
    // This and the file and folder questions below come back as cancelled, so a test that runs
    // into one gets no text or path by accident.
    std::optional<QString> textInput(const QString &, const QString &, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

// The notes of work under way in the recovery folder `folder`, by name.
QStringList journalNotes(const QString &folder)
{
    // The names start with a dot, which makes them hidden files on Unix. Without QDir::Hidden the
    // list would be empty, and checks that expect no notes would pass for the wrong reason.
    return QDir(folder).entryList({QStringLiteral(".commit-*")}, QDir::Files | QDir::Hidden);
}

// Deletes what a case left in the recovery folder `folder`, so the next case starts with none.
void dropJournalNotes(const QString &folder)
{
    // journalNotes() gives bare names, so each is joined to the folder again before it is removed.
    for (const QString &note : journalNotes(folder))
        QFile::remove(QDir(folder).filePath(note));
}

// Gives the same services with another prompter in third place. The list is positional, so a field
// added to or moved in AppServices has to be added or moved here too.
AppServices withPrompter(const AppServices &s, Prompter &prompter)
{
    return AppServices{s.logger,     s.preferences, prompter,   s.notifications, s.activity,
                       s.tokenUsage, s.keychain,    s.keyState, s.anthropic,     s.gitHub,
                       s.specTemplates, s.clock,    s.desktopNotifier, s.journal, s.ownWrites, s.gitRunner};
}

/// The texts of every entry file under `folder`, its subfolders included: what a start after
/// a kill of every running program could still offer.
QStringList keptTextsUnder(const QString &folder)
{
    QStringList texts;
    QDirIterator files(folder, {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // A file that holds no JSON object, or one without "text", adds an empty string and does not
    // stop the walk.
    while (files.hasNext())
        texts << QJsonDocument::fromJson(TestFiles::read(files.next())).object().value(QStringLiteral("text")).toString();
    return texts;
}

// Looks through the direct entries of each menu for exactly this text; submenus are not entered.
// The result is null when nothing matches, and several tests trigger it at once, so a renamed menu
// item must be renamed there as well.
QAction *findAction(QMainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

// Lightness runs from 0 to 255, so 128 is the middle. A widget counts as dark by its palette,
// whatever it paints.
bool isDark(QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

// The same level of entries that findAction() searches, in menu order; submenus are not entered.
QList<QAction *> menuBarActions(QMainWindow *window)
{
    QList<QAction *> actions;
    for (QAction *menu : window->menuBar()->actions())
        actions += menu->menu()->actions();
    return actions;
}

/// WCAG contrast ratio of two opaque colours (1 = none, 21 = black on white).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Turns an sRGB channel between 0 and 1 into linear light, with a straight piece near
        // black and a power curve above it.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // The weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The larger value is divided by the smaller, so the order of the two arguments makes no
    // difference. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// `over` drawn with its alpha on `under`.
QColor blended(const QColor &over, const QColor &under)
{
    // White at alpha 0.5 over black gives 0.5 in each channel. The result is opaque, as contrast()
    // needs.
    const double a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

/// The colour a widget shows a little inside its top edge, away from its text.
QColor fillOf(QWidget *w) { return w->grab().toImage().pixelColor(w->width() / 2, 3); }

/// The controls under `root` that a screen reader could only call by their kind, or whose state
/// it could not hear (a box's checkable and checked state, a busy bar): every page of every tab
/// widget is looked at.
QStringList unnamedControls(QWidget *root)
{
    QStringList out;
    // One pass over the controls visible at the moment. It runs once as the root stands and then
    // once for each tab page, because controls on a page that is not current are not visible and
    // get skipped.
    const auto look = [&out, root] {
        // Starts empty on each pass, so two fields clash when they can be met together and not
        // when they sit on different tab pages.
        QHash<QString, QString> fieldNamed; // two fields of one name cannot be told apart
        for (QWidget *w : root->findChildren<QWidget *>()) {
            const auto *edit = qobject_cast<QTextEdit *>(w);
            const auto *plainEdit = qobject_cast<QPlainTextEdit *>(w);
            // A read-only text is something to read, not a control, so it is left out here.
            const bool typedInto = (edit && !edit->isReadOnly()) || (plainEdit && !plainEdit->isReadOnly());
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                                 || qobject_cast<QAbstractSlider *>(w) || qobject_cast<QComboBox *>(w)
                                 || qobject_cast<QLineEdit *>(w) || typedInto || qobject_cast<QProgressBar *>(w)
                                 || (qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QHeaderView *>(w));
            // Scroll bars and the spin boxes' and combo boxes' inner parts speak for their owners.
            if (!control || !w->isVisibleTo(root) || qobject_cast<QScrollBar *>(w)
                || qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            // Without an accessible interface there is nothing to ask for a name or a state, and
            // the widget is passed over.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (!iface)
                continue;
            // Identifies a control in the report by class, object name and tooltip. It is also
            // used below to decide whether two fields are the same one.
            const QString where = QStringLiteral("%1 \"%2\" (tooltip \"%3\")")
                                      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                           w->toolTip());
            // Holds the first fault that applies: a control without a name is not examined further
            // for its checked or busy state.
            QString fault;
            if (iface->text(QAccessible::Name).trimmed().isEmpty())
                fault = QStringLiteral("no name");
            else if (const auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()
                     && (!iface->state().checkable || bool(iface->state().checked) != button->isChecked()))
                fault = QStringLiteral("its checked state is not told");
            else if (const auto *bar = qobject_cast<QProgressBar *>(w); bar && bar->maximum() == bar->minimum()
                     && !iface->state().busy)
                fault = QStringLiteral("busy, but not said to be");
            if (fault.isEmpty() && (qobject_cast<QLineEdit *>(w) || typedInto)) {
                const QString name = iface->text(QAccessible::Name);
                const QString seen = fieldNamed.value(name);
                // Two fields count as different when their descriptions differ. The same field met
                // again, or a twin with the same class, object name and tooltip, is not reported.
                if (!seen.isEmpty() && seen != where)
                    fault = QStringLiteral("named \"%1\" like %2").arg(name, seen);
                // Replaces the earlier holder of the name, so a third field of that name is
                // reported against the second.
                fieldNamed.insert(name, where);
            }
            // The same control can be seen in several passes; its fault is listed once.
            if (!fault.isEmpty() && !out.contains(where + QStringLiteral(": ") + fault))
                out << where + QStringLiteral(": ") + fault;
        }
    };
    look();
    // Each tab widget is left on its last page, so a caller that needs a certain page has to
    // select it again afterwards.
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            look();
        }
    }
    return out;
}

/// Closes every window but `keep` and makes `keep` the active window again.
void closeOthers(QMainWindow *keep)
{
    // Hidden top-level widgets are left alone, as is the window to keep. Tests call this so that a
    // menu item or key acts on a known window with nothing in front of it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != keep && w->isVisible())
            w->close();
    // Lets the closed windows finish going away before the remaining one is activated, or a late
    // focus change could undo that.
    QApplication::processEvents();
    keep->activateWindow();
    // A QVERIFY in a helper leaves the helper only: the test is marked as failed, but the calling
    // function goes on.
    QVERIFY(QTest::qWaitForWindowActive(keep));
}

} // namespace

// Every test function gets its own application with its own preferences file and recovery folder.
// Windows opened by a test need no clean-up of their own unless they depend on objects local to
// that test.
class ZeltoWorksAppTest : public QObject {
    Q_OBJECT
private:
    /// The sheets the window opens, each with what opens it.
    static std::vector<std::pair<const char *, std::function<void()>>> sheetOpeners(MainWindowViewModel &model)
    {
        // The functions hold the model by reference, so they may be called only while its window
        // lives. The names go into the fault reports, and "settings" is also compared by one test
        // in order to skip it.
        return {
            {"commit", [&model] { model.setShowingCommitDialog(true); }},
            {"clone", [&model] { model.setShowingCloneDialog(true); }},
            {"new spec", [&model] { model.setShowingSpecLibraryDialog(true); }},
            {"create repository", [&model] { model.setShowingCreateRepositoryDialog(true); }},
            {"about", [&model] { model.windowState().setShowingAbout(true); }},
            {"settings", [&model] { model.windowState().setShowingSettings(true); }},
            {"help", [&model] { model.windowState().setShowingHelp(true); }},
        };
    }

    // One folder serves the whole run, so the files in it carry the name of the test function, or
    // a name used by one test, to keep the tests apart.
    QTemporaryDir dir;
    // Preferences, services and application are each built on the one before. They are declared in
    // that order, so they are destroyed in reverse.
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<ZeltoWorksApp> app;
    // Collects what goes through the process-wide notification centre. init() empties it, so its
    // size counts the posts of the current test alone.
    QList<Notification> posted;

    /// A main window on `repo`, given one committed file, once it shows that repository; null
    /// when it never does.
    ContentView *windowOn(GitRepoFixture &repo)
    {
        // The commit comes before the window opens, so the repository has a HEAD and an unmodified
        // a.txt from the start.
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        auto *content = qobject_cast<ContentView *>(app->newWindow(repo.path()));
        // The repository is loaded after newWindow() has returned, hence the wait. Callers must
        // check the result for null before they use it.
        if (!content || !QTest::qWaitFor([&] { return content->model().repositoryPath() == repo.path(); }, 20000))
            return nullptr;
        return content;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard locations to test folders. It comes before any application is
        // created, so that none of them picks up the user's own paths.
        QStandardPaths::setTestModeEnabled(true);
        // The notification centre lasts for the whole process, so it is connected once here.
        // Connected in init(), it would add each notification once per test function run so far.
        connect(&TestServices::processNotifications(), &NotificationCenter::posted, this,
                [this](const Notification &n) { posted << n; });
    }
    void init()
    {
        // A file named after the test function keeps settings made in one test from reaching the
        // next.
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs-%1.json").arg(QTest::currentTestFunction())));
        services = std::make_unique<TestServices>(*prefs);
        // A returning user: the first-run question is a real modal dialog in the application.
        prefs->setValue(QStringLiteral("OperationMode"), QStringLiteral("Code Mode"));
        // Likewise the day's first tip, which the tip test below asks for itself.
        prefs->setValue(QStringLiteral("showTipsOnStartup"), false);
        // Built after the preferences above are set, so the application finds a returning user
        // with tips turned off.
        app = std::make_unique<ZeltoWorksApp>(*services);
        app->setRecoveryFolder(dir.filePath(QStringLiteral("recovery-%1").arg(QTest::currentTestFunction())));
        // Comes last, so that notifications posted during the set-up are not counted by the test.
        posted.clear();
    }
    void cleanup()
    {
        // Deleting one window can take others on the list with it. Their pointers are then null,
        // and deleting null does nothing; plain pointers would be deleted twice.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        // The windows are gone by now, so nothing that was made with the application outlives it.
        // The three then go in the reverse of the order in which init() built them.
        app.reset();
        services.reset();
        prefs.reset();
    }

    // Passes just the program name, as a start from the desktop without a file would, and checks
    // the seeded defaults and the window that opens.
    void startSeedsPreferencesAndOpensOneMainWindow()
    {
        app->start({QStringLiteral("zeltoworks")});
        QCOMPARE(prefs->value(QStringLiteral("SUAutomaticallyUpdate")), QVariant(false));
        QCOMPARE(prefs->value(QStringLiteral("enableAutoSave")), QVariant(true));
        const auto windows = QApplication::topLevelWidgets();
        QMainWindow *main = nullptr;
        for (QWidget *w : windows)
            if (auto *m = qobject_cast<QMainWindow *>(w))
                main = m;
        QVERIFY(main);
        // 800 x 600, or less where the screen (with the window's frame) has less room.
        const QSize room = main->screen()->availableGeometry().size() - (main->frameGeometry().size() - main->size());
        // boundedTo() takes the smaller value of each side by itself: with room for 1000 x 550 the
        // expected minimum is 800 x 550.
        QCOMPARE(main->minimumSize(), QSize(800, 600).boundedTo(room));
        // A default QUuid is the null one, so this also fails when the property was not set at
        // all.
        QVERIFY(main->property("windowID").value<QUuid>() != QUuid());
    }

    // First goes through WindowFrame with bare windows, then through the application's own.
    // Closing a window saves its frame, and the next window that asks takes it over.
    void theWindowsFrameIsKeptAcrossRestarts()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The margins make room for the offset chosen below: at 51 + (width - 80) and 80 + (height
        // - 100) the window still ends inside the screen, so restoring it has no reason to move or
        // shrink it.
        const QSize size(qMin(500, screen.width() - 80), qMin(400, screen.height() - 100));
        const QPoint place = screen.topLeft() + QPoint(51, 80);
        QRect frame;
        {
            QMainWindow window;
            // The result tells whether a saved frame was applied. Nothing is saved yet, so it has
            // to be false here and true for the windows that follow.
            QVERIFY(!WindowFrame::keep(&window, *prefs, true));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(size);
            window.move(place);
            // Read back from the window, not taken from the request, because a window manager may
            // place it a little differently.
            frame = window.geometry();
            window.close();
        }
        QVERIFY(!prefs->stringValue(WindowFrame::key()).isEmpty());

        QMainWindow next;
        QVERIFY(WindowFrame::keep(&next, *prefs, true));
        QCOMPARE(next.geometry(), frame);
        QMainWindow later;
        const QPoint own = later.pos();
        // With false as the last argument the saved size is applied but the position is not, so
        // the window stays where it was.
        QVERIFY(WindowFrame::keep(&later, *prefs, false));
        QCOMPARE(later.size(), size);
        QCOMPARE(later.pos(), own);

        // The application's first window opens with it (its own minimum size permitting).
        prefs->remove(WindowFrame::key());
        QMainWindow *first = app->newWindow();
        // Ten pixels more than the larger of the minimum and 800 x 600, for example 810 x 610. A
        // size that differs from those cannot match by chance when the next window opens.
        const QSize chosen = first->minimumSize().expandedTo(QSize(800, 600)) + QSize(10, 10);
        first->resize(chosen);
        first->close(); // deletes it
        QVERIFY(!prefs->stringValue(WindowFrame::key()).isEmpty());
        QMainWindow *again = app->newWindow();
        // On a screen smaller than the chosen size the window is allowed to open smaller, so the
        // comparison is left out there.
        if (screen.width() >= chosen.width() && screen.height() >= chosen.height())
            QCOMPARE(again->size(), chosen);
    }

    // Pins the menu titles in their order and the key of selected items. Mnemonic marks are
    // stripped from the titles first, so moving an underlined letter does not break the test.
    void menuBarCarriesEveryMenuWithItsShortcuts()
    {
        QMainWindow *window = app->newWindow();
        QStringList titles;
        for (QAction *menu : window->menuBar()->actions())
            titles << menu->text().remove(QLatin1Char('&'));
        QCOMPARE(titles, (QStringList{"File", "Edit", "Tools", "Debug", "Help"}));
        const std::pair<const char *, QKeySequence> shortcuts[] = {
            {"Open Repository...", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Clone from GitHub...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
            {"Refresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"Revert Last Claude Session", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)},
            {"Toggle Diff View", QKeySequence(Qt::CTRL | Qt::Key_D)},
            {"Zelto CLI", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
            {"Open Log Viewer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
            {"Settings...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        };
        for (const auto &[text, keys] : shortcuts) {
            QAction *action = findAction(window, QString::fromLatin1(text));
            QVERIFY2(action, text);
            QCOMPARE(action->shortcut(), keys);
        }
        QCOMPARE(findAction(window, QStringLiteral("Install Zelto CLI..."))->toolTip(),
                 QStringLiteral("Install the 'zelto' command to /usr/local/bin"));
    }

    // Triggers menu items while a known window is active and reads what reached the notification
    // centre. The window's id travels along in the notification, which lets a listener tell
    // whether it is meant.
    void menuActionsReachTheNotificationsWithTheFocusedWindow()
    {
        QMainWindow *window = app->newWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        findAction(window, QStringLiteral("Toggle Diff View"))->trigger();
        findAction(window, QStringLiteral("About ZeltoWorks"))->trigger();
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted[0].name, QStringLiteral("toggleDiffView"));
        QCOMPARE(posted[1].name, QStringLiteral("showAbout"));
        QCOMPARE(posted[1].userInfo.value(QStringLiteral("windowID")).value<QUuid>(),
                 window->property("windowID").value<QUuid>());

        // With only an auxiliary window focused, About addresses no one.
        QWidget *log = app->openLogViewer();
        QVERIFY(QTest::qWaitForWindowActive(log));
        findAction(window, QStringLiteral("About ZeltoWorks"))->trigger();
        // Still the two notifications from before: triggering About with the log viewer active
        // posted nothing.
        QCOMPARE(posted.size(), 2);
    }

    // A window never opens larger than its screen's free area, nor partly off it, whatever size
    // was asked for, saved or scaled; its smallest size gives way too.
    void aWindowNeverOpensLargerThanItsScreen()
    {
        // The free area runs from y 30 to y 890 and from x 0 to x 1400, which gives the numbers
        // expected below.
        const QRect screen(0, 30, 1400, 860); // a 1400 x 900 screen below a 30-pixel panel
        // Worked for the window off the right and bottom: 600 x 400 at (1000, 800) moves to x =
        // 1400 - 600 = 800 and y = 890 - 400 = 490. The one that is only too tall keeps its x of
        // 200 and its width, takes the full height of 860 and starts at 30.
        const struct {
            const char *name;
            QRect frame, fitted;
        } cases[] = {
            {"fits already", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
            {"larger both ways", QRect(0, 0, 1920, 1200), QRect(0, 30, 1400, 860)},
            {"taller only, lower down", QRect(200, 300, 900, 1000), QRect(200, 30, 900, 860)},
            {"off the right and the bottom", QRect(1000, 800, 600, 400), QRect(800, 490, 600, 400)},
            {"above the panel", QRect(50, 0, 600, 400), QRect(50, 30, 600, 400)},
        };
        for (const auto &c : cases)
            QVERIFY2(WindowFrame::fittedInto(c.frame, screen) == c.fitted, c.name);

        QMainWindow *window = app->newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Under a window manager (tests/support/window-manager-check.sh) the title bar and borders
        // come once it took the window in, and the window with them must still fit.
        if (qEnvironmentVariableIsSet("ZW_EXPECT_WINDOW_FRAME"))
            QTRY_VERIFY(window->frameGeometry() != window->geometry());
        const QRect available = window->screen()->availableGeometry();
        // Describes the frame and the free area for the failure message, reading the frame anew at
        // each call.
        const auto shown = [&] {
            const QRect frame = window->frameGeometry();
            return QStringLiteral("frame %1,%2 %3x%4 on %5,%6 %7x%8")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height());
        };
        // Uses the frame geometry, title bar and borders included, and tries again for a while
        // because a window manager may add them late.
        QTRY_VERIFY2(available.contains(window->frameGeometry()), qPrintable(shown()));
        QVERIFY(window->minimumWidth() <= available.width() && window->minimumHeight() <= available.height());
    }

    // Sends the key to the window itself, with no menu open before, and expects a popup under the
    // first entry of the menu bar.
    void f10OpensTheMenuBarFromTheKeyboard()
    {
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        closeOthers(content);
        QVERIFY(QTest::qWaitForWindowActive(content));
        QTest::keyClick(content, Qt::Key_F10);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QCOMPARE(content->menuBar()->activeAction(), content->menuBar()->actions().first());
        // Closes the popup again; left open, it would keep the keyboard for itself.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    // Checks the window's keys in two ways. No two actions may carry the same key, and pressing a
    // key has to trigger its own menu item exactly once.
    void everyMenuShortcutReachesItsOneOwner()
    {
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        QMainWindow *window = content;
        closeOthers(window);
        // A file in the editor, so Save has something to save.
        content->model().setSelectedFile(repo.absolutePath("a.txt"));

        // One owner per key in the whole window: menu bar, toolbar and repository menu together.
        QHash<QKeySequence, QString> owners;
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->shortcut().isEmpty())
                continue;
            // Qt treats a key bound to two enabled actions of a window as ambiguous and triggers
            // neither as usual, so the message names both owners.
            QVERIFY2(!owners.contains(action->shortcut()),
                     qPrintable(action->shortcut().toString() + ": " + owners.value(action->shortcut()) + " and "
                                + action->text()));
            owners.insert(action->shortcut(), action->text());
        }

        // Every menu key runs its own item; Quit goes last, as it closes the window.
        QList<QAction *> keyed;
        QAction *quit = nullptr;
        for (QAction *action : menuBarActions(window)) {
            if (action->shortcut().isEmpty())
                continue;
            // Quit is recognised by its menu role, so the test does not depend on its wording.
            if (action->menuRole() == QAction::QuitRole)
                quit = action;
            else
                keyed << action;
        }
        QVERIFY(quit);
        keyed << quit;
        for (QAction *action : keyed) {
            // The answers are queued before the key is sent, since a question would be asked while
            // the action is still running.
            if (action->text() == "Open Repository...")
                prompter.answerFolder(std::nullopt);
            if (action->text() == "ZeltoWorks Help" || action->text() == "Revert Last Claude Session")
                prompter.answerAlert(0);
            QSignalSpy triggered(action, &QAction::triggered);
            // A focused text field can claim an editing key before the menu sees it. With no focus
            // widget the key goes to the window's shortcuts.
            if (QWidget *focus = QApplication::focusWidget())
                focus->clearFocus();
            QTest::keySequence(window, action->shortcut());
            // Counts exactly one: zero means that the key went elsewhere, and two would run the
            // command twice.
            QVERIFY2(triggered.count() == 1, qPrintable(action->text()));
            if (action->text() == "Open Log Viewer") {
                // The real viewer, with its filters, in a window of its own.
                QTRY_VERIFY(qobject_cast<LogViewerView *>(QApplication::activeWindow()));
                QCOMPARE(QApplication::activeWindow()->windowTitle(), QString("ZeltoWorks Log Viewer"));
            }
            // Other items may have opened a window that would take the next key, so those are
            // closed. After Quit there is no window left to make active again.
            if (action != quit)
                closeOthers(window);
        }
        QTRY_VERIFY(!window->isVisible());
    }

    // Presses the keys of the create and close commands in a window whose repository menu was not
    // opened. An action that came into being only with its menu would miss them.
    void repositoryMenuKeysActBeforeTheMenuWasOpened()
    {
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        QMainWindow *window = content;
        closeOthers(window);

        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        QVERIFY(content->model().showingCreateRepositoryDialog());
        // The flag is cleared before the other windows are closed, so the dialog does not stand in
        // the way of the next key.
        content->model().setShowingCreateRepositoryDialog(false);
        closeOthers(window);
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
        QCOMPARE(content->model().repositoryPath(), std::nullopt);
        // With nothing open the close key does nothing (and says nothing).
        QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
        QCOMPARE(content->model().repositoryPath(), std::nullopt);
    }

    // Reads the key named in brackets at the end of each toolbar tooltip and looks it up among the
    // keys that are bound in the window, so the help cannot name a key that does nothing.
    void toolbarHelpNamesOnlyKeysThatWork()
    {
        QMainWindow *window = app->newWindow();
        // Uses shortcuts() and not shortcut(), because an action can have more than one key and a
        // tooltip may name any of them.
        QSet<QKeySequence> bound;
        for (QAction *action : window->findChildren<QAction *>())
            for (const QKeySequence &key : action->shortcuts())
                bound.insert(key);
        // Matches the last pair of brackets if the text ends with it: a tooltip ending in
        // "(Ctrl+D)" gives "Ctrl+D".
        static const QRegularExpression named(QStringLiteral("\\(([^()]+)\\)$"));
        QStringList checked;
        for (QAction *action : window->findChild<MainToolbar *>()->actions()) {
            const QString help = action->toolTip();
            // These two characters are the Command and Option signs of Mac keyboards, which name
            // no key in these shortcuts.
            QVERIFY2(!help.contains(QChar(0x2318)) && !help.contains(QChar(0x2325)), qPrintable(help));
            const QRegularExpressionMatch match = named.match(help);
            if (!match.hasMatch())
                continue;
            // One key, or several as "A or B": each is bound.
            for (const QString &name : match.captured(1).split(QStringLiteral(" or "))) {
                const QKeySequence key = QKeySequence::fromString(name, QKeySequence::NativeText);
                QVERIFY2(bound.contains(key), qPrintable(help));
            }
            checked << action->objectName();
        }
        // The loop passes over tooltips without a key, so it would also succeed if none had one.
        // Asking for known buttons rules that out.
        QVERIFY2(checked.contains("showDiffToggle") && checked.contains("settingsButton"), qPrintable(checked.join(' ')));
        QVERIFY(window->findChild<QAction *>("showDiffToggle")->toolTip().endsWith("(Ctrl+D)"));
        // The steps through the changes have a key the desktops' workspace switch leaves alone.
        QVERIFY(checked.contains("previousFileButton") && checked.contains("nextFileButton"));
        QVERIFY(bound.contains(QKeySequence(Qt::ALT | Qt::Key_Up)) && bound.contains(QKeySequence(Qt::ALT | Qt::Key_Down)));
        // The mode chooser is named as a whole, beside its two named segments.
        auto *modes = window->findChild<QWidget *>("modePicker");
        QVERIFY(modes);
        QCOMPARE(QAccessible::queryAccessibleInterface(modes)->text(QAccessible::Name), QString("Mode"));
    }

    // The theme picked in the settings sheet reaches every open window while the sheet is open.
    void settingsSheetThemeReachesEveryOpenWindow()
    {
        QMainWindow *window = app->newWindow();
        closeOthers(window);
        // The second window has no sheet of its own, so its change of theme shows that the choice
        // went beyond the window that shows the settings.
        QMainWindow *other = app->newWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        findAction(window, "Settings...")->trigger();
        SettingsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = window->findChild<SettingsSheet *>()) && sheet->isVisible());
        auto *theme = sheet->findChild<QComboBox *>("theme");
        QVERIFY(theme);
        for (const char *choice : {"Dark", "Light"}) {
            const int index = theme->findText(QString::fromLatin1(choice));
            theme->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated(), which a QComboBox keeps for a choice
            // made by the user, so the signal is sent by hand.
            Q_EMIT theme->activated(index);
            const bool dark = qstrcmp(choice, "Dark") == 0;
            QCOMPARE(prefs->value("theme"), QVariant(dark ? "dark" : "light"));
            QTRY_COMPARE(isDark(window), dark);
            QTRY_COMPARE(isDark(other), dark);
            QTRY_COMPARE(isDark(sheet), dark);
        }
        closeOthers(window);
        // Waits until the sheet is really gone, not merely hidden, before the preference is put
        // back.
        QTRY_VERIFY(!window->findChild<QDialog *>());
        prefs->remove(QStringLiteral("theme"));
    }

    // The alert's answer is queued before the menu item is triggered, and the text of the question
    // is what gets checked.
    void updatesNotBuiltYetSaySo()
    {
        ScriptedPrompter prompter;
        QMainWindow *window = app->newWindow();
        closeOthers(window);
        prompter.answerAlert(0);
        findAction(window, "Check for Updates...")->trigger();
        QVERIFY(prompter.lastQuestion().message.contains("not available yet"));
    }

    // Opens three sheets from the menu in turn with a second window present, to tell a sheet that
    // belongs to one window from one that the shared state shows in both.
    void helpMenuOpensAboutHelpAndTipInTheFocusedWindow()
    {
        QMainWindow *window = app->newWindow();
        closeOthers(window);
        QMainWindow *other = app->newWindow();
        const std::pair<const char *, const char *> cases[] = {
            {"About ZeltoWorks", "aboutWindow"},
            {"ZeltoWorks Help", "helpWindow"},
            {"Show Tip of the Day", "tipOfTheDaySheet"},
        };
        for (const auto &[text, name] : cases) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            findAction(window, text)->trigger();
            QDialog *sheet = nullptr;
            QTRY_VERIFY2((sheet = window->findChild<QDialog *>(name)) && sheet->isVisible(), text);
            // About and Help belong to the window that had focus; the tip shows in every window.
            const bool everyWindow = QByteArray(name) == "tipOfTheDaySheet";
            // Compares two booleans: the other window has the sheet exactly when it is the tip.
            QCOMPARE(other->findChild<QDialog *>(name) != nullptr, everyWindow);
            sheet->accept();
            // Both windows have to be rid of the sheet before the next round; a tip still closing
            // in the other window would spoil the check there.
            QTRY_VERIFY(!window->findChild<QDialog *>(name) && !other->findChild<QDialog *>(name));
        }
    }

    // F1 opens Help, as in other desktop applications, and so does Ctrl+?.
    void f1AndCtrlQuestionMarkOpenHelp()
    {
        QMainWindow *window = app->newWindow();
        closeOthers(window);
        for (const QKeySequence &key : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)}) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keySequence(window, key);
            QDialog *help = nullptr;
            QTRY_VERIFY2((help = window->findChild<QDialog *>("helpWindow")) && help->isVisible(), qPrintable(key.toString()));
            help->accept();
            // The second key uses the same object name, so the first help window has to be gone or
            // it would be found again.
            QTRY_VERIFY(!window->findChild<QDialog *>("helpWindow"));
        }
    }

    // Undoes the setting from init() so that tips are on, then opens two windows in one run of the
    // application.
    void firstWindowOfTheDayShowsTheTipAndLaterWindowsShowItAgain()
    {
        prefs->remove(QStringLiteral("showTipsOnStartup"));
        QMainWindow *first = app->newWindow();
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = first->findChild<QDialog *>("tipOfTheDaySheet")) && sheet->isVisible());
        QCOMPARE(sheet->findChild<QLabel *>("tipTitle")->text(), QStringLiteral("Opening a Repository"));
        // The first tip has been shown and the stored index has moved on to 1. It must still be 1
        // after the second window, or that window would have used up another tip.
        QCOMPARE(prefs->value(QStringLiteral("lastTipIndex")).toInt(), 1);
        sheet->accept();
        // Closing the sheet clears the shared flag. The second window is opened after that, so the
        // tip it shows was brought up again and is not one left standing.
        QTRY_VERIFY(!app->appState().showingTipOfTheDay());

        // The day's check ran once; a later window brings the same tip back without a new rotation.
        QMainWindow *second = app->newWindow();
        QDialog *again = nullptr;
        QTRY_VERIFY((again = second->findChild<QDialog *>("tipOfTheDaySheet")) && again->isVisible());
        QCOMPARE(again->findChild<QLabel *>("tipTitle")->text(), QStringLiteral("Opening a Repository"));
        QCOMPARE(prefs->value(QStringLiteral("lastTipIndex")).toInt(), 1);
    }

    // Looks at painted pixels as well as palettes, since a style can paint something other than
    // what the palette says.
    void bothThemesShowTheChosenSegmentTheHintsAndTheActivityList()
    {
        QMainWindow *window = app->newWindow();
        window->resize(1200, 800);
        // The tracker is shared by the whole process, so the two operations started here have to
        // be ended below or they would show up in later tests.
        auto &tracker = TestServices::processActivity();
        const QUuid one = tracker.startOperation("Pushing to remote", NetworkActivityTracker::OperationType::github);
        const QUuid two = tracker.startOperation("Fetching", NetworkActivityTracker::OperationType::github);
        auto *activity = window->findChild<NetworkActivityView *>();
        QVERIFY(activity);
        activity->setDetailsShown(true);
        QTRY_VERIFY(activity->detailsView() && activity->detailsView()->isVisible());

        // The list is opened once and then follows each change of theme.
        for (const char *theme : {"light", "dark", "light"}) {
            // Light, dark and light again, so the way back from dark is tested with the same
            // widgets still open.
            prefs->setValue(QStringLiteral("theme"), QString::fromLatin1(theme));
            QApplication::processEvents();
            const QString name = QString::fromLatin1(theme);

            auto *mode = window->findChild<SegmentedControl *>("modePicker");
            QCOMPARE(mode->checkedIndex(), 0);
            // fillOf() reads one pixel at half the width and 3 pixels below the top edge, a place
            // that the segment's text leaves free.
            const QColor chosen = fillOf(mode->segment(0));
            const QColor other = fillOf(mode->segment(1));
            // A ratio of 1 means the same colour. The chosen segment has to be above 1.8 against
            // its neighbour, and below 1.1 against the highlight colour, which makes it nearly
            // that colour.
            QVERIFY2(contrast(chosen, other) > 1.8, qPrintable(name + ": the chosen segment looks like the other"));
            QVERIFY2(contrast(chosen, window->palette().color(QPalette::Highlight)) < 1.1, qPrintable(name));

            auto *empty = window->findChild<EmptyStateView *>();
            for (QLabel *label : empty->findChildren<QLabel *>()) {
                if (label->text().isEmpty())
                    continue;
                const QColor background = label->palette().color(QPalette::Window);
                // A hint may be drawn in a translucent colour. Its contrast depends on what shows
                // through, so it is mixed with the background before it is measured.
                const QColor text = blended(label->palette().color(label->foregroundRole()), background);
                QVERIFY2(contrast(text, background) > 2.5, qPrintable(name + ": " + label->text()));
            }

            NetworkActivityDetailsView *details = activity->detailsView();
            QCOMPARE(isDark(details), name == "dark");
            // One pixel near the left edge at half height, taken from the rendered view, has to
            // agree with the theme as well.
            QCOMPARE(details->grab().toImage().pixelColor(4, details->height() / 2).lightness() < 128, name == "dark");
        }
        tracker.endOperation(one);
        tracker.endOperation(two);
    }

    // Follows menu items through three states of a window: no repository, a repository without a
    // file in the editor, and a file selected. A disabled item has to carry its reason as the
    // tooltip.
    void menuItemsFollowTheirWindowAndSayWhyTheyAreOff()
    {
        // Without a repository, what needs one is off and says so.
        QMainWindow *empty = app->newWindow();
        for (const char *text : {"New Spec...", "Save", "Refresh", "Show Modified Files Only"}) {
            QAction *action = findAction(empty, QString::fromLatin1(text));
            QVERIFY2(action && !action->isEnabled(), text);
            QCOMPARE(action->toolTip(), QStringLiteral("Open a repository first"));
        }
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        closeOthers(content);
        QVERIFY(findAction(content, "Refresh")->isEnabled());
        QVERIFY(findAction(content, "New Spec...")->isEnabled());
        QAction *save = findAction(content, "Save");
        QVERIFY(!save->isEnabled());   // no file in the editor yet
        QCOMPARE(save->toolTip(), QStringLiteral("Select a file to edit first"));
        content->model().setSelectedFile(repo.absolutePath("a.txt"));
        // Checked right after the selection without waiting, so the item has to follow the
        // selected file at once.
        QVERIFY(save->isEnabled());

        // "Show Modified Files Only" is the window's filter: its key, the menu and the sidebar agree.
        RepositoryViewModel &model = content->model().repositoryViewModel();
        // The filter is switched by key, by menu item and through the model in turn, and after
        // each step the tick in the menu has to match the model.
        QAction *modified = findAction(content, QStringLiteral("Show Modified Files Only"));
        QVERIFY(modified->isCheckable() && modified->isEnabled() && !modified->isChecked());
        QTest::keySequence(content, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
        QVERIFY(model.showModifiedOnly());
        QVERIFY(modified->isChecked());
        modified->trigger();
        QVERIFY(!model.showModifiedOnly());
        QVERIFY(!modified->isChecked());
        model.setShowModifiedOnly(true);
        QVERIFY(modified->isChecked());
    }

    void revertLastSessionSaysOnceThatNoSessionWasRecorded()
    {
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        // A second window is open so that a command answered by more than the focused one would
        // ask twice, and the count below would be 2.
        QMainWindow *other = app->newWindow();
        QVERIFY(other);
        content->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(content));
        prompter.answerAlert(0);
        QTest::keySequence(content, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
        QCOMPARE(prompter.questions().size(), 1);   // from the window it was asked in only
        QCOMPARE(prompter.lastQuestion().title, QStringLiteral("Nothing to Revert"));
        QVERIFY(prompter.lastQuestion().message.contains(QStringLiteral("does not record agent sessions")));
        // The toolbar's control stays off and says why.
        QAction *revert = content->findChild<QAction *>("revertButton");
        QVERIFY(!revert->isEnabled());
        QVERIFY(revert->toolTip().contains(QStringLiteral("No Claude Code session has been recorded")));
    }

    // Sets up a user without a stored mode, answers the mode question from the keyboard, then
    // replaces the application to stand for the next start.
    void firstStartAsksHowToWorkAloneAndTheTipWaitsForTheNextStart()
    {
        // A user who has never chosen a mode, with tips on as they are by default.
        app.reset();
        prefs->remove(QStringLiteral("OperationMode"));
        prefs->remove(QStringLiteral("showTipsOnStartup"));
        app = std::make_unique<ZeltoWorksApp>(*services);
        auto *first = qobject_cast<ContentView *>(app->newWindow());
        QVERIFY(first);
        QDialog *question = nullptr;
        QTRY_VERIFY((question = first->findChild<EmptyStateView *>()->modeQuestion()) && question->isVisible());
        // Gives a tip that was wrongly queued the chance to appear before its absence is checked.
        QApplication::processEvents();
        QVERIFY(!app->appState().showingTipOfTheDay());
        QVERIFY(!first->findChild<QDialog *>("tipOfTheDaySheet"));
        // The day's tip must not be marked as shown. With the date stored, the next start of the
        // same day would leave it out.
        QVERIFY(!prefs->contains(QStringLiteral("lastTipShownDate")));

        // The keyboard answers it: Tab to the second card, Return picks it.
        question->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(question));
        // The first card has the focus when the question opens, so one Tab reaches the second.
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(focused && focused->text() == QStringLiteral("Code Mode"));
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(focused && focused->text() == QStringLiteral("Zelto Mode"));
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(prefs->stringValue(QStringLiteral("OperationMode")), QStringLiteral("Zelto Mode"));
        QTRY_VERIFY(!first->findChild<EmptyStateView *>()->modeQuestion());

        // The next start shows the day's tip.
        delete first;
        // The window was deleted first, as in cleanup(), because it was made with this
        // application.
        app.reset();
        app = std::make_unique<ZeltoWorksApp>(*services);
        QMainWindow *next = app->newWindow();
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = next->findChild<QDialog *>("tipOfTheDaySheet")) && sheet->isVisible());
    }

    // Walks through the application's windows, sheets and file views, gathers the controls that
    // unnamedControls() reports, and checks the list once at the end. One run thus shows every
    // fault it met, with the place where it was found.
    void theControlsAScreenReaderMetWithoutANameHaveOne()
    {
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        content->resize(1280, 800);
        // Changes to show, and files of each kind a file pane opens.
        repo.write("a.txt", "a changed\n");
        repo.write("notes.md", "# Notes\n");
        // A real image file, so that selecting it below opens the view for images and not the one
        // for text.
        QImage logo(8, 8, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(repo.absolutePath("logo.png")));
        content->model().repositoryViewModel().refresh();
        // Three changes: a.txt was modified, and notes.md and logo.png are new.
        QTRY_VERIFY_WITH_TIMEOUT(content->model().repositoryViewModel().changedFiles().size() == 3, 20000);
        // Every control of the toolbar and of the chat window.
        QStringList unnamed = unnamedControls(content->findChild<MainToolbar *>());
        QWidget *chat = app->openChatWindow();
        unnamed += unnamedControls(chat);
        // The settings sheet's key fields and font sizes.
        content->model().windowState().setShowingSettings(true);
        SettingsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = content->findChild<SettingsSheet *>()) && sheet->isVisible());
        // A page builds its controls when first shown: visit each, as a reader moving through.
        for (int i = 0; i < sheet->tabs()->count(); ++i) {
            // Leaves each page built, so that the search by name below finds controls from every
            // one of them.
            sheet->tabs()->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        for (const char *name : {"anthropicKey", "openAIAPIKey", "grokAPIKey", "gitHubToken", "editorFontSize",
                                 "cliFontSize", "closeSettings"}) {
            auto *control = sheet->findChild<QWidget *>(QString::fromLatin1(name));
            // unnamedControls() passes over hidden controls and cannot notice a missing one. This
            // search finds a control on any page, and one that does not exist is reported like one
            // without a name.
            QAccessibleInterface *iface = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
            if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(name);
        }
        unnamed += unnamedControls(sheet);
        sheet->close();
        // The diff's AI summary toggle.
        DiffSummaryBar bar(nullptr);
        // The bar was not shown. The visibility test inside is relative to the root, so controls
        // that would appear with the bar are still looked at.
        unnamed += unnamedControls(&bar);
        // The window with a file, a spec and the terminal open, and every sheet it opens.
        unnamed += unnamedControls(content);
        MainWindowViewModel &model = content->model();
        model.setShowTerminal(true);
        QCoreApplication::processEvents();
        // Read a second time with the terminal open, since its controls were not visible before.
        unnamed += unnamedControls(content);
        // Reads each visible dialog of the window and closes it, so the next sheet is met alone.
        // The name given goes in front of each fault.
        const auto everyOpenSheet = [&](const char *which) {
            QCoreApplication::processEvents();
            for (QDialog *dialog : content->findChildren<QDialog *>())
                if (dialog->isVisible()) {
                    for (QString &line : unnamedControls(dialog))
                        unnamed << QString::fromLatin1(which) + ": " + line;
                    dialog->close();
                }
        };
        for (const auto &[which, open] : sheetOpeners(model)) {
            if (qstrcmp(which, "settings") == 0)
                continue; // read above, page by page
            open();
            everyOpenSheet(which);
        }
        // The views a file opens, the path bar and the Changes view.
        model.setShowBreadcrumb(true);
        // One file for each kind of view. The same window is read again after each selection, and
        // a fault is put down to the file that was open.
        for (const char *file : {"a.txt", "logo.png", "notes.md"}) {
            model.setSelectedFile(repo.absolutePath(QString::fromLatin1(file)));
            QCoreApplication::processEvents();
            for (QString &line : unnamedControls(content))
                unnamed << QString::fromLatin1(file) + ": " + line;
        }
        model.repositoryViewModel().setShowModifiedOnly(true);
        QCoreApplication::processEvents();
        unnamed += unnamedControls(content);
        // The template customisation the new-spec sheet opens.
        model.setShowingSpecLibraryDialog(true);
        QCoreApplication::processEvents();
        // Presses the button in the visible new-spec sheet, which is expected to bring up a
        // further dialog.
        for (QDialog *dialog : content->findChildren<QDialog *>())
            if (auto *customise = dialog->findChild<QPushButton *>("customizeTemplatesButton"); customise && dialog->isVisible())
                customise->click();
        QCoreApplication::processEvents();
        // Looks at the dialogs from two sides: the visible top-level ones here, and the children
        // of the window in the next loop. One met by both is listed twice, which matters only when
        // it has a fault.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                for (QString &line : unnamedControls(dialog))
                    unnamed << QStringLiteral("dialog \"%1\": ").arg(dialog->windowTitle()) + line;
        for (QDialog *dialog : content->findChildren<QDialog *>())
            for (QString &line : unnamedControls(dialog))
                if (dialog->isVisible())
                    unnamed << QStringLiteral("sheet \"%1\": ").arg(dialog->windowTitle()) + line;
        everyOpenSheet("customise");
        app->openLogViewer();
        app->openConsole(repo.path());
        TokenHelpSheet tokenHelp{QUrl()};
        for (QString &line : unnamedControls(&tokenHelp))
            unnamed << QStringLiteral("token help: ") + line;
        // Takes the log viewer, the console and whatever else is open as a window. Popup menus are
        // left out, and the main window was read above.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != content && !qobject_cast<QMenu *>(top)) {
                for (QString &line : unnamedControls(top))
                    unnamed << QStringLiteral("window \"%1\": ").arg(top->windowTitle()) + line;
                // A window is a window to a screen reader, not a filler or a text.
                const QAccessible::Role role = QAccessible::queryAccessibleInterface(top)->role();
                if (role != QAccessible::Window && role != QAccessible::Dialog)
                    unnamed << QStringLiteral("window \"%1\": role %2").arg(top->windowTitle()).arg(int(role));
            }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }

    // Going round each sheet the window opens with Tab, forwards and back, every stop is a
    // control the user sees and a screen reader names, and the one object of its window that
    // says it has the keyboard.
    void everyTabStopOfEverySheetIsSeenNamedAndAloneFocused()
    {
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        repo.write("a.txt", "a changed\n");
        content->model().repositoryViewModel().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(content->model().repositoryViewModel().changedFiles().size() == 1, 20000);
        MainWindowViewModel &model = content->model();
        QStringList faults;
        // Checks the sheet that is open now and closes it. It takes the last visible dialog it
        // finds, so just one may be open when it is called.
        const auto walkOpenSheet = [&](const char *which) {
            QCoreApplication::processEvents();
            QDialog *sheet = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                    sheet = dialog;
            // Put on the list instead of asserted: a QVERIFY here would leave the lambda only and
            // say nothing of which sheet it was.
            if (!sheet) {
                faults << QString::fromLatin1(which) + ": did not open";
                return;
            }
            sheet->activateWindow();
            // Keyboard focus belongs to the active window. Without this wait the Tab walk could
            // fail for a reason that has nothing to do with the sheet.
            if (!QTest::qWaitForWindowActive(sheet)) {
                faults << QString::fromLatin1(which) + ": never became the active window";
                return;
            }
            for (QString &fault : tabStopFaults(sheet))
                faults << QString::fromLatin1(which) + ": " + fault;
            for (QString &fault : focusFaultsAtEveryTabStop(sheet))
                faults << QString::fromLatin1(which) + ": " + fault;
            // Closed and processed before returning, so that the next call does not find this
            // sheet in place of its own.
            sheet->close();
            QCoreApplication::processEvents();
        };
        for (const auto &[which, open] : sheetOpeners(model)) {
            open();
            walkOpenSheet(which);
        }
        // The shortcuts page adds its table.
        model.windowState().setShowingHelp(true);
        QCoreApplication::processEvents();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *help = qobject_cast<HelpWindow *>(top); help && help->isVisible())
                help->selectSection(QStringLiteral("keyboard-shortcuts"));
        walkOpenSheet("help's shortcuts");
        // The chat window.
        QWidget *chat = app->openChatWindow();
        chat->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chat));
        for (QString &fault : tabStopFaults(chat))
            faults << QStringLiteral("chat: ") + fault;
        for (QString &fault : focusFaultsAtEveryTabStop(chat))
            faults << QStringLiteral("chat: ") + fault;
        chat->close();
        // The window itself, a changed file shown.
        model.setSelectedFile(repo.absolutePath(QStringLiteral("a.txt")));
        QCoreApplication::processEvents();
        content->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(content->window()));
        for (QString &fault : tabStopFaults(content->window()))
            faults << QStringLiteral("window: ") + fault;
        for (QString &fault : focusFaultsAtEveryTabStop(content->window()))
            faults << QStringLiteral("window: ") + fault;
        // Reported together, each with the name of the sheet or window it came from.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Measures the contrast of painted pixels in two places: the outline of a box that is not
    // ticked, and the inside of the tile for a new topic.
    void darkThemeKeepsUntickedBoxesAndTheNewTopicTileLegible()
    {
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("dark"));
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        // The most any pixel of `area` in `image` stands out from `background`.
        const auto strongest = [](const QImage &image, const QRect &area, const QColor &background) {
            // Starts at 1, the ratio of two equal colours, so an area in plain background colour
            // gives exactly 1.
            double best = 1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, contrast(image.pixelColor(x, y), background));
            return best;
        };

        content->model().windowState().setShowingSettings(true);
        SettingsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = content->findChild<SettingsSheet *>()) && sheet->isVisible());
        QCheckBox *box = nullptr;
        // Takes the first box that is visible and unticked. A ticked one is filled and would say
        // nothing about the outline.
        for (QCheckBox *candidate : sheet->findChildren<QCheckBox *>())
            if (!box && candidate->isVisible() && !candidate->isChecked())
                box = candidate;
        QVERIFY(box);
        QStyleOptionButton option;
        option.initFrom(box);
        // The style gives the rectangle of the box's square alone, so that the label beside it
        // cannot raise the measured contrast.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage boxImage = box->grab().toImage();
        const double boxContrast = strongest(boxImage, indicator, box->palette().color(QPalette::Window));
        // 3 to 1 is the contrast that WCAG asks of user interface components. The measured ratio
        // is printed on failure.
        QVERIFY2(boxContrast > 3.0, qPrintable(QString::number(boxContrast)));
        sheet->close();

        // The tile is part of the board, so the mode is changed in the shared app state while the
        // window is open, and the tile is then waited for.
        app->appState().setOperationMode(OperationMode::zelto);
        QPushButton *tile = nullptr;
        QTRY_VERIFY((tile = content->findChild<QPushButton *>("newTopicTile")) && tile->isVisible());
        const QImage tileImage = tile->grab().toImage();
        // Taken from the tile's own painting, 12 pixels below the top at half the width, so the
        // inside is compared with what is really behind it.
        const QColor tileBackground = tileImage.pixelColor(tile->width() / 2, 12);
        // Leaves out 20 pixels at the sides and 30 at top and bottom, so that a border cannot pass
        // for legible content.
        const double tileContrast = strongest(tileImage, tile->rect().adjusted(20, 30, -20, -30), tileBackground);
        QVERIFY2(tileContrast > 3.0, qPrintable(QString::number(tileContrast)));
    }

    // Changes the stored theme directly, without the settings sheet, and expects both open windows
    // to follow.
    void themeSwitchesEveryWindowAtOnce()
    {
        QMainWindow *first = app->newWindow();
        QMainWindow *second = app->newWindow();
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("dark"));
        QTRY_VERIFY(isDark(first) && isDark(second));
        QCOMPARE(app->appliedColorScheme(), std::optional<ColorScheme>(ColorScheme::dark));
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("light"));
        QTRY_VERIFY(!isDark(first) && !isDark(second));
        // The stored value is compared with its capitals: "Dark" is not "dark", so no colour
        // scheme is forced and the result is empty.
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("Dark"));
        QCOMPARE(app->appliedColorScheme(), std::nullopt);
    }

    // Each call makes another window, and closing one has to leave the others open.
    void auxiliaryWindowsOpenOnePerUse()
    {
        QWidget *a = app->openLogViewer();
        QWidget *b = app->openLogViewer();
        QWidget *chat = app->openChatWindow();
        QVERIFY(a != b);
        QCOMPARE(a->windowTitle(), QStringLiteral("ZeltoWorks Log Viewer"));
        QCOMPARE(chat->windowTitle(), QStringLiteral("Zelto CLI"));
        QVERIFY(chat->findChild<ChatWindow *>());
        QCOMPARE(a->size(), QSize(800, 600));
        // Null once the window is deleted, which shows that closing destroys it and does not
        // merely hide it.
        QPointer<QWidget> closed = a;
        a->close();
        QTRY_VERIFY(closed.isNull());
        QVERIFY(b->isVisible());
    }

    // The console is opened by the menu item of the active window, and its working directory tells
    // which window's repository it was given.
    void theConsoleMenuItemOpensAConsoleOnTheFocusedWindowsRepository()
    {
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        QMainWindow *window = content;
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        findAction(window, QStringLiteral("CLI Console Window"))->trigger();
        ConsoleView *console = nullptr;
        // The console view sits inside a top-level window, so the search goes through the children
        // of each visible one.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *view = top->isVisible() ? top->findChild<ConsoleView *>() : nullptr)
                console = view;
        QVERIFY(console);
        QCOMPARE(console->window()->windowTitle(), QStringLiteral("ZeltoWorks CLI Console"));
        QCOMPARE(console->window()->size(), QSize(800, 600));
        // The model's text is the whole content of the console, prompt included, so the command is
        // added at its end as if typed there.
        console->model().setText(console->model().text() + QStringLiteral("help"));
        console->model().pressReturn();
        // The line break after the path is part of the check; without it a longer path with the
        // same beginning would match as well.
        QVERIFY2(console->toPlainText().contains(QStringLiteral("Working Directory: ") + repo.path() + QLatin1Char('\n')),
                 qPrintable(console->toPlainText()));
        console->close();
    }

    // Opens the viewer from a button inside a modal sheet, and looks for it among the top-level
    // windows because it is a window of its own.
    void theSettingsSheetOpensTheLogOfTheApplication()
    {
        QMainWindow *window = app->newWindow();
        auto *content = qobject_cast<ContentView *>(window);
        QVERIFY(content);
        content->model().windowState().setShowingSettings(true);
        SettingsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = content->findChild<SettingsSheet *>()));
        QPushButton *open = nullptr;
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Open Log Viewer"))
                open = button;
        QVERIFY(open);
        open->click();
        LogViewerView *viewer = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<LogViewerView *>(top); found && found->isVisible())
                viewer = found;
        QVERIFY(viewer);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("ZeltoWorks Log Viewer"));
        viewer->close();
        sheet->close();
    }

    // Sends one link through the start arguments and two through handleURL(), with a handler that
    // collects what it gets.
    void onlyCallbackURLsReachTheHandler()
    {
        QList<QUrl> received;
        // Set before start(), which passes on the link among its arguments; a handler set later
        // would miss it.
        app->setOAuthCallbackHandler([&](const QUrl &url) { received << url; });
        app->start({QStringLiteral("zeltoworks"), QStringLiteral("zeltoworks://oauth/callback?code=1")});
        // Neither this nor the next link arrives. Here the scheme has other capitals than the
        // application's own, and the next one has the right scheme but is no sign-in callback.
        app->handleURL(QStringLiteral("ZeltoWorks://oauth/callback"));
        app->handleURL(QStringLiteral("zeltoworks://elsewhere"));
        QCOMPARE(received, QList<QUrl>{QUrl(QStringLiteral("zeltoworks://oauth/callback?code=1"))});
    }

    // What a desktop entry's %u passes for a folder is a file: URL; only our own scheme is a
    // sign-in callback, and any other URL opens nothing.
    // Edits kept aside when the last run ended are offered back at start, naming each file:
    // restored into the editor as unsaved edits (the file untouched), discarded, or left for later.
    void keptEditsAreOfferedBackAtTheNextStart()
    {
        const struct {
            const char *answer;
            // Whether the answer opens a window with the kept text.
            bool restored;
            // Whether the entry is still in the recovery folder after the answer.
            bool keptAfter;
        } cases[] = {
            {"Restore", true, false},
            {"Discard", false, false},
            {"Decide Later", false, true},
            {nullptr, false, true}, // dismissed
        };
        for (const auto &c : cases) {
            const QString name = c.answer ? QString::fromLatin1(c.answer) : QStringLiteral("dismissed");
            GitRepoFixture repo;
            repo.write("notes.txt", "on disk\n");
            repo.commitAll("first");
            const QString notes = QDir(repo.path()).filePath("notes.txt");
            const EditRecovery &recovery = app->recovery();
            // keep() returns something that counts as true when it fails, so the negated result
            // means that the edits are stored.
            QVERIFY2(!recovery.keep(notes, repo.path(), "on disk\nkept aside\n"), qPrintable(name));

            ScriptedPrompter prompter;
            if (c.answer)
                prompter.answerAlert(name);
            else
                prompter.answerAlert(-1);
            app->offerRecoveredEdits();
            // One question for the one entry; the count also shows that an earlier case left
            // nothing behind.
            QCOMPARE(prompter.questions().size(), 1);
            QVERIFY2(prompter.lastQuestion().message.contains(notes), qPrintable(prompter.lastQuestion().message));
            QCOMPARE(prompter.lastQuestion().buttons,
                     (QStringList{QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Decide Later")}));

            ContentView *restoredIn = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *content = qobject_cast<ContentView *>(w); content && content->isVisible())
                    restoredIn = content;
            // A window is expected for Restore alone. The other answers must not open one.
            QCOMPARE(restoredIn != nullptr, c.restored);
            if (c.restored) {
                EditorDocument &document = restoredIn->model().document();
                // Three conditions, because the steps come one after another: the window takes the
                // path, the file loads, and then the kept text is laid over it as an unsaved
                // change.
                QVERIFY2(QTest::qWaitFor([&] { return document.path() == notes && !document.isLoading()
                                                      && document.hasUnsavedChanges(); }, 20000),
                         qPrintable(document.path()));
                QCOMPARE(document.content(), QStringLiteral("on disk\nkept aside\n"));
                QVERIFY(document.notice().contains(QStringLiteral("restored")));
                QCOMPARE(restoredIn->model().selectedFile(), std::optional<QString>(notes));
                restoredIn->model().document().open(QString()); // the test closes without saving
                delete restoredIn;
            }
            // The file on disk stays as it was in every case, Restore included, until the user
            // saves.
            QCOMPARE(TestFiles::read(notes), QByteArray("on disk\n"));
            QCOMPARE(recovery.entries().size(), c.keptAfter ? 1 : 0);
            // All cases use the same recovery folder, so an entry that was rightly kept is removed
            // before the next case begins.
            for (const EditRecovery::Entry &entry : recovery.entries())
                recovery.discard(entry);
        }
    }

    // Two starts ask about the same kept edits at once: one restores them while the other's
    // question is up, which is then answered Discard. Each entry is offered by one program only,
    // what is restored stays kept on disk (what a kill -9 of that program leaves for the next
    // start), and the question tells the two entries of one file apart.
    void keptEditsAskedAboutByTwoStartsAtOnceAreEachOneStartsAlone()
    {
        GitRepoFixture repo;
        repo.write("notes.txt", "on disk\n");
        repo.commitAll("first");
        const QString notes = QDir(repo.path()).filePath("notes.txt");
        const QString folder = app->recovery().folder();
        {
            // Two windows of a program that ended without a word, each with edits of notes.txt.
            RecoverySession ended(folder);
            const EditRecovery recovery(folder);
            // The texts have two and three lines, and the question is checked for "2 lines" and "3
            // lines" further down.
            for (const auto &[window, text] : {std::pair{1, "on disk\nfirst window\n"},
                                               std::pair{2, "on disk\nsecond window\nand more\n"}}) {
                EditRecovery::Entry edit;
                edit.key = EditRecovery::newKey();
                edit.session = ended.id();
                edit.path = notes;
                edit.workingTree = repo.path();
                edit.window = window;
                edit.text = QString::fromLatin1(text);
                // Each entry has a key of its own, so the second does not take the place of the
                // first although both are for the same file.
                QVERIFY(!recovery.keep(edit));
            }
        }
        // Declared before the two applications, so the prompters are destroyed after them.
        CallbackPrompter restoringPrompter;
        CallbackPrompter discardingPrompter;
        ZeltoWorksApp restoring(withPrompter(*services, restoringPrompter));
        ZeltoWorksApp discarding(withPrompter(*services, discardingPrompter));
        restoring.setRecoveryFolder(folder);
        discarding.setRecoveryFolder(folder);
        // Finds the editors that show the file with its kept text in place. An editor that is
        // still loading, or has no unsaved change, is not counted.
        const auto restoredDocuments = [&] {
            QList<EditorDocument *> restored;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *content = qobject_cast<ContentView *>(w)) {
                    EditorDocument &document = content->model().document();
                    if (document.path() == notes && !document.isLoading() && document.hasUnsavedChanges())
                        restored << &document;
                }
            return restored;
        };
        QStringList asked;
        bool restoredInTime = true;
        restoringPrompter.onAlert = [&](const QString &message) {
            asked << message;
            return 0; // Restore
        };
        // Runs while the second program's question is on screen, and makes the first program ask
        // at that moment. If that one were offered the same entries, there would be a second
        // message in the list.
        discardingPrompter.onAlert = [&](const QString &message) {
            asked << message;
            restoring.offerRecoveredEdits();
            if (asked.size() > 1) // it was asked too: its windows take the edits
                restoredInTime = QTest::qWaitFor([&] { return restoredDocuments().size() == 2; }, 20000);
            return 1; // Discard
        };
        discarding.offerRecoveredEdits();

        QVERIFY(restoredInTime);
        // One question in all: the entries were in the hands of the program that asked first, so
        // the other had nothing to offer.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("window 1")) && asked.first().contains(QStringLiteral("window 2")),
                 qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("2 lines")) && asked.first().contains(QStringLiteral("3 lines")),
                 qPrintable(asked.first()));
        const QStringList kept = keptTextsUnder(folder);
        for (EditorDocument *document : restoredDocuments()) {
            QVERIFY2(kept.contains(document->content()), qPrintable(document->content()));
            // Empties the editor, so that deleting its window below meets no unsaved edits.
            document->open(QString()); // the test closes without saving
        }
        QCOMPARE(TestFiles::read(notes), QByteArray("on disk\n"));
        // The windows go before the programs and prompters they were made with.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<ContentView *>(w))
                windows << w;
        // Has to happen here and not in cleanup(): the two applications and their prompters are
        // local to this function and would be gone by then.
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
    }

    // Two applications in one process: each one's keeper follows the editors of the windows it
    // made, and none of the other's.
    void eachApplicationKeepsTheEditsOfItsOwnWindowsOnly()
    {
        // Shares the services with the application from init() but gets a recovery folder of its
        // own, so that neither sees the other's files.
        ZeltoWorksApp other(*services);
        other.setRecoveryFolder(dir.filePath(QStringLiteral("recovery-other")));
        QPointer<ContentView> theirs = qobject_cast<ContentView *>(other.newWindow());
        QPointer<ContentView> mine = qobject_cast<ContentView *>(app->newWindow());
        QVERIFY(theirs && mine);
        QCOMPARE(app->documents().all(), QList<EditorDocument *>{&mine->model().document()});
        QCOMPARE(other.documents().all(), QList<EditorDocument *>{&theirs->model().document()});
        // One result for each program's one window; a count of 2 would mean that it followed the
        // other's editor as well.
        QCOMPARE(app->keeper().keepAtEnd().size(), 1);
        QCOMPARE(other.keeper().keepAtEnd().size(), 1);
        // The windows go before the program they were made with.
        delete theirs.data();
        delete mine.data();
        // Deleting a window has to take its editor off the list, or the list would point to an
        // object that no longer exists.
        QVERIFY(app->documents().all().isEmpty());
    }

    // A kept file that is gone, or a folder now, cannot go back into the editor: the edits are
    // offered to Save As, and stay kept when that is declined.
    void keptEditsOfAFileNoLongerThereAreOfferedToSaveAs()
    {
        const QString gone = dir.filePath("gone.txt");
        const EditRecovery &recovery = app->recovery();
        // Nothing has been created at this path, and the empty second argument means that the file
        // belongs to no repository.
        QVERIFY(!recovery.keep(gone, QString(), "kept aside"));
        ScriptedPrompter prompter;
        // Two answers in the order of the questions: the first for the offer itself, the second
        // for the question that follows when the file is not found.
        prompter.answerAlert(QStringLiteral("Restore"));
        prompter.answerAlert(QStringLiteral("Keep Them for Later"));
        app->offerRecoveredEdits();
        QCOMPARE(prompter.lastQuestion().title, QStringLiteral("File No Longer There"));
        QVERIFY(prompter.lastQuestion().message.contains(QStringLiteral("is no longer there")));
        // Declining to save somewhere must not lose the text, so the entry is still there for the
        // second round.
        QCOMPARE(recovery.entries().size(), 1);

        // A folder now has the name of the kept file, so its text cannot be opened or written
        // there.
        QVERIFY(QDir().mkdir(gone));
        const QString elsewhere = dir.filePath("elsewhere.txt");
        prompter.answerAlert(QStringLiteral("Restore"));
        prompter.answerAlert(QStringLiteral("Save As\u2026"));
        prompter.answerSaveFile(elsewhere);
        app->offerRecoveredEdits();
        QStringList said;
        for (const ScriptedPrompter::Question &question : prompter.questions())
            said << question.message;
        // The second offer ends with the alert about the folder and then the file dialog, so the
        // alert is the last question but one.
        QVERIFY(said.last(2).first().contains(QStringLiteral("is now a folder")));
        QFile saved(elsewhere);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("kept aside"));
        QVERIFY(recovery.entries().isEmpty());
    }

    // Edits an earlier run could not keep (a full disk) are named at the next start, once, also
    // after a kill: the run's mark listed them while it ran.
    void editsAnEarlierRunCouldNotKeepAreNamedAtTheNextStart()
    {
        const QString folder = app->recovery().folder();
        const QString notes = dir.filePath("notes.txt");
        {
            // Stands for the earlier run. It writes its mark and the failed edit into the recovery
            // folder and is over at the end of the block.
            RecoverySession earlierRun(folder);
            QVERIFY(earlierRun.isMarked());
            earlierRun.noteNotKept(notes, QStringLiteral("No space left on device"));
        }
        ScriptedPrompter prompter;
        prompter.answerAlert(QStringLiteral("OK"));
        app->offerRecoveredEdits();
        QCOMPARE(prompter.questions().size(), 1);
        QCOMPARE(prompter.lastQuestion().title, QStringLiteral("Unsaved Edits Not Kept"));
        QVERIFY(prompter.lastQuestion().message.contains(notes));
        QVERIFY(prompter.lastQuestion().message.contains(QStringLiteral("No space left on device")));
        app->offerRecoveredEdits();
        // The total is still 1, so the second call asked nothing: the report was used up by the
        // first.
        QCOMPARE(prompter.questions().size(), 1);
    }

    // A file whose name is not UTF-8 opens by its own bytes: its neighbour that differs only in
    // that byte is another file, and a save lands in the file that was opened.
    void aFileWhoseNameIsNotUtf8OpensAndSavesByItsOwnBytes()
    {
        ScriptedPrompter prompter;
        GitRepoFixture repo;
        ContentView *content = windowOn(repo);
        QVERIFY(content);
        // The path is handled as bytes from here on, because the file names added to it are not
        // valid text.
        const QByteArray folder = FileName::encode(repo.path());
        // Goes straight to the system calls. QFile takes a QString and encodes it, which could
        // turn the name into other bytes than the ones meant.
        const auto writeRaw = [](const QByteArray &name, const QByteArray &bytes) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        };
        // Neither 0xff nor 0xfe can occur in UTF-8. A decoder that replaced such bytes with one
        // placeholder would give both files the same name.
        writeRaw(folder + "/\xff.txt", "ff\n");
        writeRaw(folder + "/\xfe.txt", "fe\n");
        const QString ff = FileName::decode(folder + "/\xff.txt");
        EditorDocument &document = content->model().document();
        content->model().setSelectedFile(ff);
        QVERIFY2(QTest::qWaitFor([&] { return document.path() == ff && !document.isLoading(); }, 20000),
                 qPrintable(FileName::display(document.path())));
        QCOMPARE(document.content(), QStringLiteral("ff\n"));
        document.edit(QStringLiteral("ff typed\n"));
        QCOMPARE(document.save(prompter), EditorDocument::SaveResult::saved);
        // Reads at most 64 bytes, enough for the short texts here. A file that cannot be read
        // gives "<missing>", so a failure shows that and does not look like an empty file.
        const auto readRaw = [](const QByteArray &name) {
            QByteArray bytes(64, '\0');
            const int fd = ::open(name.constData(), O_RDONLY);
            const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
            if (fd >= 0)
                ::close(fd);
            return n < 0 ? QByteArray("<missing>") : bytes.left(n);
        };
        QCOMPARE(readRaw(folder + "/\xff.txt"), QByteArray("ff typed\n"));
        // The neighbour still has its own text, which shows that the save did not land there.
        QCOMPARE(readRaw(folder + "/\xfe.txt"), QByteArray("fe\n"));
        QVERIFY(prompter.questions().isEmpty());
    }

    // A commit that a kill cut short (kill -9 while git ran) is named at the next start with the
    // files the app staged for it, read from the index then, apart from those that were staged
    // before it began; files it did not stage are not named. Unstage takes exactly the app's
    // out of the index; the rest, and every file on disk, stay as they were. The note goes with an
    // answer; a question closed unanswered (or a program ended while it asks) leaves it for the
    // next start.
    void aCommitAKillCutShortNamesWhatItStagedAndUnstagesExactlyThat()
    {
        const struct {
            const char *name;
            // Whether the note says which files were staged before the commit began. Without that
            // the app cannot tell its own from the user's and offers no Unstage.
            bool beforeKnown;
            const char *answer; ///< nullptr: the question is closed (Escape)
            const char *statusAfter;
            bool noteKept;
        } cases[] = {
            {"unstage", true, "Unstage", "M  a.txt\n M b.txt\n?? new.txt\n", false},
            {"leave staged", true, "Leave Them Staged", "M  a.txt\nM  b.txt\n?? new.txt\n", false},
            {"closed", true, nullptr, "M  a.txt\nM  b.txt\n?? new.txt\n", true},
            {"not known what was staged before", false, "OK", "M  a.txt\nM  b.txt\n?? new.txt\n", false},
        };
        for (const auto &c : cases) {
            GitRepoFixture repo;
            repo.write("a.txt", "a\n");
            repo.write("b.txt", "b\n");
            repo.commitAll("base");
            repo.write("a.txt", "a2\n");
            repo.write("b.txt", "b2\n");
            repo.write("new.txt", "new\n");
            // Staged by the user before the commit began; it has to stay staged whatever the
            // answer is.
            repo.git({"add", "--", "a.txt"});
            const QStringList ticked{repo.absolutePath("a.txt"), repo.absolutePath("b.txt"),
                                     repo.absolutePath("new.txt")};
            const QString folder = app->recovery().folder();
            {
                RecoverySession earlierRun(folder);
                const CommitJournal::Place earlierJournal{folder, earlierRun.id()};
                // An empty optional means that it is not known, which differs from a known empty
                // list.
                const std::optional<QStringList> before =
                    c.beforeKnown ? std::optional(QStringList{repo.absolutePath("a.txt")}) : std::nullopt;
                // begin() gives back something that is empty on failure. The note is not ended
                // before the session is over, and that is what a killed program leaves.
                QVERIFY(!earlierJournal.begin(repo.path(), ticked, before).isEmpty());
            }
            // The app staged b.txt when the kill came; new.txt it never reached.
            repo.git({"add", "--", "b.txt"});
            ScriptedPrompter prompter;
            if (c.answer)
                prompter.answerAlert(QString::fromUtf8(c.answer));
            else
                prompter.answerAlert(-1);
            app->offerRecoveredEdits();
            // The question may come after offerRecoveredEdits() has returned, so it is waited for.
            QTRY_COMPARE_WITH_TIMEOUT(prompter.questions().size(), 1, 20000);
            QCOMPARE(prompter.lastQuestion().title, QStringLiteral("A Commit Did Not Finish"));
            const QString said = prompter.lastQuestion().message;
            QVERIFY2(!said.contains(QStringLiteral("new.txt")), qPrintable(said));
            if (c.beforeKnown) {
                // The two lists must not be mixed up: b.txt is the one the app staged, and a.txt
                // was staged before.
                QVERIFY2(said.contains(QStringLiteral("It had staged 1 file, which was not staged before:\n\n\u2022 ")
                                       + repo.absolutePath("b.txt") + QStringLiteral("\n\nStaged before the commit began, "
                                                                                     "and left staged:\n\n\u2022 ")
                                       + repo.absolutePath("a.txt")),
                         qPrintable(said));
                QCOMPARE(prompter.lastQuestion().buttons, (QStringList{"Unstage", "Leave Them Staged"}));
            } else {
                // Without the earlier state both staged files are named together, and the question
                // can only be acknowledged.
                QVERIFY2(said.contains(repo.absolutePath("a.txt")) && said.contains(repo.absolutePath("b.txt")),
                         qPrintable(said));
                QCOMPARE(prompter.lastQuestion().buttons, QStringList{"OK"});
            }
            // The status is read again and again while the app may be running git.
            // --no-optional-locks keeps this reader from taking the index lock, which could make
            // the other command fail.
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(repo.git({"--no-optional-locks", "status", "--porcelain=v1"}).out),
                                      QString::fromUtf8(c.statusAfter), 20000);
            QCOMPARE(TestFiles::read(repo.absolutePath("b.txt")), QByteArray("b2\n"));
            // Waits for background work to end, so the number of notes that follows is final.
            QVERIFY(Background::finish(20000));
            QTRY_COMPARE_WITH_TIMEOUT(journalNotes(folder).size(), c.noteKept ? 1 : 0, 20000);
            // Kept, it is the asking program's, and no other start offers it while it runs.
            QVERIFY(CommitJournal::takeEnded(folder, QStringLiteral("another")).isEmpty());
            QCOMPARE(prompter.questions().size(), 1);
            // A note kept on purpose would otherwise be offered in the next case, which uses the
            // same folder.
            dropJournalNotes(folder);
        }
    }

    // A revert of many files that a kill cut short is named at the next start with the files it
    // did not reach (the one git was writing, half-written, among them), and each answer does
    // what it says.
    void aRevertAKillCutShortIsNamedAndFinishedOrLeft()
    {
        const struct {
            const char *answer; ///< nullptr: the question is closed (Escape)
            // r0.txt and r1.txt are in none of these, because they already match HEAD when the
            // question is asked.
            const char *statusAfter;
        } cases[] = {
            {"Finish the Revert", ""},
            {"Leave Them", " M r2.txt\n M r3.txt\n?? r4.txt\n"},
            {nullptr, " M r2.txt\n M r3.txt\n?? r4.txt\n"},
        };
        for (const auto &c : cases) {
            GitRepoFixture repo;
            for (int i = 0; i < 4; ++i)
                repo.write(QStringLiteral("r%1.txt").arg(i), "head " + QByteArray::number(i) + "\n");
            repo.commitAll("base");
            QStringList files;
            // Gives the four committed files a new text; with the untracked r4.txt added below,
            // the revert covers five files.
            for (int i = 0; i < 4; ++i) {
                repo.write(QStringLiteral("r%1.txt").arg(i), "agent " + QByteArray::number(i) + "\n");
                files << repo.absolutePath(QStringLiteral("r%1.txt").arg(i));
            }
            repo.write("r4.txt", "new\n");
            files << repo.absolutePath("r4.txt");
            const QString folder = app->recovery().folder();
            {
                RecoverySession earlierRun(folder);
                const CommitJournal::Place earlierJournal{folder, earlierRun.id()};
                QVERIFY(!earlierJournal.beginRevert(repo.path(), files).isEmpty());
            }
            // Reverted: r0 and r1; r2 cut off while git wrote it; r3 and r4 not reached.
            repo.write("r0.txt", "head 0\n");
            repo.write("r1.txt", "head 1\n");
            // The first two bytes of "head 2\n", so the file matches neither the agent's text nor
            // HEAD, as when a write is cut off.
            repo.write("r2.txt", "he");
            ScriptedPrompter prompter;
            if (c.answer)
                prompter.answerAlert(QString::fromUtf8(c.answer));
            else
                prompter.answerAlert(-1);
            app->offerRecoveredEdits();
            QTRY_COMPARE_WITH_TIMEOUT(prompter.questions().size(), 1, 20000);
            QCOMPARE(prompter.lastQuestion().title, QStringLiteral("A Revert Did Not Finish"));
            const QString said = prompter.lastQuestion().message;
            // Of the five files r0 and r1 are back at HEAD, which makes 2 reverted; the other
            // three are listed.
            QVERIFY2(said.contains(QStringLiteral("reverting 5 files")) && said.contains(QStringLiteral("2 were reverted")),
                     qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("\u2022 ") + repo.absolutePath("r2.txt") + QStringLiteral("\n\u2022 ")
                                   + repo.absolutePath("r3.txt") + QStringLiteral("\n\u2022 ")
                                   + repo.absolutePath("r4.txt") + QStringLiteral("\n\n")),
                     qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("r0.txt")) && !said.contains(QStringLiteral("r1.txt")), qPrintable(said));
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(repo.git({"--no-optional-locks", "status", "--porcelain=v1"}).out),
                                      QString::fromUtf8(c.statusAfter), 20000);
            QVERIFY(Background::finish(20000));
            // The note goes with either answer. Closed without one, it stays so that the question
            // can be asked again.
            QTRY_COMPARE_WITH_TIMEOUT(journalNotes(folder).size(), c.answer ? 0 : 1, 20000);
            QCOMPARE(prompter.questions().size(), 1);
            dropJournalNotes(folder);
        }
    }

    // A switch that a kill cut short (its note written, never ended; git wrote part of the
    // other branch's files) is named at the next start with exactly the files it left
    // half-written, and each answer does what it says; the user's own edit stays either way.
    // Only a question closed unanswered leaves the note.
    void aSwitchAKillCutShortIsNamedAndFinishedOrPutBack()
    {
        const struct {
            const char *answer; ///< nullptr: the question is dismissed (Escape)
            // The branch that HEAD names afterwards, as git symbolic-ref prints it, line break
            // included.
            QByteArray head;
            QByteArray f0;
            QByteArray status;
        } cases[] = {
            {"Finish the Switch", "refs/heads/target\n", "target 0\n", " M mine.txt\n"},
            {"Put Back", "refs/heads/main\n", "main 0\n", " M mine.txt\n"},
            // No answer changes nothing: the files stay as the kill left them.
            {nullptr, "refs/heads/main\n", "target 0\n", " M f0.txt\n M f1.txt\n M mine.txt\n"},
        };
        for (const auto &c : cases) {
            GitRepoFixture repo;
            for (int i = 0; i < 4; ++i)
                repo.write(QStringLiteral("f%1.txt").arg(i), "main " + QByteArray::number(i) + "\n");
            repo.write("mine.txt", "shared\n");
            repo.commitAll("main");
            // The commits at both ends of the switch go into the note by id, so they are still
            // known after the kill.
            const QString from = QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed());
            repo.git({"switch", "-q", "-c", "target"});
            for (int i = 0; i < 4; ++i)
                repo.write(QStringLiteral("f%1.txt").arg(i), "target " + QByteArray::number(i) + "\n");
            repo.commitAll("target");
            const QString to = QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed());
            repo.git({"switch", "-q", "main"});
            // mine.txt has the same content on both branches, so a difference in it is the user's
            // and not the work of the switch.
            repo.write("mine.txt", "my edit\n");
            // HEAD is still on main while two of the four files already have the target's text: a
            // switch that stopped half-way.
            repo.write("f0.txt", "target 0\n");
            repo.write("f1.txt", "target 1\n");
            const QString folder = app->recovery().folder();
            {
                RecoverySession earlierRun(folder);
                const CommitJournal::Place earlierJournal{folder, earlierRun.id()};
                // Written after the files were prepared. The session ends without ending the note,
                // so the switch counts as cut short.
                QVERIFY(!earlierJournal.beginSwitch(repo.path(), "target", from, to).isEmpty());
            }
            ScriptedPrompter prompter;
            if (c.answer)
                prompter.answerAlert(QString::fromUtf8(c.answer));
            else
                prompter.answerAlert(-1);
            app->offerRecoveredEdits();
            QTRY_COMPARE_WITH_TIMEOUT(prompter.questions().size(), 1, 20000);
            QCOMPARE(prompter.lastQuestion().title, QStringLiteral("A Branch Switch Did Not Finish"));
            const QString said = prompter.lastQuestion().message;
            // Exactly the two files already written, by their paths inside the repository. The
            // blank line after them shows that the list ends there.
            QVERIFY2(said.contains(QStringLiteral("\u2022 f0.txt\n\u2022 f1.txt\n\n")), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("f2.txt")) && !said.contains(QStringLiteral("mine.txt")),
                     qPrintable(said));
            // Done once HEAD is where the answer puts it and only the user's edit is left.
            QTRY_VERIFY_WITH_TIMEOUT(repo.git({"symbolic-ref", "HEAD"}).out == c.head
                                         && repo.git({"--no-optional-locks", "status", "--porcelain=v1"}).out == c.status,
                                     20000);
            // Once an answer's work has ended, what is left is what stays.
            QVERIFY(Background::finish(20000));
            // Checked a second time after background work has ended, in case the state waited for
            // above was only passed through.
            QCOMPARE(repo.git({"--no-optional-locks", "status", "--porcelain=v1"}).out, c.status);
            QCOMPARE(TestFiles::read(repo.absolutePath("f0.txt")), c.f0);
            QCOMPARE(TestFiles::read(repo.absolutePath("mine.txt")), QByteArray("my edit\n"));
            // Closed unanswered, the next start asks again.
            QTRY_COMPARE_WITH_TIMEOUT(journalNotes(folder).size(), c.answer ? 0 : 1, 20000);
            QCOMPARE(prompter.questions().size(), 1);
            // Empties the folder for the next case, as a case without an answer leaves its note.
            dropJournalNotes(folder);
        }
    }

    // Putting back what a cut-short switch wrote runs in the activity indicator, naming how many
    // files, with a Cancel. Git is held by the first object it reads (a FIFO in its place), so
    // the Cancel comes while it runs: git stops, the window says so, and the note stays for the
    // next start, which asks again.
    void puttingBackAHalfDoneSwitchShowsItsWorkAndACancelKeepsTheNote()
    {
        GitRepoFixture repo;
        for (int i = 0; i < 3; ++i)
            repo.write(QStringLiteral("f%1.txt").arg(i), "main " + QByteArray::number(i) + "\n");
        repo.commitAll("main");
        const QString from = QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed());
        repo.git({"switch", "-q", "-c", "target"});
        for (int i = 0; i < 3; ++i)
            repo.write(QStringLiteral("f%1.txt").arg(i), "target " + QByteArray::number(i) + "\n");
        repo.commitAll("target");
        const QString to = QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out.trimmed());
        repo.git({"switch", "-q", "main"});
        repo.write("f0.txt", "target 0\n");
        repo.write("f1.txt", "target 1\n");
        // The content of f0.txt on main, which git has to read in order to put the file back.
        const QByteArray blob = repo.git({"rev-parse", "main:f0.txt"}).out.trimmed();
        // Git keeps a loose object under the first two hex digits of its id, with the rest as file
        // name: ab12... is found at .git/objects/ab/12...
        const QString object = repo.absolutePath(".git/objects/" + QString::fromLatin1(blob.left(2)) + "/"
                                                 + QString::fromLatin1(blob.mid(2)));
        // Kept so that the object can be put back at the end. That it can be read at this path
        // also shows that it is stored loose and not in a pack.
        const QByteArray stored = TestFiles::read(object);
        QVERIFY(!stored.isEmpty());
        QVERIFY(QFile::setPermissions(object, QFile::ReadOwner | QFile::WriteOwner) && QFile::remove(object));
        // Opening a FIFO for reading blocks until some process opens it for writing. Git thus
        // stops at this object and stays there long enough to be cancelled.
        QCOMPARE(::mkfifo(QFile::encodeName(object).constData(), 0600), 0);
        const QString folder = app->recovery().folder();
        {
            RecoverySession earlierRun(folder);
            const CommitJournal::Place earlierJournal{folder, earlierRun.id()};
            QVERIFY(!earlierJournal.beginSwitch(repo.path(), "target", from, to).isEmpty());
        }
        ScriptedPrompter prompter;
        // Two answers: one starts the work, and the other closes the message that says it was
        // cancelled.
        prompter.answerAlert(QStringLiteral("Put Back"));
        prompter.answerAlert(QStringLiteral("OK"));
        NetworkActivityTracker &tracker = TestServices::processActivity();
        app->offerRecoveredEdits();
        std::optional<NetworkActivityTracker::NetworkOperation> putting;
        // Waits until the work shows up in the tracker, and keeps a copy of it for the description
        // and the id that cancel() needs.
        QTRY_VERIFY_WITH_TIMEOUT((putting = tracker.currentOperation()).has_value(), 20000);
        // Two files, f0.txt and f1.txt; f2.txt was not touched by the switch.
        QVERIFY2(putting->description.startsWith(QStringLiteral("Putting back 2 files in ")),
                 qPrintable(putting->description));
        QVERIFY(putting->cancellable);
        tracker.cancel(putting->id);
        QTRY_COMPARE_WITH_TIMEOUT(prompter.questions().size(), 2, 20000);
        QCOMPARE(prompter.lastQuestion().title, QStringLiteral("Cancelled"));
        QVERIFY(Background::finish(20000));
        // Frees a reader that still waits on the FIFO: opening and closing the writing end lets it
        // go on and find the end of the file. With no reader there, a non-blocking open fails at
        // once and nothing needs to be done.
        if (const int writer = ::open(QFile::encodeName(object).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            writer >= 0)
            ::close(writer);
        QVERIFY(QFile::remove(object));
        // The real object has to be back before git is run again below, as a command that reads it
        // would find it missing.
        TestFiles::write(object, stored);

        QVERIFY(!tracker.currentOperation());
        QCOMPARE(repo.git({"symbolic-ref", "HEAD"}).out, QByteArray("refs/heads/main\n"));
        // The cancelled work left this file as the switch had written it, so there is still
        // something to put back at the next start.
        QCOMPARE(TestFiles::read(repo.absolutePath("f1.txt")), QByteArray("target 1\n"));
        QCOMPARE(journalNotes(folder).size(), 1);
        dropJournalNotes(folder);
    }

    // Tests the sorting of arguments by itself with a table, then starts the application with a
    // file URL to see that the folder reaches the window and not the sign-in handler.
    void launchArgumentsOpenFoldersAndPassOnlyOurOwnLinks()
    {
        // A relative folder is resolved against the current directory, so the expected path is
        // built from it.
        const QString here = QDir::currentPath();
        const struct {
            const char *name;
            QStringList arguments;
            QString folder;
            QStringList callbacks;
            // Lists refused URLs only. In the mixed case below the option --flag and the second
            // folder /tmp/b are dropped without being listed here.
            QStringList ignored;
        } cases[] = {
            {"file URL", {"file:///tmp/a%20b/c"}, "/tmp/a b/c", {}, {}},
            {"file URL on this host", {"file://localhost/tmp/x"}, "/tmp/x", {}, {}},
            {"file URL on another host", {"file://elsewhere/tmp/x", "/tmp/y"}, "/tmp/y", {}, {"file://elsewhere/tmp/x"}},
            {"callback and a relative folder", {"zeltoworks://oauth/callback?code=1", "rel/dir"}, here + "/rel/dir",
             {"zeltoworks://oauth/callback?code=1"}, {}},
            {"other schemes, options, and only the first folder",
             {"https://example.com/x", "--flag", "/tmp/a", "/tmp/b", "ssh://h/p"}, "/tmp/a", {},
             {"https://example.com/x", "ssh://h/p"}},
            {"nothing", {}, QString(), {}, {}},
        };
        for (const auto &c : cases) {
            // The program name goes in front, as in a real argument list, and must not be taken
            // for a folder.
            const ZeltoWorksApp::LaunchArguments routed =
                ZeltoWorksApp::routeArguments(QStringList{QStringLiteral("zeltoworks")} + c.arguments);
            QVERIFY2(routed.folder == c.folder, c.name);
            QVERIFY2(routed.callbacks == c.callbacks, c.name);
            QVERIFY2(routed.ignored == c.ignored, c.name);
        }

        QStringList opened;
        // Records the folder a window is asked for and returns a plain window, so no repository
        // has to be loaded.
        app->setWindowFactory([&opened](AppState &, const QString &folder) {
            opened << folder;
            return new QMainWindow;
        });
        QList<QUrl> received;
        app->setOAuthCallbackHandler([&](const QUrl &url) { received << url; });
        // The name has a space, which the URL carries as %20. The window has to get it decoded, or
        // the folder would not be found.
        const QString folder = dir.filePath(QStringLiteral("a folder"));
        QVERIFY(QDir().mkpath(folder));
        app->start({QStringLiteral("zeltoworks"), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        QCOMPARE(opened, QStringList{folder});
        QVERIFY(received.isEmpty());
    }

    // A preferences file with one syntax error is not silently replaced: the user is told once,
    // on screen, where it was kept.
    void unreadablePreferencesAreReportedOnceWithWhereTheyWent()
    {
        // Replaces what init() built, because the preferences have to be created from the broken
        // file. The order is that of cleanup(), from the application down to the preferences.
        app.reset();
        services.reset();
        prefs.reset();
        const QString file = dir.filePath(QStringLiteral("broken-preferences.json"));
        {
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            // The comma before the closing brace is the one error; JSON allows none there.
            broken.write("{\"theme\": \"dark\",\n \"defaultRepositoryPath\": \"/src\",\n}\n");
        }
        prefs = std::make_unique<Preferences>(file);
        // Set again after loading, since nothing from init() applies to these preferences;
        // otherwise the first-run question and the tip would come up.
        prefs->setValue(QStringLiteral("OperationMode"), QStringLiteral("Code Mode"));
        prefs->setValue(QStringLiteral("showTipsOnStartup"), false);
        services = std::make_unique<TestServices>(*prefs);
        app = std::make_unique<ZeltoWorksApp>(*services);
        app->setWindowFactory([](AppState &, const QString &) { return new QMainWindow; });

        ScriptedPrompter prompter;
        prompter.answerAlert(0);
        app->start({QStringLiteral("zeltoworks")});
        // The second start must not ask again, so the number of questions below stays 1.
        app->start({QStringLiteral("zeltoworks")});
        QCOMPARE(prompter.questions().size(), 1);
        QVERIFY(prefs->setAside().has_value());
        const QString kept = prefs->setAside()->path;
        // The file that could not be read has to exist at the place the user is told about.
        QVERIFY(QFileInfo(kept).isFile());
        const ScriptedPrompter::Question question = prompter.lastQuestion();
        QVERIFY2(question.message.contains(kept), qPrintable(question.message));
        QVERIFY2(question.message.contains(QStringLiteral("not valid JSON")), qPrintable(question.message));
        // No single value is taken over from the broken file, not even "theme", which stands
        // before the error.
        QCOMPARE(prefs->stringValue(QStringLiteral("theme")), QString());
    }
};

ZW_QTEST_MAIN(ZeltoWorksAppTest)
#include "tst_ZeltoWorksApp.moc"
