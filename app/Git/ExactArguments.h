#pragma once

class QProcess;

/// Lets a child see arguments that hold file names which are not UTF-8 (see FileName) byte for
/// byte. QProcess encodes every argument as UTF-8, which would turn such a name into another
/// one; when an argument carries such bytes, `process` instead executes its program itself,
/// after QProcess has set up the pipes and the working directory, with the exact bytes and the
/// process's environment. Call it after the program, arguments and environment are set and
/// before start(); it does nothing when every argument is plain UTF-8.
///
/// In that case a program that cannot be executed shows as exit code 127 rather than as a
/// failure to start.
namespace ExactArguments {
void apply(QProcess &process);
}
