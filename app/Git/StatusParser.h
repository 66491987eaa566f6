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
/// A whole status in two halves that run side by side: the status of what the index tracks, and
/// git's walk for untracked files (`git ls-files --others`), which lists what the status's own
/// walk would list, a folder holding nothing tracked as its one entry.
const QStringList &trackedArguments();
const QStringList &untrackedArguments();
/// The walk's NUL-separated paths as the status's own records of them ("?? <path>").
QByteArray untrackedRecords(const QByteArray &othersZ);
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
