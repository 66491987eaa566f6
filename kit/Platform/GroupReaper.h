#pragma once

#include <functional>

#include <sys/types.h>

/// Ends the process groups of this program's children when the program ends, however it ends.
///
/// The kernel's parent-death signal reaches one process: a hook or remote helper that git
/// started would run on after a `kill -9` of the program. Each child that leads a group of its
/// own (ChildLifetime::ownGroup) is told to one small reaper, this program's own file started
/// once in that role, over a socket the program alone holds. When the program ends, the kernel
/// closes the socket, and the reaper ends every group still told: SIGTERM first, so git removes
/// its lock files, then SIGKILL to what is left after a short grace.
namespace GroupReaper {

/// The argument that makes the program act as the reaper (HelperModes).
inline constexpr const char *kFlag = "--zw-group-reaper";

/// What a group has between SIGTERM and SIGKILL.
inline constexpr int kGraceMs = 2000;

/// Says that this program takes the reaper's role when started with kFlag (HelperModes::run
/// calls it); until then no reaper is started, since the program would start as itself.
void enable();
/// Has the reaper end `group` when this program ends (the reaper is started on first use).
/// Returns false when no reaper could be started; the group then ends only by the caller.
bool watch(pid_t group);
/// The group ended as it should: the reaper leaves it alone.
void forget(pid_t group);

/// A group watched from construction to destruction.
class Watch {
public:
    explicit Watch(pid_t group) : m_group(group) { watch(group); }
    ~Watch() { forget(m_group); }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

private:
    pid_t m_group;
};

/// Ends `group` now: SIGTERM to every member, up to `graceMs` for `leaderEnded(ms)` (which
/// waits at most that long and says whether the leader ended), then SIGKILL to whatever of
/// the group is left, the leader's own children included.
void end(pid_t group, const std::function<bool(int ms)> &leaderEnded, int graceMs = kGraceMs);

/// The reaper itself: reads "+<group>" and "-<group>" lines from standard input until it
/// closes, then ends every group still told. Returns its exit code.
int main(int argc, char **argv);

} // namespace GroupReaper
