/*
 * Reads process facts from /proc through plain system calls. A group scan lists process ids first
 * and reads each stat line separately, so a process can vanish in between; read() then answers
 * false and the scan passes on. A start time combines the ticks of that line with the system's
 * boot time.
 */
#include "ProcStat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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
    // The last ")" ends the name: "42 (a) b) S 1 42" gives the name "a) b", and parsing resumes at
    // "S".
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
    // Skipped fields are not counted, so a full match gives 4. With 3 the line ended early, and
    // startTicks keeps the value it had.
    if (read < 3)
        return false;
    fields.parent = pid_t(parent);
    fields.group = pid_t(group);
    return true;
}

void *ProcStat::Detail::openProc()
{
    return ::opendir("/proc");
}

void ProcStat::Detail::closeProc(void *dir)
{
    ::closedir(static_cast<DIR *>(dir));
}

pid_t ProcStat::Detail::nextPid(void *dir)
{
    while (const dirent *entry = ::readdir(static_cast<DIR *>(dir))) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // "self" parses as 0 and "12x" stops before its end, so both are passed over; 0 stays free
        // to mark the end.
        if (pid > 0 && *end == '\0')
            return pid_t(pid);
    }
    return 0;
}

long long ProcStat::startedAtSeconds(pid_t pid)
{
    Fields fields;
    if (!read(pid, fields))
        return 0;
    // The boot time is a line of /proc/stat ("btime <seconds>"); the file is small, but read
    // through a bounded buffer all the same.
    const int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    static constexpr size_t kCap = 1 << 20;
    char *text = static_cast<char *>(std::malloc(kCap + 1));
    size_t length = 0;
    // Stops at end of file, on an error or at the cap; without a buffer it reads nothing, and the
    // descriptor is still closed below.
    for (ssize_t n = 0; text && length < kCap && (n = ::read(fd, text + length, kCap - length)) > 0;)
        length += size_t(n);
    ::close(fd);
    if (!text)
        return 0;
    text[length] = '\0';
    long long boot = 0;
    for (const char *line = text; line && *line;) {
        if (std::strncmp(line, "btime ", 6) == 0)
            boot = std::strtoll(line + 6, nullptr, 10);
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    std::free(text);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    // Whole seconds only: boot 1000 and 250 ticks at 100 a second give 1002.
    return boot > 0 && perSecond > 0 ? boot + (long long)(fields.startTicks) / perSecond : 0;
}
