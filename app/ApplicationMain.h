#pragma once

#include <QStringList>
#include <functional>

class ZeltoWorksApp;

/// Called once the application object exists and before it handles the command line;
/// it may take the arguments meant for itself out of `arguments`.
using StartHook = std::function<void(ZeltoWorksApp &app, QStringList &arguments)>;

/// Sets the process up as ZeltoWorks (name, version, icon, resources), builds the
/// application object, lets `beforeStart` see it, starts it on the command line and runs
/// the event loop until the last window closes. Returns the process's exit code.
int runZeltoWorks(int argc, char **argv, const StartHook &beforeStart = {});
