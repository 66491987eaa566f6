#pragma once

#include <QString>
#include <functional>

class DesktopNotifier;
class GitHubService;
class NetworkActivityTracker;
class Preferences;
class Prompter;
class QDialog;
class QWidget;
class UnifiedKeychainManager;

/// Builds the GitHub dialogs of a main window. `gitHub` may be null where no account service
/// exists (then only public clones work and the sign-in controls are hidden).
namespace GitHubSheets {

struct Services {
    GitHubService *gitHub = nullptr;
    UnifiedKeychainManager &keychain;
    Preferences &preferences;
    /// Asks the dialogs' questions and shows their failures.
    Prompter &prompter;
    /// Where a created repository is announced; none: not announced.
    DesktopNotifier *notifier = nullptr;
    /// Where a running clone shows in the status line; none: not shown.
    NetworkActivityTracker *activity = nullptr;
};

/// `open` receives the folder of a finished clone.
QDialog *cloneDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open);
/// Needs the account service; without one it is a sheet that says so.
QDialog *createRepositoryDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open);
QDialog *signInSheet(GitHubService &gitHub, const Services &services, QWidget *parent);

} // namespace GitHubSheets
