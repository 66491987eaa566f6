#include "ChildLifetime.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// The child side runs in QProcess's vfork child, which shares the parent's memory until execve:
// like ExactArguments.cpp this file is built without sanitizer instrumentation, and the child
// side only makes system calls and calls the modifier set before it.
void ChildLifetime::endWithApplication(QProcess &process)
{
    const pid_t parent = ::getpid();
    const std::function<void()> earlier = process.childProcessModifier();
    process.setChildProcessModifier([parent, earlier] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between the fork and the line above: no signal would come.
        if (::getppid() != parent)
            ::_exit(127);
        if (earlier)
            earlier();
    });
}

void ChildLifetime::ownGroup(QProcess &process)
{
    const std::function<void()> earlier = process.childProcessModifier();
    // Runs after endWithApplication()'s own line in the child, so its signal is the one kept.
    process.setChildProcessModifier([earlier] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (earlier)
            earlier();
    });
}
