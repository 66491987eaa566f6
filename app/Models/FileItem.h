#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedData>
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

/// The two bits an index entry carries, as one value.
inline HiddenFromStatus hiddenFromStatusOfBits(bool skipWorktree, bool assumeUnchanged)
{
    return skipWorktree && assumeUnchanged ? HiddenFromStatus::both
           : skipWorktree                  ? HiddenFromStatus::skipWorktree
           : assumeUnchanged               ? HiddenFromStatus::assumeUnchanged
                                           : HiddenFromStatus::no;
}

/// The bits of `git ls-files -v`'s tag: "S" skip-worktree, a lower-case letter assume-unchanged.
inline HiddenFromStatus hiddenFromStatusOfTag(char tag)
{
    return hiddenFromStatusOfBits(tag == 'S' || tag == 's', tag >= 'a' && tag <= 'z');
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

/// The absolute path of a folder (no trailing "/"), held once and shared by every item listed
/// in it: a path per item would cost a tree of a million files over 100 MB.
struct ItemFolder : QSharedData {
    explicit ItemFolder(QString folderPath) : path(std::move(folderPath)) {}
    const QString path;
};
using ItemFolderRef = QExplicitlySharedDataPointer<ItemFolder>;

/// One file or folder of the tree. Identity and equality are by the absolute path (`url()`)
/// alone. A tree holds one per file of the working tree, so every byte here counts a million
/// times: an item keeps its name and its folder, and builds its path when asked. A name that is
/// not UTF-8 keeps its bytes (FileName), so actions reach the real file.
class FileItem {
public:
    FileItem() = default;
    /// The entry at `url` (absolute, no trailing "/").
    FileItem(const QString &url, bool isDirectory = false, bool isModified = false,
             std::optional<FileStatus> fileStatus = std::nullopt, HiddenFromStatus hidden = HiddenFromStatus::no,
             std::optional<QList<FileItem>> children = std::nullopt);
    /// The entry `name` of `folder`, whose path it shares with its siblings.
    FileItem(ItemFolderRef folder, QString name, bool isDirectory)
        : isDirectory(isDirectory), m_name(std::move(name)), m_folder(std::move(folder))
    {
    }

    /// The absolute path of the entry, built from its folder's and its name.
    QString url() const;
    void setUrl(const QString &url);
    /// The last path component.
    const QString &name() const { return m_name; }
    /// The path of the folder that holds the entry ("" for an entry of "/", null for a bare name).
    QString folderPath() const { return m_folder ? m_folder->path : QString(); }
    const ItemFolderRef &folder() const { return m_folder; }
    /// Whether `path` is this entry's path, or lies inside it; neither builds the path.
    bool hasUrl(QStringView path) const;
    bool holds(QStringView path) const;
    QString id() const { return url(); }
    bool operator==(const FileItem &other) const
    {
        return m_name == other.m_name
               && (m_folder == other.m_folder || (m_folder && other.m_folder && m_folder->path == other.m_folder->path));
    }

    bool isDirectory = false;
    bool isModified = false;
    std::optional<FileStatus> fileStatus; ///< two bytes: the flags and the status share one word
    HiddenFromStatus hiddenFromStatus = HiddenFromStatus::no; ///< a changed file git's status passes over
    std::optional<QList<FileItem>> children; ///< absent for a file; a list (maybe empty) for a folder

private:
    QString m_name;
    ItemFolderRef m_folder;
};

/// Equal items hash alike: a path is always split at its last "/".
inline size_t qHash(const FileItem &item, size_t seed = 0)
{
    return qHashMulti(seed, item.folder() ? QStringView(item.folder()->path) : QStringView(), item.name());
}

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
