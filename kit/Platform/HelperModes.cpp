#include "HelperModes.h"

#include "ProcessGroupGuard.h"

#include <Security/CredentialChannel.h>

#include <cstring>

std::optional<int> HelperModes::run(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    if (std::strcmp(argv[1], CredentialChannel::kHelperFlag) == 0)
        return credentialHelperMain(argc, argv);
    if (std::strcmp(argv[1], ProcessGroupGuard::kFlag) == 0)
        return ProcessGroupGuard::main(argc, argv);
    return std::nullopt;
}
