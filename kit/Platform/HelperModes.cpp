#include "HelperModes.h"

#include "GroupReaper.h"
#include "ProcessGroupGuard.h"

#include <Security/CredentialChannel.h>

#include <cstring>

std::optional<int> HelperModes::run(int argc, char **argv)
{
    if (argc >= 2) {
        if (std::strcmp(argv[1], CredentialChannel::kHelperFlag) == 0)
            return credentialHelperMain(argc, argv);
        if (std::strcmp(argv[1], ProcessGroupGuard::kFlag) == 0)
            return ProcessGroupGuard::main(argc, argv);
        if (std::strcmp(argv[1], GroupReaper::kFlag) == 0)
            return GroupReaper::main(argc, argv);
    }
    // This program knows the roles: it may start itself as the reaper of its children.
    GroupReaper::enable();
    return std::nullopt;
}
