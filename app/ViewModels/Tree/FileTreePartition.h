#pragma once

#include "Models/FileItem.h"

#include <QList>

/// How the sidebar tree splits its top-level items.
namespace FileTreePartition {

/// An item counts as untracked when its own status is untracked, or when it is a folder
/// whose direct children include an untracked one and no child with another status
/// (children without status don't count). Deeper levels are not examined.
bool isUntracked(const FileItem &item);

struct Split {
    QList<FileItem> main;        ///< shown at the top level, in order
    QList<FileItem> unversioned; ///< shown in the "Unversioned Files" group, in order
};

/// In the changes-only view untracked items move to the group; in the whole-tree view
/// every item stays in place (hiding untracked top-level items would hide new work and
/// the clean files beside it) and there is no group.
Split split(const QList<FileItem> &items, bool isModifiedFilesView);

} // namespace FileTreePartition
