#pragma once

#include <QStringList>

struct AppServices;
class ContentView;

/// Steps that put a main window into a state worth a picture, for scripts/screenshot.
/// They run once the window's repository has loaded, in order, a moment apart so each
/// view has drawn before the next step looks for it:
///   changes              the sidebar's Changes view
///   all-files            the sidebar's All Files view
///   commit-dialog        the commit sheet with a message
///   select=REL           selects the file REL (relative to the repository)
///   type=TEXT            adds TEXT at the end of the editor's text once it is loaded, as typing
///                        would, and says "typed into PATH" on standard output
///   diff                 the detail pane shows the selected file's diff
///   unified              the diff in its unified form
///   enhanced             the enhanced side-by-side diff
///   breadcrumb           the path bar above the detail pane
///   terminal             the terminal panel under the detail pane
///   console              a console window on the repository, after help, execute and test
///   context-menu=REL     the file tree's context menu of REL, open
///   repository-menu      the toolbar's repository menu, open
///   switch-branch=NAME   switches to the branch NAME (the window shows why when git refuses)
///   track-branch=REMOTE  makes a local branch follow the remote branch REMOTE ("origin/topic")
///                        and switches to it, as the branch menu does
///   tip-of-the-day       the tip sheet, on the tip after the last one shown
///   about                the about window
///   clone-running[=NAME] the clone dialog cloning NAME from a loopback server that never answers
///   notify[=TITLE|TEXT]  a user notification (to the desktop's service, else the status line)
///   settings[=TAB]       the settings sheet, on TAB (e.g. appearance, claudeai) when given
///   help[=SECTION]       the help window, on SECTION (e.g. keyboard-shortcuts) when given
///   spec-dialog=CATEGORY the create-spec sheet, filled in, with the templates of CATEGORY shown
///   customize-templates  the template customisation sheet over it, with a category ticked
///   create-spec          presses Create in the create-spec sheet
///   edit-mode            the Markdown editor shows its text instead of the preview
///   execute-spec         presses the Markdown editor's "Execute Spec" (the terminal run)
///   execute-with-anthropic  presses its "Execute with Anthropic" (the execution sheet)
///   execution-running=REL  the execution sheet for the spec REL, started against a scripted
///                        server that writes a file and then keeps the next round waiting
///   execution-done=REL   the same, with a run that ends with the task declared complete
///   execution-limit=REL  the same, with replies that never say the task is done, until the
///                        run stops at its limit of rounds
///   execution-refused=REL  a run whose one reply names only paths that are refused
/// and the steps of ScreenshotChangeSteps.
///   window-size=WxH      the window at that size (a width alone keeps the height), at the
///                        screen's top left corner
namespace ScreenshotSteps {

/// Whether `step` is one of the window steps above.
bool isWindowStep(const QString &step);

/// Runs `steps` on `view` once its repository is open; `services` are the application's.
void run(ContentView &view, const AppServices &services, const QStringList &steps);

} // namespace ScreenshotSteps
