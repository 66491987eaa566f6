#pragma once

#include "Git/RepositoryValues.h"

#include <QByteArray>
#include <QStringList>

/// Reading `git status --porcelain=v1 -z`: pure functions, shared by every part of a
/// Repository that asks git what changed.
namespace StatusParser {

/// The arguments of the status every part reads: `git status --porcelain=v1 -z` with the options
/// that decide what is listed given explicitly.
const QStringList &arguments();
/// arguments() without git's walk for untracked files: what the index tracks, for a caller that
/// finds the untracked files itself.
const QStringList &trackedArguments();
/// Untracked paths (a folder with its trailing "/") as the records of arguments()'s output.
QByteArray untrackedRecords(const QStringList &untracked);
/// Relative path -> status; renames keyed by the new path with their old path in
/// `renamedFrom`, an untracked folder by its path with a trailing "/". Paths that are not
/// UTF-8 are kept byte for byte (see FileName).
StatusMap parse(const QByteArray &porcelainZ);
/// Every path the output names, a rename's old path included, without an untracked folder's
/// trailing "/".
QStringList changedPaths(const QByteArray &porcelainZ);
/// The status of one two-character code.
FileStatus statusForCode(const QString &code);

} // namespace StatusParser
