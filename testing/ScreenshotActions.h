#pragma once

#include <QStringList>

class ZeltoWorksApp;

/// Scripted actions that put the application into a state worth a picture, for
/// scripts/screenshot. They come from "--screenshot-action=A,B,…" on the command line
/// (or the environment variable ZW_SCREENSHOT_ACTION) and run, in order, a moment after
/// the first window opens:
///   log-viewer        opens the log viewer
///   chat              opens the chat window
///   chat-reply        the chat window on a stub tool: one reply done, the next one streaming
///   theme-light       the light colour scheme, without touching the preference
///   theme-dark        the dark colour scheme, likewise
///   zelto-mode        switches the mode without storing it
///   activity          fake network activity: two running operations and a fresh completion
///   activity-details  the same, with the activity details shown
/// and every window step of ScreenshotSteps, which runs on each main window once its
/// repository has loaded.
namespace ScreenshotActions {

/// Takes the screenshot option out of `arguments` and schedules its actions on `app`;
/// the application then sees only its own arguments.
void install(ZeltoWorksApp &app, QStringList &arguments);

/// Runs `actions` (comma-separated) on `app` now; unknown names are logged and skipped.
void run(ZeltoWorksApp &app, const QString &actions);

} // namespace ScreenshotActions
