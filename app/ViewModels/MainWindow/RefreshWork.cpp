#include "RefreshWork.h"

#include "Git/HiddenEntries.h"
#include "Git/StatusScope.h"
#include "Platform/Background.h"
#include "Platform/GitDirectories.h"
#include "ViewModels/Tree/FileChangeList.h"

#include <Platform/FileName.h>

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <stop_token>
#include <sys/stat.h>

namespace RefreshWork {

namespace {

// Past this many bytes of what is staged, a write to the index is read as a change of
// everything: the entries are kept beside the tree shown.
constexpr qint64 kStagedBytes = 32 * 1024 * 1024;
// A move of HEAD past what one refresh reads path by path reads everything.
constexpr qint64 kBetweenBytes = 4 * 1024 * 1024;

// The folders the shown status proves to hold a tracked file: those above a change git
// reports of a file the index holds, leaving out the entries that moved since it was read.
QSet<QString> foldersWithTrackedChanges(const StatusMap &status, const QSet<QString> &moved)
{
    QSet<QString> folders;
    for (auto it = status.cbegin(); it != status.cend(); ++it) {
        // A deletion that is staged is no entry of the index any more.
        if (it.value() == FileStatus::untracked || status.staged.value(it.key()) == 'D' || moved.contains(it.key()))
            continue;
        const QString &path = it.key();
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
            const QString folder = path.left(slash);
            // Its own folders were added with it.
            if (folders.contains(folder))
                break;
            folders.insert(folder);
        }
    }
    return folders;
}

// What the index and HEAD hold now, read so that no write came between its parts; nullopt
// when one did, when HEAD has no commit, or when git fails: the caller then vouches for nothing.
std::optional<IndexAnchor> readAnchor(const Repository &repo)
{
    IndexAnchor anchor;
    anchor.index = repo.indexStamp();
    if (!anchor.index.exists)
        return std::nullopt;
    const GitOutcome<QByteArray> head = repo.headCommit();
    if (!head || head.value().isEmpty())
        return std::nullopt;
    const GitOutcome<std::optional<QHash<QString, QByteArray>>> staged = repo.stagedEntries(kStagedBytes);
    if (!staged || !staged.value())
        return std::nullopt;
    const GitOutcome<QHash<QString, HiddenFromStatus>> hidden = repo.getHiddenEntries();
    if (!hidden)
        return std::nullopt;
    const GitOutcome<QByteArray> headAfter = repo.headCommit();
    if (!headAfter || headAfter.value() != head.value() || !(repo.indexStamp() == anchor.index))
        return std::nullopt;
    anchor.head = head.value();
    anchor.staged = std::move(*staged.value());
    anchor.hidden = hidden.value();
    return anchor;
}

// An entry whose raw line alone cannot tell what the status says of it: an intent to add reads
// as a file added empty, and a conflict's stages are not in it.
bool readAlways(const QByteArray &line)
{
    static const QByteArray emptyBlob = QByteArrayLiteral(" e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 ");
    static const QByteArray emptyBlob256 =
        QByteArrayLiteral(" 473a0f4c3be8a93681a267e3b1e9a7dcda1185436fe141f7749120a303721813 ");
    const qsizetype end = line.indexOf('\0');
    const QByteArray header = end < 0 ? line : line.left(end);
    const qsizetype letter = header.lastIndexOf(' ') + 1;
    return header.contains(emptyBlob) || header.contains(emptyBlob256) || header.mid(letter, 1) == "U";
}

// The relative paths whose status a write to the index or a move of HEAD from `before` to
// `now` may have changed: where HEAD's trees differ, and where the index's entry differs (the
// entries equal to HEAD's are equal before and after outside those). nullopt when more moved
// than one refresh reads path by path.
std::optional<QSet<QString>> movedEntries(const Repository &repo, const IndexAnchor &before, const IndexAnchor &now)
{
    QSet<QString> moved;
    if (now.head != before.head) {
        const GitOutcome<std::optional<QStringList>> between = repo.pathsBetween(before.head, now.head, kBetweenBytes);
        if (!between || !between.value() || between.value()->size() > StatusScope::kMaxPaths)
            return std::nullopt;
        for (const QString &rel : *between.value())
            moved.insert(rel);
    }
    for (const auto *side : {&before, &now}) {
        const IndexAnchor &other = side == &before ? now : before;
        for (auto it = side->staged.cbegin(); it != side->staged.cend(); ++it) {
            if (readAlways(it.value()) || other.staged.value(it.key()) != it.value())
                moved.insert(it.key());
        }
        for (auto it = side->hidden.cbegin(); it != side->hidden.cend(); ++it) {
            if (other.hidden.value(it.key(), HiddenFromStatus::no) != it.value())
                moved.insert(it.key());
        }
        if (moved.size() > StatusScope::kMaxPaths)
            return std::nullopt;
    }
    return moved;
}

// Only a refresh of some paths on a base it can trust; anything else reads the whole tree.
// `moved`: entries of the index or HEAD that moved since the base was read (relative).
std::optional<QStringList> scopeOf(const Request &request, const QSet<QString> &moved)
{
    if (!request.base || !request.changed || !request.base->tree.ok())
        return std::nullopt;
    const Repository &repo = request.repository;
    const QString root = repo.path();
    const FileTreeBuilder::TreeResult &shown = request.base->tree;
    std::optional<QSet<QString>> proven;
    QHash<QString, bool> asked;
    bool gitFailed = false;
    StatusScope::Lookups lookups{
        [&](const QString &rel) {
            // An entry that moved may have left the index: git then names it as it names a new file.
            if (moved.contains(rel))
                return false;
            const FileItem *item = FileTreeBuilder::find(shown.items, root, rel);
            return item && !item->isDirectory;
        },
        [&](const QString &rel) {
            const FileItem *item = FileTreeBuilder::find(shown.items, root, rel);
            if (!item || !item->isDirectory)
                return false; // new, or a file before: nothing tracked lies below it
            if (!proven)
                proven = foldersWithTrackedChanges(request.base->status, moved);
            if (proven->contains(rel))
                return true;
            if (const auto known = asked.constFind(rel); known != asked.constEnd())
                return *known;
            const GitOutcome<bool> holds = repo.holdsTrackedFiles(rel);
            gitFailed = gitFailed || !holds;
            return asked[rel] = holds && holds.value();
        },
        [&](const QString &rel) { return QFileInfo::exists(root + QLatin1Char('/') + rel); }};
    QStringList changed = *request.changed;
    for (const QString &rel : moved)
        changed.append(root + QLatin1Char('/') + rel);
    if (changed.isEmpty())
        return QStringList();
    std::optional<QStringList> scope = StatusScope::scope(changed, root, request.base->status, lookups);
    if (gitFailed)
        return std::nullopt;
    return scope;
}

// The status of `scope` when only files changed in it, from how they differ from the index:
// with the index as the shown status found it, what is staged is as it was, and git's
// comparison of the files with the index is all that is left to read. A status of the same
// paths also walks HEAD's whole tree and hashes every name for the untracked files, which
// costs as much again on a large repository. nullopt when the shortcut cannot vouch for the
// answer (a path that is new, a folder, untracked or conflicted; the index rewritten): git
// status reads it instead.
std::optional<StatusMap> filesAgainstIndex(const Request &request, const QStringList &scope)
{
    const StatusMap &before = request.base->status;
    const Repository &repo = request.repository;
    const QString root = repo.path();
    if (!before.indexStamp.exists)
        return std::nullopt;
    for (const QString &rel : scope) {
        const FileItem *shown = FileTreeBuilder::find(request.base->tree.items, root, rel);
        if (!shown || shown->isDirectory)
            return std::nullopt;
        // A link or a folder now: its type changed, which a status names better.
        struct stat now {};
        const QByteArray file = FileName::encode(root + QLatin1Char('/') + rel);
        if (::lstat(file.constData(), &now) == 0 ? !S_ISREG(now.st_mode) : errno != ENOENT)
            return std::nullopt;
    }
    if (!(repo.indexStamp() == before.indexStamp))
        return std::nullopt;
    // git's comparison of files with the index passes over the entries whose bits hide them;
    // a status read of the same paths compares those too.
    const GitOutcome<QHash<QString, HiddenFromStatus>> hidden = repo.getHiddenEntries();
    if (!hidden || !HiddenEntries::within(hidden.value(), scope).isEmpty())
        return std::nullopt;
    const GitOutcome<QHash<QString, char>> changed = repo.getFileChangesOf(scope);
    // Read after git ended: an index rewritten meanwhile may have been what git compared with.
    if (!changed || !(repo.indexStamp() == before.indexStamp))
        return std::nullopt;
    StatusMap scoped;
    scoped.indexStamp = before.indexStamp;
    for (const QString &rel : scope) {
        const auto was = before.constFind(rel);
        const char staged = before.staged.value(rel, ' ');
        const std::optional<FileStatus> now = StatusScope::afterFileChange(
            was == before.constEnd() ? std::nullopt : std::optional<FileStatus>(*was), staged,
            changed.value().value(rel, ' '));
        if (!now)
            return std::nullopt;
        if (*now == FileStatus::unmodified)
            continue;
        scoped.insert(rel, *now);
        if (staged != ' ')
            scoped.staged.insert(rel, staged);
        if (const auto origin = before.renamedFrom.constFind(rel); origin != before.renamedFrom.constEnd())
            scoped.renamedFrom.insert(rel, *origin);
    }
    return scoped;
}

} // namespace

std::shared_ptr<Result> run(const Request &request, Logger &logger)
{
    auto result = std::make_shared<Result>();
    const Repository &repo = request.repository;
    // Without its own git folder the folder is no repository any more, and git would answer
    // for whatever repository lies around it.
    if (!repo.gitDirectories().found()) {
        result->failure = GitFailure{goneText(repo.path()), {}};
        result->gone = true;
        return result;
    }
    // A write to the index or a move of HEAD: the entries that moved, found from what is staged
    // before and now, join the paths the watcher named.
    std::optional<IndexAnchor> now;
    std::optional<QSet<QString>> moved = QSet<QString>();
    if (request.indexMoved) {
        moved.reset();
        if (request.base && request.base->anchor && request.changed && (now = readAnchor(repo)))
            moved = movedEntries(repo, *request.base->anchor, *now);
    }
    const std::optional<QStringList> scope = moved ? scopeOf(request, *moved) : std::nullopt;
    if (scope) {
        // Against the index alone only while the index and HEAD are where the base found them.
        std::optional<StatusMap> filesOnly =
            request.indexMoved || scope->isEmpty() ? std::nullopt : filesAgainstIndex(request, *scope);
        result->filesOnly = filesOnly.has_value();
        const GitOutcome<StatusMap> scoped = filesOnly ? GitOutcome<StatusMap>(std::move(*filesOnly))
                                             : scope->isEmpty() ? GitOutcome<StatusMap>(StatusMap())
                                                                : repo.getStatusOf(*scope);
        if (!scoped) {
            result->failure = scoped.failure();
            return result;
        }
        result->status = StatusScope::join(request.base->status, *scope, scoped.value());
        std::optional<FileTreeBuilder::TreeResult> tree = FileTreeBuilder::patchTree(
            request.base->tree, repo.path(), *scope, result->status, request.showHidden, request.revealedPlanFolders);
        if (tree) {
            result->tree = std::move(*tree);
            result->scoped = true;
            result->indexRead = request.indexMoved;
            result->paths = scope->size();
            // What this read vouches for: the index it read, when no write came while it read.
            const IndexAnchor *anchor = request.indexMoved ? &*now
                                        : request.base->anchor ? &*request.base->anchor
                                                               : nullptr;
            const bool steady = anchor && (scope->isEmpty() || scoped.value().indexStamp == anchor->index)
                                && repo.indexStamp() == anchor->index;
            if (steady) {
                result->anchor = *anchor;
                if (request.indexMoved)
                    result->status.indexStamp = anchor->index;
            } else if (request.indexMoved) {
                result->status.indexStamp = FileStamp{};
            }
        }
    }
    if (!result->scoped) {
        std::optional<IndexAnchor> anchor = readAnchor(repo);
        // Ended early when the status fails: the failure would otherwise wait for a walk nobody uses.
        std::stop_source walkStop;
        Background::Piece<std::shared_ptr<FileTreeBuilder::Listing>> listing =
            Background::fork([path = repo.path(), hidden = request.showHidden, plans = request.revealedPlanFolders,
                              walk = walkStop.get_token()] { return FileTreeBuilder::listTree(path, hidden, plans, walk); });
        const GitOutcome<StatusMap> status = repo.getStatus();
        if (!status) {
            walkStop.request_stop();
            result->failure = status.failure();
            return result;
        }
        result->status = status.value();
        // The status read the index and HEAD the anchor found only when neither moved meanwhile.
        if (anchor && result->status.indexStamp == anchor->index && repo.indexStamp() == anchor->index) {
            const GitOutcome<QByteArray> head = repo.headCommit();
            if (head && head.value() == anchor->head)
                result->anchor = std::move(anchor);
        }
        result->tree = FileTreeBuilder::assembleTree(listing.join(), result->status);
        result->paths = result->status.size();
    }
    repo.noteStatus(result->status);
    if (!result->tree.ok()) {
        result->failure = GitFailure{result->tree.error, result->tree.error};
        return result;
    }
    result->changes = FileChangeList::items(result->status, repo.path());
    result->summary = FileChangeList::summary(result->changes, QDateTime::currentDateTime());
    // Most refreshes find the same changes. Publishing the lists already shown lets every view
    // see that at once (shared lists compare equal without reading them), rather than each
    // comparing 100,000 paths on the UI thread.
    if (request.shown && request.shown->hasSameFiles(result->summary)) {
        const QDateTime taken = result->summary.timestamp;
        result->summary = *request.shown;
        result->summary.timestamp = taken;
    }
    result->hasSubmodules = repo.hasSubmodules();
    // The branches and their upstream are read again by themselves when a ref moves
    // (RepositoryBranches::reload): a refresh of some paths keeps the branches shown. A stopped refresh is dropped, so its
    // branch read would only log a stopped git.
    if (!result->scoped && !repo.stopRequested())
        result->branches = RepositoryBranches::read(repo, logger);
    else if (result->scoped)
        // A look at one file: even a refresh of some paths says when a lock git left went.
        result->branches.leftoverLock = repo.actions().leftoverLockNotice();
    return result;
}

QString goneText(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return QStringLiteral("The repository '%1' is gone: its folder or its .git folder was moved or deleted. "
                          "Open it again where it is now.")
        .arg(name);
}

void Pending::changed(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (m_paths.isEmpty() && !m_since.isValid())
        m_since.start();
    m_paths += paths;
    // Past what one refresh reads path by path, the paths are of no more use.
    if (m_paths.size() > 4 * StatusScope::kMaxPaths) {
        m_paths.clear();
        askWhole();
    }
}

void Pending::indexMoved()
{
    m_indexMoved = true;
    ++m_movedSeen;
    if (!m_since.isValid())
        m_since.start();
}

void Pending::askWhole()
{
    m_whole = true;
    ++m_wholeAsked;
    if (!m_since.isValid())
        m_since.start();
}

std::optional<QStringList> Pending::paths() const
{
    if (m_whole || (m_paths.isEmpty() && !m_indexMoved))
        return std::nullopt;
    return m_paths;
}

Pending::Taken Pending::take() const
{
    return Taken{m_paths.size(), m_wholeAsked, m_whole || (m_paths.isEmpty() && !m_indexMoved), m_movedSeen,
                 m_indexMoved};
}

void Pending::published(const Taken &taken)
{
    // A whole read covers every path seen before it started.
    m_paths.remove(0, qMin(taken.paths, m_paths.size()));
    if (taken.whole && taken.wholeAsked == m_wholeAsked)
        m_whole = false;
    // A whole read covers the moved entries too; a write to the index after the refresh
    // started is read by the next one.
    if ((taken.whole || taken.indexMoved) && taken.movedSeen == m_movedSeen)
        m_indexMoved = false;
    if (m_paths.isEmpty() && !m_whole && !m_indexMoved)
        m_since.invalidate();
}

void Pending::clear()
{
    m_paths.clear();
    m_whole = false;
    m_indexMoved = false;
    m_since.invalidate();
}

qint64 Pending::waitedMs() const
{
    return m_since.isValid() ? m_since.elapsed() : -1;
}

} // namespace RefreshWork
