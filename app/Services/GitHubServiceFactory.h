#pragma once

class GitHubService;
class Logger;
class Preferences;
class QObject;

/// The application's GitHub account service: the desktop's keyring, the wall clock, the
/// endpoints from the environment, the personal-token choice from the preferences and its
/// problems in the log.
namespace GitHubServiceFactory {

GitHubService *create(Preferences &preferences, Logger &logger, QObject *parent);

} // namespace GitHubServiceFactory
