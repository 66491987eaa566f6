/*
 * Sorts top-level items into the main list and the unversioned group; split() asks isUntracked()
 * about an item only in the changes-only view.
 */
#include "FileTreePartition.h"

namespace FileTreePartition {

bool isUntracked(const FileItem &item)
{
    if (item.fileStatus == FileStatus::untracked)
        return true;
    if (!item.isDirectory || !item.children || item.children->isEmpty())
        return false;
    bool anyUntracked = false;
    for (const FileItem &child : *item.children) {
        if (!child.fileStatus)
            continue;
        // One child with another status keeps the whole folder in the main list, however many
        // untracked ones came before it.
        if (*child.fileStatus != FileStatus::untracked)
            return false;
        anyUntracked = true;
    }
    return anyUntracked;
}

Split split(const QList<FileItem> &items, bool isModifiedFilesView)
{
    Split out;
    if (!isModifiedFilesView) {
        out.main = items;
        return out;
    }
    for (const FileItem &item : items)
        (isUntracked(item) ? out.unversioned : out.main).append(item);
    return out;
}

} // namespace FileTreePartition
