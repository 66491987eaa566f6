/*
 * Drives a main window through named steps, much as a user would, so that a picture shows a chosen
 * dialog, view or menu. A step is written as NAME or NAME=ARGUMENT; its name is looked up in a
 * table of functions, then among the change steps. Steps wait until the window's repository has
 * loaded and then run one at a time with a pause between them, because many open something that
 * the next one looks for. Steps find widgets by type, object name or label and do nothing when the
 * widget they need is absent, so their order in the script matters.
 */
#include "ScreenshotSteps.h"

#include "ViewModels/Editor/EditorDocument.h"

#include "ScreenshotChangeSteps.h"
#include "ContentView.h"
#include "WindowManagement/AppState.h"
#include "WindowManagement/WindowState.h"
#include "Services/AppServices.h"
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include "Views/Diff/DiffView.h"
#include "ConsoleWindow.h"
#include "Views/Console/ConsoleView.h"
#include "Views/Terminal/TerminalPanel.h"
#include "Views/Help/HelpWindow.h"
#include "Views/Settings/SettingsSheet.h"
#include "Views/ZeltoDrive/ZeltoDriveSettingsSheet.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Views/Tree/FileTreeView.h"
#include "Views/Tree/RepositoryDropdown.h"
#include "Models/SpecCatalogue.h"
#include "ViewModels/Specs/CreateSpecViewModel.h"
#include "ViewModels/Specs/TemplateCustomizationViewModel.h"
#include "Views/Specs/SpecLibraryDialog.h"
#include "Views/Specs/TemplateCustomizationDialog.h"
#include "ScriptedExecutionTransport.h"
#include <Execution/SpecExecutionEngine.h>
#include "Platform/Clock.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include "Views/Editor/MarkdownEditorView.h"
#include "Views/Execution/ExecutionSheet.h"
#include "Views/Common/SegmentedControl.h"

#include <GitHub/GitHubService.h>
#include <Platform/Clock.h>
#include <Security/SecretStore.h>

#include "Services/DesktopNotifier.h"
#include <QCheckBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDir>
#include <QLineEdit>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <QToolButton>

#include <functional>

namespace {

// The pause between one step and the next. It is longer than the 200 and 300 ms that some steps
// wait before filling in a sheet, so their text is in place when the next step runs. The sign-in
// step clicks after 500 ms, which is 100 ms after its successor has started.
constexpr int kStepGapMs = 400;

// Splits at the first equals sign only: "type=a=b" has the name "type" and the argument "a=b". A
// step without an equals sign is all name, and its argument is empty.
QString nameOf(const QString &step) { return step.section(QLatin1Char('='), 0, 0); }
QString argumentOf(const QString &step) { return step.section(QLatin1Char('='), 1); }

// Opens the context menu of the row for a path, as a right click on it would. Nothing happens when
// the window has no tree, the path has no row, or the tree offers no menu for it.
void popUpTreeMenu(ContentView &view, const QString &path)
{
    auto *tree = view.findChild<FileTreeView *>();
    if (!tree)
        return;
    const QModelIndex index = tree->treeModel()->indexForPath(path);
    if (!index.isValid())
        return;
    // Scrolling comes first, because the rectangle asked for next is relative to the visible part
    // of the tree and would lie outside it for a row that is out of view.
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    QMenu *menu = tree->buildContextMenu(index, tree);
    if (!menu)
        return;
    // The menu was built for this one use, so it deletes itself on closing. It is shown with
    // popup, which returns at once; exec would hold up the step until the menu closed, and the
    // next step is scheduled only after this one returns.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row's rectangle is in viewport coordinates, so it is the viewport that maps it to the
    // screen. The menu opens 60 pixels into the row, at half its height.
    menu->popup(tree->viewport()->mapToGlobal(QPoint(row.left() + 60, row.center().y())));
}

void popUpRepositoryMenu(ContentView &view)
{
    auto *dropdown = view.findChild<RepositoryDropdown *>();
    if (!dropdown)
        return;
    // Rebuilt first, so the menu is filled afresh before it is shown. It opens at the button's
    // lower left corner, where a drop-down is expected.
    dropdown->rebuildMenu();
    dropdown->menu()->popup(dropdown->mapToGlobal(QPoint(0, dropdown->height())));
}

/// Opens the create-spec sheet with a name and focus typed and the templates of `category` shown.
void openSpecDialog(ContentView &view, MainWindowViewModel &model, const QString &category)
{
    // The dialog is looked up on the very next line, so this relies on the window creating it
    // while the flag is being set.
    model.setShowingSpecLibraryDialog(true);
    auto *dialog = view.findChild<SpecLibraryDialog *>();
    if (!dialog)
        return;
    CreateSpecViewModel &spec = dialog->viewModel();
    spec.setSpecName(QStringLiteral("Due-date reminders"));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("specFocus"))
        ->setPlainText(QStringLiteral("Tasks with a due date remind their owner a day before."));
    const QList<SpecCategory> &catalogue = SpecCatalogue::allCategories();
    for (int i = 0; i < catalogue.size(); ++i) {
        // The name has to match exactly, including case; with no match the dialog keeps the
        // selection it opened with. Categories without templates are passed over, because the
        // fallback below takes the first template and needs one to exist.
        if (catalogue[i].name == category && !catalogue[i].templates.isEmpty()) {
            spec.selectCategory(i);
            // Takes the third template when there are at least three, otherwise the first: with
            // two templates, index 2 is out of range and the fallback is used.
            spec.selectTemplate(catalogue[i].templates.value(2, catalogue[i].templates.first()).templateName);
        }
    }
}

// The sheet over a scripted server, started at once, as the window would show it.
void openExecutionSheet(ContentView &view, Preferences &preferences, Prompter &prompter, const QString &root, const QString &spec,
                        bool finishes, bool refused = false, bool neverDone = false)
{
    // The two replies used by default propose files but never say that the task is complete. The
    // flags decide what happens to this list: it is replaced, gains a final reply, or is filled up
    // to the round limit.
    QStringList replies{
        QStringLiteral("Plan:\n1. Add the grouping helper\n2. Test it\n\n```file:src/grouping.py\n"
                       "def group_by_day(tasks):\n    return {}\n```"),
        QStringLiteral("```file:tests/test_grouping.py\nfrom src.grouping import group_by_day\n```\nWriting tests next."),
    };
    // Tested before the other flag, so a refused run ignores it. The single reply names one file
    // outside the repository and one inside git's own folder, then claims to be complete.
    if (refused)
        replies = {QStringLiteral("```file:../outside.py\nx = 1\n```\n```file:.git/config\n[core]\n```\nTask complete.")};
    else if (finishes)
        replies.append(QStringLiteral("Both files are in place. Task complete."));
    // A reply that never says it is done, until the run reaches its limit of rounds.
    while (neverDone && replies.size() < SpecExecutionEngine::kMaxRounds)
        replies.append(QStringLiteral("Still working on it."));
    auto *transport = new ScriptedExecutionTransport(replies);
    auto *engine = new SpecExecutionEngine(*transport, Clock::system(),
                                           [] { return QStringLiteral("claude-3-haiku-20240307"); });
    // The callback holds the window weakly, so a refresh asked for after the window has gone does
    // nothing.
    QPointer<ContentView> window(&view);
    auto *model = new ExecutionSheetModel(*engine, nullptr, preferences, prompter, QDir(root).filePath(spec), root,
                                          [window] {
                                              if (window)
                                                  window->model().repositoryViewModel().refresh();
                                          });
    auto *sheet = new ExecutionSheet(*model, &view);
    // The sheet needs the model, the model the engine and the engine the transport, so they are
    // built in the opposite order to ownership. Only now can the sheet become their parent, which
    // frees the three along with it.
    transport->setParent(sheet);
    engine->setParent(sheet);
    model->setParent(sheet);
    // Modality has to be set before the sheet is shown, as changing it on a visible window has no
    // effect. The run starts last, with the sheet already on screen to follow it.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    model->start();
}

using Step = std::function<void(ContentView &view, MainWindowViewModel &model, const AppServices &services,
                                 const QString &root, const QString &argument)>;

/// Every window step by name; the one list both recognises and runs them.
const QHash<QString, Step> &stepTable()
{
    // Built on first use and kept until the program ends. The functions capture nothing; the
    // window, its model, the services, the repository's root and the argument come in with the
    // call, so one table serves every window. A new step needs only an entry here to be both
    // recognised and run.
    static const QHash<QString, Step> table{
        {QStringLiteral("changes"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             model.repositoryViewModel().setShowModifiedOnly(true);
         }},
        {QStringLiteral("all-files"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             model.repositoryViewModel().setShowModifiedOnly(false);
         }},
        {QStringLiteral("commit-dialog"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             model.repositoryViewModel().setShowModifiedOnly(true);
             model.beginCommit();
             // Set after beginCommit has returned, so it replaces whatever message that call may
             // have put there.
             model.setCommitMessage(QStringLiteral("Tidy the parser and its tests"));
         }},
        {QStringLiteral("clone-dialog"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             model.setShowingCloneDialog(true);
             // The URL as typed, so the caption shows where the clone goes.
             QTimer::singleShot(200, &view, [&view, argument] {
                 // Looked up after a delay, by object name, because the dialog's fields have to
                 // exist first. The field and the check box are handled separately, so a missing
                 // one does not keep the other from being set.
                 if (auto *url = view.findChild<QLineEdit *>(QStringLiteral("cloneUrl"))) {
                     url->setText(argument);
                     // Setting text from code emits textChanged but not textEdited, which Qt keeps
                     // for a user's typing. It is emitted by hand so that code listening for
                     // typing reacts as well.
                     Q_EMIT url->textEdited(argument);
                 }
                 if (auto *privateRepo = view.findChild<QCheckBox *>(QStringLiteral("clonePrivate")))
                     privateRepo->setChecked(true);
             });
         }},
        {QStringLiteral("clone-running"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             // A loopback server that takes the connection and never answers keeps git cloning.
             static QTcpServer silent;
             // One server is shared by repeated steps and by several windows. It is asked to
             // listen only once, since a server that is already listening refuses a second
             // request; if it cannot listen at all, the step ends before the dialog opens.
             if (!silent.isListening() && !silent.listen(QHostAddress::LocalHost))
                 return;
             QObject::connect(&silent, &QTcpServer::newConnection, &silent, [] {
                 while (QTcpSocket *socket = silent.nextPendingConnection())
                     socket->setParent(&silent);
             }, Qt::UniqueConnection);
             // The port is chosen by the system when listening starts, so it can be read only now.
             // An empty argument clones "lantern.git", while "clone-running=demo" clones
             // "demo.git".
             const QString url = QStringLiteral("http://127.0.0.1:%1/%2.git")
                                     .arg(silent.serverPort())
                                     .arg(argument.isEmpty() ? QStringLiteral("lantern") : argument);
             model.setShowingCloneDialog(true);
             QTimer::singleShot(200, &view, [&view, url] {
                 auto *field = view.findChild<QLineEdit *>(QStringLiteral("cloneUrl"));
                 auto *clone = view.findChild<QPushButton *>(QStringLiteral("cloneButton"));
                 // Both widgets are required: a click without a typed address would not start the
                 // clone that the picture is about.
                 if (!field || !clone)
                     return;
                 // The address goes in, and is announced as typed, before the click, so the dialog
                 // already knows it when the clone starts.
                 field->setText(url);
                 Q_EMIT field->textEdited(url);
                 clone->click();
             });
         }},
        {QStringLiteral("notify"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &services, const QString &, const QString &argument) {
             // "notify=TITLE|TEXT", as a finished export or clone would.
             const QString title = argument.section(QLatin1Char('|'), 0, 0);
             services.desktopNotifier.notify(title.isEmpty() ? QStringLiteral("PDF Exported") : title,
                                                     argument.contains(QLatin1Char('|'))
                                                         ? argument.section(QLatin1Char('|'), 1)
                                                         : QStringLiteral("Successfully exported to README.pdf"));
         }},
        {QStringLiteral("create-repository"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             model.setShowingCreateRepositoryDialog(true);
             QTimer::singleShot(200, &view, [&view, argument] {
                 if (auto *name = view.findChild<QLineEdit *>(QStringLiteral("repositoryName"))) {
                     // As in the clone dialog, the text is set and then announced as typed, so the
                     // dialog treats the name as user input.
                     name->setText(argument);
                     Q_EMIT name->textEdited(argument);
                 }
             });
         }},
        {QStringLiteral("github-sign-in"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             const GitHubSheets::Services services = view.gitHubSheetServices();
             if (!services.gitHub)
                 return;
             GitHubService *gitHub = services.gitHub;
             // A build without a client id cannot start a flow; pictures may bring their own,
             // with an account kept in memory only.
             const QString clientID = qEnvironmentVariable("ZW_SCREENSHOT_GITHUB_CLIENT_ID");
             if (!clientID.isEmpty()) {
                 // The store is static and so outlives this call, while the service belongs to the
                 // window. The service gets an invalid QVariant for the personal access token
                 // setting and drops the problems it would log.
                 static InMemorySecretStore secrets;
                 gitHub = new GitHubService({.secrets = secrets,
                                             .clock = Clock::system(),
                                             .clientID = clientID,
                                             .personalAccessTokenSetting = [] { return QVariant(); },
                                             .logProblem = [](const QString &) {}},
                                            &view);
             }
             QDialog *sheet = GitHubSheets::signInSheet(*gitHub, services, &view);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             // Opening returns at once, unlike exec, so the timer below can be started and later
             // steps still run. That timer is tied to the sheet, which deletes itself on closing:
             // a sheet closed within 500 ms is not clicked.
             sheet->open();
             // Start the flow as the button would, once the stored sign-in has been read.
             QTimer::singleShot(500, sheet, [sheet] {
                 if (auto *signIn = sheet->findChild<QPushButton *>(QStringLiteral("signInButton")))
                     signIn->click();
             });
         }},
        {QStringLiteral("select"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &root, const QString &argument) {
             // A relative path is taken from the repository's root; QDir returns an absolute one
             // unchanged.
             model.setSelectedFile(QDir(root).filePath(argument));
         }},
        {QStringLiteral("type"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             EditorDocument &document = model.document();
             // Said on standard output, so a test driving the program knows the edits are there.
             const auto type = [&document, argument] {
                 // Appends to the document's content as it is when this runs, which may be later
                 // than the step itself; the argument is therefore captured by value.
                 document.edit(document.content() + argument);
                 std::printf("typed into %s\n", qPrintable(document.path()));
                 // Standard output is buffered when it goes to a pipe, so without the flush a
                 // program waiting for this line could wait until the buffer fills or the
                 // application ends.
                 std::fflush(stdout);
             };
             // A select step just before may still be reading the file. Typing then waits for the
             // loaded signal, so that the text follows the file's content, and the connection ends
             // after one use, so that later loads do not type it again.
             if (document.isLoading())
                 QObject::connect(&document, &EditorDocument::loaded, &view, type, Qt::SingleShotConnection);
             else
                 type();
         }},
        {QStringLiteral("diff"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) { model.setShowDiffView(true); }},
        {QStringLiteral("unified"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             // The button is found by its visible label, so renaming it in the diff view means
             // changing it here too.
             if (auto *diff = view.findChild<DiffView *>())
                 for (auto *button : diff->findChildren<QPushButton *>())
                     if (button->text() == QLatin1String("Unified"))
                         button->click();
         }},
        {QStringLiteral("enhanced"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &services, const QString &, const QString &) {
             // Written to the preferences that the whole application shares, not to this window
             // alone.
             services.preferences.setValue(QStringLiteral("useEnhancedSideBySide"), true);
         }},
        {QStringLiteral("terminal"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) { model.setShowTerminal(true); }},
        {QStringLiteral("terminal-run"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             // The panel has to be showing before it is looked up, since the command goes to that
             // panel's session.
             model.setShowTerminal(true);
             if (auto *panel = view.findChild<TerminalPanel *>())
                 panel->session().runPosted(argument);
         }},
        {QStringLiteral("console"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &services, const QString &, const QString &) {
             auto *console = qobject_cast<ConsoleView *>(
                 ConsoleWindow::open(services, model.repositoryPath()));
             if (!console)
                 return;
             // As the user would type them: each after the last line's prompt, then Return.
             for (const QString &command : {QStringLiteral("help"), QStringLiteral("execute specs/001-task-list.md"),
                                            QStringLiteral("test")}) {
                 // The console keeps output and input in one text, so the command is added to the
                 // end of what is there; setting the command alone would wipe the earlier lines
                 // and the prompt.
                 console->model().setText(console->model().text() + command);
                 console->model().pressReturn();
             }
         }},
        {QStringLiteral("breadcrumb"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             model.setShowBreadcrumb(true);
         }},
        {QStringLiteral("context-menu"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &root, const QString &argument) {
             popUpTreeMenu(view, QDir(root).filePath(argument));
         }},
        {QStringLiteral("repository-menu"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) { popUpRepositoryMenu(view); }},
        {QStringLiteral("spec-dialog"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             openSpecDialog(view, model, argument);
         }},
        {QStringLiteral("customize-templates"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             // Works inside the sheet opened by an earlier spec-dialog step and does nothing
             // without it.
             auto *dialog = view.findChild<SpecLibraryDialog *>();
             if (!dialog)
                 return;
             dialog->showCustomizeTemplates();
             if (auto *customize = qobject_cast<TemplateCustomizationDialog *>(dialog->customizeTemplatesDialog())) {
                 // The category is ticked and the prompt filled through the dialog just opened;
                 // the prompt is then scrolled into view, because it may lie below the visible
                 // part.
                 customize->viewModel().setCategoryChecked(QStringLiteral("Coding"), true);
                 auto *prompt = customize->findChild<QPlainTextEdit *>(QStringLiteral("customizationPrompt"));
                 prompt->setPlainText(QStringLiteral("Add a \"Rollback plan\" section after the tasks."));
                 if (auto *scroll = customize->findChild<QScrollArea *>())
                     scroll->ensureWidgetVisible(prompt);
             }
         }},
        {QStringLiteral("create-spec"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             // Creates the spec from what the sheet holds at this point, so a spec-dialog step has
             // to come first to supply the name, focus and template.
             if (auto *dialog = view.findChild<SpecLibraryDialog *>())
                 dialog->viewModel().create();
         }},
        {QStringLiteral("edit-mode"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             // Needs an open Markdown editor. The mode is chosen by position, so the segment for
             // editing has to stay the first one.
             if (auto *editor = view.findChild<MarkdownEditorView *>())
                 if (auto *mode = editor->findChild<SegmentedControl *>())
                     mode->segment(0)->click();
         }},
        {QStringLiteral("execute-spec"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             if (auto *editor = view.findChild<MarkdownEditorView *>())
                 editor->executeButton()->click();
         }},
        {QStringLiteral("execute-with-anthropic"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &) {
             // Clicks the editor's own button and so takes the path a user would, unlike the
             // execution steps below, which build their sheet directly over scripted replies.
             if (auto *editor = view.findChild<MarkdownEditorView *>())
                 editor->executionSheetButton()->click();
         }},
        {QStringLiteral("execution-running"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &services, const QString &root, const QString &argument) {
             // Neither flag is set, so the script holds just the two default replies and no reply
             // that says the task is complete.
             openExecutionSheet(view, services.preferences, services.prompter, root, argument, false);
         }},
        {QStringLiteral("execution-done"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &services, const QString &root, const QString &argument) {
             // Adds the third reply, which ends with "Task complete."
             openExecutionSheet(view, services.preferences, services.prompter, root, argument, true);
         }},
        {QStringLiteral("execution-limit"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &services, const QString &root, const QString &argument) {
             // Fills the script with unfinished replies up to the engine's round limit, so the run
             // ends by reaching that limit.
             openExecutionSheet(view, services.preferences, services.prompter, root, argument, false, false, true);
         }},
        {QStringLiteral("execution-refused"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &services, const QString &root, const QString &argument) {
             // The last flag selects the reply with the two unacceptable paths; the one before it
             // has no effect here.
             openExecutionSheet(view, services.preferences, services.prompter, root, argument, true, true);
         }},
        {QStringLiteral("switch-branch"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             model.repositoryViewModel().switchToBranch(argument);
         }},
        {QStringLiteral("track-branch"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             // The argument includes the remote's name, as in "track-branch=origin/topic".
             model.repositoryViewModel().trackRemoteBranch(argument);
         }},
        {QStringLiteral("tip-of-the-day"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             // The next tip rather than a random one, so the picture is the same each time.
             if (TipOfTheDayManager *tips = model.tipOfTheDay())
                 tips->showNextTip();
             // Set after the tip has been advanced, so the window opens on the new tip. It is set
             // even when there is no tip manager.
             model.appState().setShowingTipOfTheDay(true);
         }},
        {QStringLiteral("about"),
         [](ContentView &, MainWindowViewModel &model, const AppServices &, const QString &, const QString &) {
             model.windowState().setShowingAbout(true);
         }},
        {QStringLiteral("settings"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             model.windowState().setShowingSettings(true);
             // A tab matches by its label, with or without its spaces and in either case: a tab
             // called "Code Style" is found by "code style" and by "codestyle", which needs no
             // quoting in a shell. With no match, the sheet stays on the tab it opened with.
             if (auto *sheet = view.findChild<SettingsSheet *>(); sheet && !argument.isEmpty())
                 for (int i = 0; i < sheet->tabs()->count(); ++i)
                     if (sheet->tabs()->tabText(i).compare(argument, Qt::CaseInsensitive) == 0
                         || sheet->tabs()->tabText(i).remove(QLatin1Char(' ')).compare(argument, Qt::CaseInsensitive) == 0)
                         sheet->tabs()->setCurrentIndex(i);
         }},
        {QStringLiteral("zeltodrive"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             model.appState().setShowingZeltoDriveSettings(true);
             // "zeltodrive=test": token mode with a user name and token typed, then the test.
             if (argument != QLatin1String("test"))
                 return;
             QTimer::singleShot(300, &view, [&view] {
                 auto *sheet = view.findChild<ZeltoDriveSettingsSheet *>();
                 if (!sheet)
                     return;
                 // Token mode is switched on first, since the user name and token belong to it,
                 // and the test comes last so that it runs with the values just set.
                 sheet->model().setUseOAuth(false);
                 sheet->model().setUsername(QStringLiteral("octo"));
                 sheet->model().setToken(QStringLiteral("ghp_example"));
                 sheet->model().test();
             });
         }},
        {QStringLiteral("help"),
         [](ContentView &view, MainWindowViewModel &model, const AppServices &, const QString &, const QString &argument) {
             // The flag comes first so that the help window exists when it is searched for;
             // without an argument it stays on the section it opens with.
             model.windowState().setShowingHelp(true);
             if (auto *help = view.findChild<HelpWindow *>(); help && !argument.isEmpty())
                 help->selectSection(argument);
         }},
        // The window at a given size ("1280x800"; a width alone keeps the height), placed at the
        // screen's corner so the whole window is in the picture.
        {QStringLiteral("window-size"),
         [](ContentView &view, MainWindowViewModel &, const AppServices &, const QString &, const QString &argument) {
             const QStringList parts = argument.split(QLatin1Char('x'));
             const int width = parts.value(0).toInt();
             const int height = parts.size() > 1 ? parts.value(1).toInt() : view.height();
             // A part that is not a number converts to 0, so "wide" and "1280x" both leave the
             // window as it is, while "1280" alone uses the current height.
             if (width <= 0 || height <= 0)
                 return;
             view.move(0, 0);
             view.resize(width, height);
         }},
    };
    return table;
}

// Runs one step on one window. The table is asked first, so its entry would win over a change step
// of the same name; a name found in neither does nothing. The repository's path is read anew for
// each step, so it follows a window whose repository has changed, and is empty when none is open.
void runStep(ContentView &view, const AppServices &services, const QString &step)
{
    MainWindowViewModel &model = view.model();
    if (const auto it = stepTable().constFind(nameOf(step)); it != stepTable().cend())
        (*it)(view, model, services, model.repositoryPath().value_or(QString()), argumentOf(step));
    else if (ScreenshotChangeSteps::has(nameOf(step)))
        ScreenshotChangeSteps::run(view, nameOf(step), model.repositoryPath().value_or(QString()), argumentOf(step));
}

// Runs the first step and leaves the rest to a timer that calls this function again, so three
// steps start at about 0, 400 and 800 ms. Returning to the event loop in between lets dialogs
// appear and their own timers fire. The chain ends when the list is empty or the window has gone.
// The services are held by reference and have to outlive it.
void runFrom(QPointer<ContentView> view, const AppServices &services, QStringList steps)
{
    if (!view || steps.isEmpty())
        return;
    runStep(*view, services, steps.takeFirst());
    QTimer::singleShot(kStepGapMs, view, [view, &services, steps] { runFrom(view, services, steps); });
}

} // namespace

namespace ScreenshotSteps {

// Lets the caller sort actions before running them. Only the name is checked, so a step with a
// missing or useless argument still counts as one.
bool isWindowStep(const QString &step)
{
    return stepTable().contains(nameOf(step)) || ScreenshotChangeSteps::has(nameOf(step));
}

void run(ContentView &view, const AppServices &services, const QStringList &steps)
{
    QPointer<ContentView> guarded(&view);
    // Once the whole load has finished: the branches come after the tree.
    if (view.model().repositoryPath() && !view.model().repositoryViewModel().isLoading()) {
        // The repository is already loaded, so there may be no further signal to wait for and the
        // steps start now.
        runFrom(guarded, services, steps);
        return;
    }
    // Waits for the next finished load, also when no repository is open yet. The connection is
    // used once, because steps such as switching branches can cause another load, which would
    // otherwise start the whole list again.
    QObject::connect(&view.model().repositoryViewModel().loader(), &RepositoryLoader::loadFinished, &view,
                     [guarded, &services, steps] { runFrom(guarded, services, steps); }, Qt::SingleShotConnection);
}

} // namespace ScreenshotSteps
