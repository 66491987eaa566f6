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

/// Calls `each(pid, fields)` for every process the kernel lists in process group `group` (the
/// one scan of /proc for a group), with no allocation, so a guard process may use it too.
/// `each` returns false to stop early.
template <typename Each>
void forEachInGroup(pid_t group, Each &&each);

/// When process `pid` (0: this one) started, in seconds since the epoch: the boot time
/// /proc/stat gives and the start's ticks after it; 0 when either cannot be read. Allocates.
long long startedAtSeconds(pid_t pid = 0);

namespace Detail {
/// The next process id /proc lists on `dir` (an opened DIR*), 0 at the end.
pid_t nextPid(void *dir);
void *openProc();
void closeProc(void *dir);
} // namespace Detail

template <typename Each>
void forEachInGroup(pid_t group, Each &&each)
{
    void *dir = Detail::openProc();
    if (!dir)
        return;
    while (const pid_t pid = Detail::nextPid(dir)) {
        Fields fields;
        if (!read(pid, fields) || fields.group != group)
            continue;
        if (!each(pid, fields))
            break;
    }
    Detail::closeProc(dir);
}

} // namespace ProcStat
