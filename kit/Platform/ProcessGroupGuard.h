#pragma once

#include <QString>
#include <QStringList>

/// Keeps a process group from outliving the program that started it.
///
/// The kernel's parent-death signal reaches one process, and its own children do not inherit
/// it: a shell killed that way leaves every command it started running on, orphaned. The guard
/// sits between the program and such a child. It leads a new session and process group, starts
/// the child inside that group, and asks for a signal of its own when the program ends, however
/// it ends (`kill -9` included). Then, or when the child ends, it hangs up the group (SIGHUP and
/// SIGCONT), gives it a moment, and kills whatever of it is left (SIGKILL) before it exits.
///
/// Towards the program it behaves as the child would: its process id is the group's, so a
/// signal to the group (an interrupt, a kill) reaches the child and its commands as before; a
/// SIGTERM to it is passed to the child; it exits with the child's status.
namespace ProcessGroupGuard {

/// The argument that makes a program act as the guard (handled in main() before anything else):
/// `<program> <flag> <parent pid> <child program> <child arguments>...`.
inline constexpr const char *kFlag = "--zw-process-group-guard";

/// The argument list that starts `program` with `arguments` under the guard, when `guard` (this
/// program's own file) is started with it by the process `parentPid`.
QStringList arguments(qint64 parentPid, const QString &program, const QStringList &arguments);

/// The guard itself. Returns the child's exit status (128 + signal when a signal ended it), or
/// 127 when it could not start the child or the program was already gone.
int main(int argc, char **argv);

} // namespace ProcessGroupGuard
