#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class Logger;
class Preferences;
class Prompter;
class QObject;

/// Start-up steps of the desktop application that need no window.
namespace AppLaunch {

/// The application's version text; "1.1.0" when none is set.
QString appVersion();

/// The build this program was made from, as the build stamped it (cmake/ZwBuildNumber.cmake):
/// the source tree's `git describe`, a packager's number, or 0.
QString buildNumber();

/// Logs the start-up line, stores the first-launch defaults and logs that it did.
/// A key that holds any value (false, or a value of another type) is left alone.
void runStartupSequence(Preferences &prefs, Logger &logger);

/// True for the URLs the GitHub sign-in hands back to us: scheme exactly
/// "zeltoworks" and host exactly "oauth" (letter case counts; path, query and
/// fragment are not looked at). Judged on the text as given, since QUrl would
/// lower-case scheme and host.
bool isOAuthCallbackURL(const QString &url);

/// Where "Launch at startup" puts the desktop's autostart entry (the XDG autostart rule):
/// `configHome`/autostart/zeltoworks.desktop.
QString autostartEntryPath(const QString &configHome);
/// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config.
QString configHome();
/// The autostart entry that starts `executable`, quoted as desktop entries quote an Exec
/// argument, so any path (spaces, quotes, "$", "%") starts exactly that program.
QByteArray autostartEntry(const QString &executable);
/// Writes the entry (atomically, never through a link) when `on`, removes it otherwise; a
/// missing entry is nothing to remove. Returns the reason when that failed.
std::optional<QString> applyLaunchAtStartup(bool on, const QString &entryPath, const QString &executable);
/// Keeps the autostart entry in step with the preference "launchAtStartup" from now on (the
/// switch, an import, a reset), for as long as `context` lives. The file work runs off the UI
/// thread; a failure is logged and shown through `prompter`.
void followLaunchAtStartup(QObject *context, Preferences &prefs, Logger &logger, Prompter &prompter,
                           const QString &entryPath, const QString &executable);

} // namespace AppLaunch
