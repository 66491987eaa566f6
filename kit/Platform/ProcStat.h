#pragma once

#include <sys/types.h>

/// What the kernel lists of a process in /proc/<pid>/stat, read the one way: the fields after
/// the last ")" (the name may hold spaces and parentheses), into a fixed buffer with no
/// allocation, so a child between fork and exec or a guard process may read it too.
namespace ProcStat {

struct Fields {
    char name[64] = {};          ///< the command name, as the kernel shortens it
    char state = 0;              ///< 'R', 'S', 'Z' …
    pid_t parent = 0;
    pid_t group = 0;             ///< the process group
    unsigned long long startTicks = 0; ///< when it started, in clock ticks after boot
};

/// Reads the stat of `pid` (0: this process); false when it is gone or unreadable.
bool read(pid_t pid, Fields &fields);

} // namespace ProcStat
