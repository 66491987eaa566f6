#pragma once

#include "Git/RepositoryValues.h"
#include "Models/FileItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

/// The flat list of every change git reports, as the Changes view and the commit dialog show
/// it: one row per entry of `git status`, whatever the folder walk shows or hides (a deletion
/// has no file left to walk; hidden files are not walked). Pure, safe on any thread.
namespace FileChangeList {

/// One item per entry of `status` (relative path -> status, as Repository::getStatus() gives
/// it) under `basePath`, ordered by relative path (code point order after canonical
/// normalisation): a file without children, marked modified, carrying its status and the bits
/// that hide it from git's own status. An untracked folder is one entry, named without its
/// trailing "/". Unmodified entries are left out.
QList<FileItem> items(const StatusMap &status, const QString &basePath);

/// One entry of a status map as a change: its path inside the repository and whether git named
/// a whole new folder there ("dir/"). nullopt for what is no change (unmodified, an empty path).
struct ChangedPath {
    QString rel;
    bool newFolder = false;
};
std::optional<ChangedPath> changedPath(const QString &key, FileStatus status);

/// The change summary of `items` (as items() gives them): their paths grouped by kind, each
/// list in the items' order, taken at `now`.
FileChangeSummary summary(const QList<FileItem> &items, const QDateTime &now);

/// The kind of change as a row names it: "Modified", "New", "Untracked", "Deleted",
/// "Renamed", "Conflicted"; "" for none. With `hidden`, what hides it from git's status follows
/// ("Modified, hidden from git status by skip-worktree").
QString kindText(const std::optional<FileStatus> &status, HiddenFromStatus hidden = HiddenFromStatus::no);

} // namespace FileChangeList
