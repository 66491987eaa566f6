#pragma once

class DesktopNotifier;
class GitHubService;
class Logger;
class Preferences;
class QObject;

/// The application's GitHub account service: the desktop's keyring, the wall clock, the
/// endpoints from the environment, the personal-token choice from the preferences and its
/// problems in the log.
namespace GitHubServiceFactory {

GitHubService *create(Preferences &preferences, Logger &logger, DesktopNotifier &notifier, QObject *parent);

/// Tells the user, through `notifier`, when a device-flow sign-in has put its code on the
/// clipboard (every sign-in sheet copies it as it arrives) and when the sign-in succeeded. A
/// sign-in read back from the keyring at start-up is not announced.
void announceSignIns(GitHubService &gitHub, DesktopNotifier &notifier);

} // namespace GitHubServiceFactory
