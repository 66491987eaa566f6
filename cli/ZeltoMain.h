#pragma once

/// Runs the `zelto` tool with the process's arguments; returns its exit status.
int zeltoMain(int argc, char **argv);
