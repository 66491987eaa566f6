#include "HelperModes.h"

#include <Security/CredentialChannel.h>

#include <cstring>

std::optional<int> HelperModes::run(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    if (std::strcmp(argv[1], CredentialChannel::kHelperFlag) == 0)
        return credentialHelperMain(argc, argv);
    return std::nullopt;
}
