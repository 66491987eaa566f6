#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

/// The state of one path as Git reports it. A path Git does not list has no status
/// (an empty optional), which is distinct from `unmodified`. `conflicted`: a merge stopped
/// with this path unresolved.
enum class FileStatus : quint8 { unmodified, modified, added, deleted, renamed, untracked, conflicted };

/// The index bits with which git's own status passes over a file (`git update-index
/// --skip-worktree`, `--assume-unchanged`). Anyone who can run git in the repository, an agent
/// included, can set them, so a file that carries one is still compared with the index here and
/// shown with the bit named: a review must not be blinded by them.
enum class HiddenFromStatus : quint8 { no, skipWorktree, assumeUnchanged, both };

/// The bits of `git ls-files -v`'s tag: "S" skip-worktree, a lower-case letter assume-unchanged.
inline HiddenFromStatus hiddenFromStatusOfTag(char tag)
{
    const bool lower = tag >= 'a' && tag <= 'z';
    const bool skip = tag == 'S' || tag == 's';
    return skip && lower ? HiddenFromStatus::both
           : skip        ? HiddenFromStatus::skipWorktree
           : lower       ? HiddenFromStatus::assumeUnchanged
                         : HiddenFromStatus::no;
}

/// " (skip-worktree)" (or assume-unchanged, or both) after a name shown on screen, where the
/// row's words (hiddenFromStatusText) are too long; "" for a file git's status does show.
inline QString hiddenFromStatusMark(HiddenFromStatus hidden)
{
    switch (hidden) {
    case HiddenFromStatus::skipWorktree: return QStringLiteral(" (skip-worktree)");
    case HiddenFromStatus::assumeUnchanged: return QStringLiteral(" (assume-unchanged)");
    case HiddenFromStatus::both: return QStringLiteral(" (skip-worktree, assume-unchanged)");
    case HiddenFromStatus::no: break;
    }
    return {};
}

/// ", hidden from git status by skip-worktree" (or assume-unchanged, or both), said after the
/// kind of change wherever a file is named with it; "" for a file git's status does show.
inline QString hiddenFromStatusText(HiddenFromStatus hidden)
{
    switch (hidden) {
    case HiddenFromStatus::skipWorktree: return QStringLiteral(", hidden from git status by skip-worktree");
    case HiddenFromStatus::assumeUnchanged: return QStringLiteral(", hidden from git status by assume-unchanged");
    case HiddenFromStatus::both:
        return QStringLiteral(", hidden from git status by skip-worktree and assume-unchanged");
    case HiddenFromStatus::no: break;
    }
    return {};
}

/// One file or folder of the tree. Identity and equality are by `url` alone. A tree holds one
/// per file of the working tree, so every byte here counts a million times.
struct FileItem {
    QString url;              ///< absolute local path of the entry (no trailing "/"); a name that is not
                              ///< UTF-8 keeps its bytes (FileName), so actions reach the real file
    bool isDirectory = false;
    bool isModified = false;
    std::optional<FileStatus> fileStatus; ///< two bytes: the flags and the status share one word
    HiddenFromStatus hiddenFromStatus = HiddenFromStatus::no; ///< a changed file git's status passes over
    std::optional<QList<FileItem>> children; ///< absent for a file; a list (maybe empty) for a folder

    /// The last path component, read from `url`: a second string per item would cost a
    /// tree of a million files some 70 MB.
    QString name() const { return url.sliced(url.lastIndexOf(QLatin1Char('/')) + 1); }
    QString id() const { return url; }
    bool operator==(const FileItem &other) const { return url == other.url; }
};

inline size_t qHash(const FileItem &item, size_t seed = 0) { return qHash(item.url, seed); }

/// The one entry git gives a new folder in the list of changes: a folder with nothing to
/// unfold, which is ticked, added and committed as a whole like a file.
inline bool isNewFolderEntry(const FileItem &item)
{
    return item.isDirectory && item.children && item.children->isEmpty() && item.fileStatus == FileStatus::untracked;
}

/// Where a template customisation keeps its backups, inside the repository.
inline QString templateBackupsFolder() { return QStringLiteral(".zeltoworks/template-backups"); }

/// Whether a change waits for the user's own tick before a commit takes it: a file git does
/// not track yet may hold anything (a key, a `.env`), and the template backups a customisation
/// writes are ours, not the user's work; a file git's status passes over is committed only by
/// the user's explicit choice. "All", the changes view and the commit dialog leave these unticked.
inline bool ticksOnlyByHand(const QString &url, std::optional<FileStatus> status,
                            HiddenFromStatus hidden = HiddenFromStatus::no)
{
    return status == FileStatus::untracked || hidden != HiddenFromStatus::no
        || url.contains(QLatin1Char('/') + templateBackupsFolder() + QLatin1Char('/'));
}

/// The uncommitted changes of the working tree, grouped by kind (absolute paths, each list
/// in path order).
struct FileChangeSummary {
    QStringList modifiedFiles;
    /// Unmerged in the index: each path of a conflict, the ones a rename conflict took away too.
    QStringList conflictedFiles;
    QStringList newFiles;        ///< added
    QStringList untrackedFiles;
    QStringList deletedFiles;
    QDateTime timestamp;
    QStringList renamedFiles;    ///< the new path of each staged rename
    /// The files of the lists that git's own status passes over, with the bits that hide them.
    QHash<QString, HiddenFromStatus> hidden;

    /// The same files in every list, whenever each summary was taken.
    bool hasSameFiles(const FileChangeSummary &other) const
    {
        return modifiedFiles == other.modifiedFiles && conflictedFiles == other.conflictedFiles && newFiles == other.newFiles
               && untrackedFiles == other.untrackedFiles && deletedFiles == other.deletedFiles
               && renamedFiles == other.renamedFiles && hidden == other.hidden;
    }
};

/// The record of one agent session whose files are reverted together.
struct ClaudeSession {
    QUuid id;
    QDateTime timestamp;
    QStringList filesChanged; ///< absolute paths
    std::optional<QString> prompt;
};
