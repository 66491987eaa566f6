#pragma once

#include "ProgramSettings.h"
#include "RepositoryPrograms.h"

#include <QList>
#include <QString>

/// Every way a repository's own configuration and files lead a push or fetch to a folder on this
/// machine, where git runs the hooks of the repository it finds there: a remote's address
/// (remote.*.url, pushurl), what a branch or the default push remote names when that is no
/// configured remote but a path (branch.*.remote, branch.*.pushRemote, remote.pushDefault, "."
/// included), the legacy remote files (`remotes/*`, `branches/*` of the git folder), and a URL
/// rewrite whose result is a path (url.*.insteadOf, pushInsteadOf). GitRunner names each in the
/// question before a user action; only a yes to a question that named one lets git use its local
/// transports, so a form missing here is still refused by git, not run.
namespace LocalRemotes {

/// The folders `entries` (one git folder's listing, see ProgramSettings::parse) and the legacy
/// remote files of `gitDirectory` name, each marked `localPath`, with its value and the file
/// that names it. Only the repository's own entries name one; the user's own settings name none
/// (they may still name the remotes that a branch's entry refers to). A legacy file is read only
/// when it is a regular file, within a size cap.
QList<RepositoryProgram> find(const QList<ProgramSettings::Entry> &entries, const QString &gitDirectory);

/// `programs` with `found` merged in: an entry the list already holds (ProgramSettings::named
/// names a remote's address that is a folder) is marked `localPath`, any other is added.
void merge(QList<RepositoryProgram> &programs, const QList<RepositoryProgram> &found);

} // namespace LocalRemotes
