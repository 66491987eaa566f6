#include "support/QtTestMain.h"

#include <Platform/HelperModes.h>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = HelperModes::run(argc, argv))
        return *exitCode;
    const auto &entries = WidgetTests::registry();
    const auto found = argc > 1 ? entries.find(argv[1]) : entries.end();
    if (found == entries.end()) {
        std::fprintf(stderr, "usage: %s <test file name> [Qt Test options]\ntest files:\n", argv[0]);
        for (const auto &entry : entries)
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // The file's name takes the program's place, so Qt Test's own options and messages read as before.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}
