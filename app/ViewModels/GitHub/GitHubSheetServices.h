#pragma once

#include <memory>

class DesktopNotifier;
class GitRunner;
class GitHubService;
class NetworkActivityTracker;
class Preferences;
class Prompter;
class UnifiedKeychainManager;

/// What the GitHub dialogs' view models use of the application, handed down from the window
/// that opens them. Nothing is owned; everything outlives the dialogs. `gitHub` may be null
/// where no account service exists (then only public clones work and sign-in is hidden).
struct GitHubSheetServices {
    GitHubService *gitHub = nullptr;
    UnifiedKeychainManager &keychain;
    Preferences &preferences;
    /// Asks the dialogs' questions and shows their failures.
    Prompter &prompter;
    /// Where a created repository is announced; none: not announced.
    DesktopNotifier *notifier = nullptr;
    /// Where a running clone shows in the status line; none: not shown.
    NetworkActivityTracker *activity = nullptr;
    /// What a clone runs git through (never null where a dialog clones).
    std::shared_ptr<const GitRunner> gitRunner;
};
