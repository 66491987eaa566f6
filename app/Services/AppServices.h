#pragma once

#include <functional>
#include <memory>

class AnthropicClient;
class CommitJournal;
class APIKeyState;
class Clock;
class DesktopNotifier;
class GitRunner;
class GitHubService;
class Logger;
class NetworkActivityTracker;
class NotificationCenter;
class OwnWrites;
class Preferences;
class Prompter;
class SpecTemplateManager;
class TokenUsageTracker;
class UnifiedKeychainManager;

/// The application's services, built once when the program starts and handed down through
/// constructors: the application object passes them to each window, a window to its view models
/// and panes, and those hand single services to the smaller classes they make (a class that
/// needs only the log takes a Logger&, not this).
///
/// References (and two factories and the git runner, which every repository shares) only: whoever built the
/// services keeps them alive for as long as anything that was given this value. The program builds them in runZeltoWorks(); tests build theirs with
/// TestServices (tests/support).
struct AppServices {
    Logger &logger;
    Preferences &preferences;
    /// Alerts, text prompts and file panels (widgets in the program, scripted in tests).
    Prompter &prompter;
    /// Cross-window broadcasts ("repositorySelected", "saveFile", …).
    NotificationCenter &notifications;
    /// Long-running work shown in the status bar's activity indicator.
    NetworkActivityTracker &activity;
    TokenUsageTracker &tokenUsage;
    /// The application's keyring items: the AI providers' keys (APIKeyAccounts.h), the chat
    /// window's key, the GitHub and ZeltoDrive tokens.
    UnifiedKeychainManager &keychain;
    /// Whether each of those keys is stored: the one answer every part that shows or needs a
    /// key asks (it holds no key; a key's value is read from `keychain` where it is sent).
    APIKeyState &keyState;
    /// The Messages API client, made on first call (it reads the key store, which may have to be
    /// unlocked, so nothing wakes it before an AI feature is used).
    std::function<AnthropicClient &()> anthropic;
    /// The one GitHub account service, made on first call (it reads the stored sign-in from the
    /// key store); null where there is none, as in a test that builds a window alone.
    std::function<GitHubService *()> gitHub;
    SpecTemplateManager &specTemplates;
    Clock &clock;
    /// User notifications on the desktop (the status line when the desktop has no service).
    DesktopNotifier &desktopNotifier;
    /// The notes a commit, revert or switch under way leaves in the recovery folder.
    CommitJournal &journal;
    /// The files the program is about to write itself: each writer notes its saves there, and
    /// each window's folder watcher leaves them out.
    OwnWrites &ownWrites;
    /// Every git the application runs goes through it (each Repository shares it); the quit
    /// stops its runs.
    std::shared_ptr<GitRunner> gitRunner;
};
