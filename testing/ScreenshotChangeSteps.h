#pragma once

#include <QString>

class ContentView;

/// Window steps about the working tree's changes, for scripts/screenshot (ScreenshotSteps
/// runs them like its own):
///   outside-edit=REL   appends a line to REL as another program would (the watcher sees it)
///   fetch-behind       gives the repository an upstream that has one commit more, then runs
///                      "Update from remote", so the status area shows the branch behind
///   track-remote-refused=NAME  gives the repository a remote whose branch NAME has its own
///                      version of the file the uncommitted work deleted, then asks to track
///                      it: the window says why it refuses
namespace ScreenshotChangeSteps {

/// Whether `name` is one of the steps above.
bool has(const QString &name);

/// Runs the step `name` with `argument` on `view`, whose repository lies at `root`.
void run(ContentView &view, const QString &name, const QString &root, const QString &argument);

} // namespace ScreenshotChangeSteps
