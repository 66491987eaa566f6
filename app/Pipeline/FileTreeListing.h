#pragma once

// The walk's own bookkeeping, shared by the tree's assembly and by the search for untracked files
// (FileTreeBuilder::untrackedIn), which reads the same listing instead of walking again.

#include "FileTreeBuilder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace FileTreeListing {

// One listed folder. The walk runs level by level: every folder of one depth is listed
// (and sorted) in parallel, then the items are assembled bottom-up, again one level at a
// time, so no thread ever waits on another inside a level. The items a folder's listing makes
// are the tree's own: the assembly only gives each folder its children and the changes their
// marks.
struct Node {
    /// An entry of the folder the tree does not show as git would see it: a hidden name the walk
    /// left out (it is not walked), or a listed one that is no file to git (a FIFO, a socket).
    struct Unlisted {
        QByteArray name;
        bool isDir = false;
        bool special = false; ///< neither file, link nor folder
    };

    ItemFolderRef folder; // its absolute path, which the items listed in it share
    QString relPath;      // relative to the walk's root, "" for the root
    QList<FileItem> items;     // listed and sorted, folders first
    std::vector<Node *> below; // the node of each folder of `items`, in their order
    std::vector<Unlisted> hidden;  // never ".", ".." or ".git"
    QStringList special;           // names of `items` that are neither file, link nor folder
    bool unreadable = false;
    bool hasGitEntry = false;      // it holds a ".git", which the tree never lists
    bool hasUntrackedBelow = false;

    const QString &path() const { return folder->path; }
};

/// The type of `entry`, listed from the folder open as `folder` (DT_DIR, DT_REG, DT_LNK, or DT_FIFO
/// for anything else a file system reports no type for); nullopt when it was removed since.
inline std::optional<unsigned char> typeOf(int folder, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat st;
    if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
}

} // namespace FileTreeListing

struct FileTreeBuilder::Listing {
    std::deque<FileTreeListing::Node> nodes; // stable addresses while children are added
    std::vector<std::vector<FileTreeListing::Node *>> levels;
    QStringList unreadableFolders;
    QString error;
    bool used = false;
};
