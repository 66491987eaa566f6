#include "ZeltoMain.h"

#include <cstdio>
#include <cstring>

int zeltoMain(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(ZW_VERSION);
        return 0;
    }
    std::fputs("zelto: not implemented yet\n", stderr);
    return 1;
}
