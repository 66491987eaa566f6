#pragma once

#include <ctime>

/// Milliseconds on the monotonic clock: for deadlines and waits that a change of the wall clock
/// must not stretch or cut. Plain C, so it serves the process-group guard and the credential
/// channel's socket waits alike.
inline long long monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
