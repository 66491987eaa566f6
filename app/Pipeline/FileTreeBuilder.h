#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"
#include "Models/FileItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Background {
class Lane;
}
class IndexEntries;

/// Turns a working-copy folder and git's status map into what the sidebar shows:
/// the sorted tree (the Changes view's flat list and the change summary are FileChangeList).
///
/// Everything here is pure (no view-model state, no logging) and safe to call from a
/// worker thread. The tree build lists folders in parallel on Background's walk lane, so one call on a
/// 100,000-file tree costs about as much wall time as a plain `find`.
class FileTreeBuilder {
public:
    /// Relative path -> status, as Repository::getStatus() gives it (with the bits of a file
    /// git's status passes over, which the file's item carries).
    using StatusMap = ::StatusMap;

    struct TreeResult {
        QList<FileItem> items;          ///< the root folder's entries in tree order
        QStringList unreadableFolders;  ///< sub-folders that could not be listed (shown empty)
        QString error;                  ///< non-empty when the root folder itself cannot be listed
        bool ok() const { return error.isEmpty(); }
    };

    /// Builds the tree of `folder`. Hidden entries (names starting with ".") are listed only
    /// with `showHidden`, and git's own ".git" never. A ".plans" folder whose parent folder is
    /// named "specs" or "spec" is listed exactly when its path is in `revealedPlanFolders`,
    /// whatever `showHidden` says: the user asks to see a spec's plans. Symbolic links are listed as files and never followed, so a link loop
    /// ends; a sub-folder that cannot be listed is shown empty and reported in
    /// `unreadableFolders`. A folder that does not exist gives an empty tree without error.
    /// Each level is ordered folders first, then by name under the current locale's
    /// case-insensitive, non-numeric collation; equal names keep listing order.
    /// Marks: a file is modified when its status is modified, added, renamed or conflicted; a folder when its
    /// own status is, or when any change (an untracked or a deleted file included) lies anywhere
    /// below it. A folder git lists whole as new ("a/") is untracked, and so is everything in it.
    static TreeResult buildTree(const QString &folder, const StatusMap &status, bool showHidden = false,
                                const QSet<QString> &revealedPlanFolders = {});

    /// The two halves of buildTree(), so the walk can run while git works out the status:
    /// listTree() walks and sorts (no status needed); assembleTree() marks and builds the
    /// items. A listing is used by exactly one assembleTree() call.
    struct Listing;
    /// Once `stop` says stop, no further folder is listed: the listing holds what was read by
    /// then, for a caller that will not use it (its status failed, or it was replaced).
    static std::shared_ptr<Listing> listTree(const QString &folder, bool showHidden = false,
                                             const QSet<QString> &revealedPlanFolders = {},
                                             std::stop_token stop = {});
    static TreeResult assembleTree(const std::shared_ptr<Listing> &listing, const StatusMap &status);

    /// Which of `paths` (relative) git's ignore rules leave out (Repository::untrackedIgnoredAmong).
    using IgnoredOf = std::function<GitOutcome<QSet<QString>>(const QStringList &paths)>;
    /// The most names untrackedIn() asks `ignored` about before it leaves the walk to git.
    static constexpr qsizetype kMostAskedIfIgnored = 200000;
    /// What git's status lists as untracked in its "normal" mode, found from `listing` (listTree()
    /// of the working tree's top, before assembleTree()) and the index's `entries` instead of by
    /// a walk of git's own: each untracked file of a folder that holds tracked files, and a folder
    /// holding none as its one path with a trailing "/" when it holds an untracked file below it
    /// (or is a repository of its own); none for a folder of ignored files or empty folders only.
    /// nullopt where it cannot tell exactly as git would (a folder it could not read, a ".git" that
    /// is not plainly a repository, more than kMostAskedIfIgnored names to ask about): the caller
    /// asks git's own walk then. A failure of `ignored` is the result's. Blocking: off the UI
    /// thread.
    static GitOutcome<std::optional<QStringList>> untrackedIn(const Listing &listing, const IndexEntries &entries,
                                                              const IgnoredOf &ignored);

    /// The tree of `folder` after the paths of `scope` changed (relative, none inside another, as
    /// StatusScope gives them): the folders holding them are listed again and each folder that
    /// is new or asked for is walked; everything else is taken from `previous`, the tree built
    /// before. Equal to buildTree() when nothing outside `scope` changed and `status` is the whole
    /// status. nullopt when a folder to list again cannot be read: a whole build says what.
    /// `unasked`, when given, receives the entries (relative) that a folder listed again holds
    /// and `previous` did not, or held as the other kind, which no path of `scope` names: their
    /// status is what `status` says, which was read before they were there.
    static std::optional<TreeResult> patchTree(const TreeResult &previous, const QString &folder,
                                               const QStringList &scope, const StatusMap &status,
                                               bool showHidden = false,
                                               const QSet<QString> &revealedPlanFolders = {},
                                               QStringList *unasked = nullptr);

    /// The item at `rel` (relative to `folder`, the tree's root) in `tree`, or null.
    static const FileItem *find(const QList<FileItem> &tree, const QString &folder, const QString &rel);

    /// True when an item of `items`, at any depth, has status untracked.
    static bool containsUnversionedFiles(const QList<FileItem> &items);

    /// The current locale's case-insensitive, non-numeric name order used by the tree
    /// (negative, zero or positive). Thread-safe.
    static int compareNames(const QString &a, const QString &b);

private:
    /// Marks each folder above a change of `status` and what lies inside a new folder, on
    /// the paths to the changes only (see buildTree()).
    static void markChanges(QList<FileItem> &items, const StatusMap &status);
    /// listTree() of `root`, whose path relative to the tree's root is `rel`.
    static std::shared_ptr<Listing> listFrom(const QString &root, const QString &rel, bool showHidden,
                                             const QSet<QString> &revealedPlanFolders, std::stop_token stop = {});
    struct Patch;
    static QList<FileItem> patchLevel(const QList<FileItem> &old, const QString &path, const QString &rel,
                                      const QStringList &scope, Patch &patch);

    /// The walk's own threads: fewer than the cores, so the UI thread and git keep one.
    static Background::Lane &walkLane();
};
