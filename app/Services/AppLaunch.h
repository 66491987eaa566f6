#pragma once

#include <QString>

class Logger;
class Preferences;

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

} // namespace AppLaunch
