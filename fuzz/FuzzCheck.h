#pragma once

#include <cstdio>
#include <cstdlib>

// Fails the run with a message when an invariant breaks; unlike assert it stays on in
// release builds, and the abort makes libFuzzer save the input.
#define ZW_FUZZ_CHECK(condition, message)                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, message); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
