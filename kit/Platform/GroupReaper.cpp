#include "GroupReaper.h"
#include "MonotonicClock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace {

std::mutex reaperMutex;
int reaperSocket = -1;
bool reaperTried = false;
bool reaperEnabled = false;

// Starts the reaper with the other end of a socket as its standard input. Under reaperMutex.
bool startReaper()
{
    if (reaperTried || !reaperEnabled)
        return reaperSocket >= 0;
    reaperTried = true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy: the reaper keeps its end, and only that.
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    // Nothing of the program's output stays open in it: whoever reads that waits for no reaper.
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The program's own file as the kernel names it: nothing on PATH can stand in for it.
    std::string self = "/proc/self/exe";
    std::string flag = GroupReaper::kFlag;
    char *argv[] = {self.data(), flag.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return false;
    }
    reaperSocket = ends[0];
    return true;
}

bool tell(char sign, pid_t group)
{
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%c%ld\n", sign, long(group));
    std::lock_guard lock(reaperMutex);
    if (sign == '+' && !startReaper())
        return false;
    if (reaperSocket < 0)
        return false;
    // One short line is written whole or not at all; a reaper gone is no reason to die of SIGPIPE.
    return ::send(reaperSocket, line, size_t(n), MSG_NOSIGNAL) == n;
}

bool groupAlive(pid_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

} // namespace

void GroupReaper::enable()
{
    std::lock_guard lock(reaperMutex);
    reaperEnabled = true;
}

bool GroupReaper::watch(pid_t group) { return group > 0 && tell('+', group); }

void GroupReaper::forget(pid_t group)
{
    if (group > 0)
        tell('-', group);
}

void GroupReaper::end(pid_t group, const std::function<bool(int ms)> &leaderEnded, int graceMs)
{
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    // A stopped member would hold the signal until it went on.
    ::kill(-group, SIGCONT);
    leaderEnded(graceMs);
    // The leader's children stay in its group after it ended; the group id cannot be reused
    // while any of them is left.
    ::kill(-group, SIGKILL);
}

int GroupReaper::main(int, char **)
{
    // Its own session: a terminal's interrupt meant for the program does not end the reaper
    // before it has done its work.
    ::setsid();
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        ::signal(signal, SIG_IGN);
    // Counted: a group id told again after its first leader ended, before that one was
    // forgotten, stays watched.
    std::multiset<long> groups;
    char buffer[4096];
    std::string pending;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, size_t(n));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.size() < 2)
                continue;
            const long group = std::strtol(line.c_str() + 1, nullptr, 10);
            if (group <= 0)
                continue;
            if (line[0] == '+')
                groups.insert(group);
            else if (const auto found = groups.find(group); found != groups.end())
                groups.erase(found);
        }
    }
    // The program is gone.
    for (const long group : groups) {
        ::kill(pid_t(-group), SIGTERM);
        ::kill(pid_t(-group), SIGCONT);
    }
    const long long deadline = monotonicMs() + kGraceMs;
    for (;;) {
        bool left = false;
        for (const long group : groups)
            left = left || groupAlive(pid_t(group));
        if (!left || monotonicMs() >= deadline)
            break;
        const timespec pause{0, 10 * 1000000};
        ::nanosleep(&pause, nullptr);
    }
    for (const long group : groups)
        ::kill(pid_t(-group), SIGKILL);
    return 0;
}
