#include "ProcStat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool ProcStat::read(pid_t pid, Fields &fields)
{
    char path[64];
    if (pid == 0)
        std::snprintf(path, sizeof path, "/proc/self/stat");
    else
        std::snprintf(path, sizeof path, "/proc/%ld/stat", long(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[1024];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    line[n] = '\0';
    const char *open = std::strchr(line, '(');
    const char *close = std::strrchr(line, ')');
    if (!open || !close || close < open)
        return false;
    const size_t length = std::min(size_t(close - open - 1), sizeof fields.name - 1);
    std::memcpy(fields.name, open + 1, length);
    fields.name[length] = '\0';
    int parent = 0;
    int group = 0;
    // state, ppid, pgrp, then 16 fields to starttime, the 22nd of the line.
    const int read = std::sscanf(close + 1,
                                 " %c %d %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                                 &fields.state, &parent, &group, &fields.startTicks);
    if (read < 3)
        return false;
    fields.parent = pid_t(parent);
    fields.group = pid_t(group);
    return true;
}
