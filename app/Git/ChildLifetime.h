#pragma once

class QProcess;

/// Ties a child's life to the application's: the kernel kills the child (SIGKILL) as soon as the
/// application ends, however it ends, `kill -9` included; a child whose parent was already gone
/// when it started exits at once. A normal quit still ends children the ordinary way first.
/// Every child the application starts (git, the terminal's shell, `zelto`, a clone) is started
/// through this. Call it after every other setting and before start(); a child-process
/// modifier set earlier (ExactArguments, a new session for the shell) still runs after it.
///
/// The kernel watches the thread that started the child: start children only from a thread
/// that outlives them (the UI thread, or a worker that waits for its child, as GitRunner does).
namespace ChildLifetime {
void endWithApplication(QProcess &process);
/// Makes the child lead a process group of its own, so that what it starts (a hook, a remote
/// helper) can be ended with it (GroupReaper::end, and GroupReaper::watch for the
/// application's end), and has the kernel send it SIGTERM instead of SIGKILL when the
/// application ends, so that git removes its lock files; the reaper kills what is left. Call
/// it before endWithApplication().
void ownGroup(QProcess &process);
}
