#include "ProcessGroupGuard.h"

#include "MonotonicClock.h"
#include "ProcStat.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long the group has, once hung up, before what is left of it is killed.
constexpr long kGraceMs = 1000;
// Rounds of killing what is left: each one ends every member found, so two are the rule; the
// bound only stops a guard that cannot read /proc from looping.
constexpr int kKillRounds = 200;

// Sends `signal` to every live member of `group` but this process; how many there were.
int signalOthers(pid_t group, int signal)
{
    const pid_t self = ::getpid();
    int found = 0;
    ProcStat::forEachInGroup(group, [self, signal, &found](pid_t pid, const ProcStat::Fields &fields) {
        // A zombie has ended already; only its parent's wait removes it.
        if (pid == self || fields.state == 'Z' || fields.state == 'X')
            return true;
        ::kill(pid, signal);
        ++found;
        return true;
    });
    return found;
}

bool reap(pid_t child, int &status)
{
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended < 0 && errno == EINTR)
            continue;
        return ended == child;
    }
}

// Hangs up the whole group, waits a moment for the child, then kills every member left.
void endGroup(pid_t child, bool &reaped, int &status)
{
    const pid_t group = ::getpgrp();
    // The guard has these blocked: they reach everyone else.
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);
    const long long deadline = monotonicMs() + kGraceMs;
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    while (!reaped) {
        reaped = reap(child, status);
        const long long left = deadline - monotonicMs();
        if (reaped || left <= 0)
            break;
        const timespec wait{time_t(left / 1000), long(left % 1000) * 1000000};
        ::sigtimedwait(&childSignal, nullptr, &wait);
    }
    for (int round = 0; round < kKillRounds && signalOthers(group, SIGKILL) > 0; ++round) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    if (!reaped) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 127;
}

} // namespace

QStringList ProcessGroupGuard::arguments(qint64 parentPid, const QString &program, const QStringList &arguments)
{
    return QStringList{QString::fromLatin1(kFlag), QString::number(parentPid), program} + arguments;
}

int ProcessGroupGuard::main(int argc, char **argv)
{
    if (argc < 4)
        return 127;
    const long long parent = std::atoll(argv[2]);
    sigset_t signals;
    sigset_t before;
    sigemptyset(&signals);
    for (const int signal : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        sigaddset(&signals, signal);
    // Blocked before anything can send them: they are taken one by one below, never lost.
    ::sigprocmask(SIG_BLOCK, &signals, &before);
    ::signal(SIGCHLD, SIG_DFL);
    if (::getsid(0) != ::getpid())
        ::setsid();
    // The signal the program's end sends, replacing the SIGKILL the program asked for the guard:
    // the guard must live to end the group.
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    // Gone before the line above: no signal will come.
    if (::getppid() != pid_t(parent))
        return 127;

    const pid_t child = ::fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execvp(argv[3], argv + 3);
        ::_exit(127);
    }
    // The child holds the program's pipes now; the guard's copies would keep them open after
    // the child's end.
    if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, fd);
        ::close(null);
    }

    int status = 0;
    bool reaped = false;
    for (;;) {
        siginfo_t info {};
        const int signal = ::sigwaitinfo(&signals, &info);
        if (signal == SIGCHLD && reap(child, status)) {
            reaped = true;
            break;
        }
        if (signal == SIGTERM)
            ::kill(child, SIGTERM);
        if (signal == SIGHUP)
            break;
        // SIGINT and SIGQUIT went to the whole group: the child has them already.
    }
    endGroup(child, reaped, status);
    return exitCodeOf(status);
}
