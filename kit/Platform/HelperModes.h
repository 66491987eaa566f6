#pragma once

#include <optional>

/// The roles the application's own executable takes when it starts itself for a child: the
/// credential helper git asks during a clone (CredentialChannel), the guard that keeps the
/// terminal's process group from outliving the application (ProcessGroupGuard), the reaper
/// that ends its children's groups when it ends (GroupReaper). Using its own
/// file, as the kernel names it, keeps the helper's path literal: nothing on PATH or beside it
/// can stand in for it.
namespace HelperModes {

/// When argv[1] names one of the roles: runs it and returns its exit code. Otherwise nullopt,
/// having touched nothing. Call it first thing in main(), before any application object.
std::optional<int> run(int argc, char **argv);

} // namespace HelperModes
