#pragma once

#include "ViewModels/Settings/ClaudeSettingsModel.h"

#include <functional>
#include <memory>

struct AppServices;
class GitHubService;
class GitRunner;
class Prompter;
class MainWindowViewModel;
class QDialog;
class QWidget;

/// The replaceable areas of a main window, made in one place.
///
/// The window asks these factories for its file tree, change summary, detail pane, breadcrumb
/// bar, repository menu, activity indicator, board view and sheets. Areas whose views belong
/// to later work (the board view, most sheets) get a small stand-in bound to the same
/// MainWindowViewModel; replacing an area means changing its factory here and nothing in the
/// window. Every factory returns a widget parented to `parent` that keeps itself in step with
/// `model` through the model's specific signals. `services` are the application's, of which
/// each area is handed only what it uses.
namespace MainWindowSlots {

/// The sidebar's tree of the filtered file tree; selecting a row sets the window's selected file.
QWidget *createFileTreeArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The collapsible change summary panel above the tree ("All Files" view only).
QWidget *createChangeSummaryArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The detail pane: the selected file, its diff, and the terminal panel when shown.
QWidget *createDetailArea(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The path bar of the selected file, above the detail pane.
QWidget *createBreadcrumbBar(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The toolbar's repository menu (open, close, create repository, create branch, branches).
QWidget *createRepositoryMenu(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The network activity indicator of the status bar.
QWidget *createActivityIndicator(const AppServices &services, MainWindowViewModel &model, QWidget *parent);
/// The whole detail column in Zelto Mode.
QWidget *createZeltoModeView(const AppServices &services, MainWindowViewModel &model, QWidget *parent);

/// The "GitHub" tab of a window's settings sheet, built when first shown: its model on the
/// window's services, the application's prompter and GitHub account service (`gitHub` may give
/// none), the git runner the identity fields read and write the global settings with, and
/// "Sign in with GitHub" opening the application's sign-in sheet.
QWidget *createGitHubSettingsTab(const ClaudeSettingsModel::Dependencies &window, Prompter &prompter,
                                 std::function<GitHubService *()> gitHub, std::shared_ptr<const GitRunner> gitRunner,
                                 QWidget *parent);

/// The window's sheets other than the commit dialog and the GitHub dialogs.
enum class Sheet { settings, about, help, tipOfTheDay, zeltoDriveSettings, specLibrary };
/// A new dialog for `sheet`; the window opens it and lowers the sheet's flag when it finishes.
QDialog *createSheet(Sheet sheet, const AppServices &services, MainWindowViewModel &model, QWidget *parent);

} // namespace MainWindowSlots
