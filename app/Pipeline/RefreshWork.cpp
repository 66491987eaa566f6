#include "RefreshWork.h"

#include "Git/HiddenEntries.h"
#include "Git/StatusParser.h"
#include "Pipeline/StatusScope.h"
#include "Platform/Background.h"
#include "Platform/GitDirectories.h"
#include "Pipeline/FileChangeList.h"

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

// What a write to the index or a move of HEAD from `before` to `now` moved: the relative paths
// whose status it may have changed (where HEAD's trees differ, and where the index's entry
// differs: the entries equal to HEAD's are equal before and after outside those), and how
// HEAD's trees differ, by git's letter.
struct Moved {
    QSet<QString> paths;
    QHash<QString, char> between;
    /// Read from the index itself (advance()): whether HEAD holds each path, and the stage-0
    /// entries of the paths the index holds, as read in `index`.
    bool fromIndex = false;
    Repository::IndexHolds holds; ///< of the paths advance() was asked to hold, from the same read
    QSet<QString> inHead;
    QHash<QString, IndexFile::Entry> entries;
    IndexFile::Read index;
};

// nullopt when more moved than one refresh reads path by path.
std::optional<Moved> movedEntries(const Repository &repo, const IndexAnchor &before, const IndexAnchor &now)
{
    Moved moved;
    if (now.head != before.head) {
        const GitOutcome<std::optional<QHash<QString, char>>> between =
            repo.pathsBetween(before.head, now.head, kBetweenBytes);
        if (!between || !between.value() || between.value()->size() > StatusScope::kMaxPaths)
            return std::nullopt;
        moved.between = std::move(*between.value());
        for (auto it = moved.between.cbegin(); it != moved.between.cend(); ++it)
            moved.paths.insert(it.key());
    }
    for (const auto *side : {&before, &now}) {
        const IndexAnchor &other = side == &before ? now : before;
        for (auto it = side->staged.cbegin(); it != side->staged.cend(); ++it) {
            if (readAlways(it.value()) || other.staged.value(it.key()) != it.value())
                moved.paths.insert(it.key());
        }
        for (auto it = side->hidden.cbegin(); it != side->hidden.cend(); ++it) {
            if (other.hidden.value(it.key(), HiddenFromStatus::no) != it.value())
                moved.paths.insert(it.key());
        }
        if (moved.paths.size() > StatusScope::kMaxPaths)
            return std::nullopt;
    }
    return moved;
}

// What git prints for a mode.
QByteArray octal(quint32 mode)
{
    return QByteArray::number(mode, 8).rightJustified(6, '0');
}

// The id and letter fields of a raw line: its source (HEAD's) id, its destination (the index's)
// id, and its letter with the score ("R100").
struct LineFields {
    QByteArray from;
    QByteArray to;
    QByteArray letter;
};

std::optional<LineFields> fieldsOf(const QByteArray &line)
{
    const qsizetype end = line.indexOf('\0');
    const QList<QByteArray> parts = (end < 0 ? line : line.left(end)).split(' ');
    if (parts.size() != 5 || parts.at(4).isEmpty())
        return std::nullopt;
    return LineFields{parts.at(2), parts.at(3), parts.at(4)};
}

// Whether git's status could pair `line`, an addition or a deletion just staged, with another
// entry of `staged` as a rename: an entry with the same content on the other side, or any entry
// on the other side that an exact rename has not claimed (git then compares contents). What is
// staged then comes from git, which pairs as its status does.
bool mayPair(const QString &path, const QHash<QString, QByteArray> &staged)
{
    const QByteArray line = staged.value(path);
    const std::optional<LineFields> own = fieldsOf(line);
    if (!own)
        return true;
    const bool added = own->letter == "A";
    for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
        if (it.key() == path)
            continue;
        const std::optional<LineFields> other = fieldsOf(it.value());
        if (!other)
            return true;
        const char letter = other->letter.at(0);
        if (letter == 'R' || letter == 'C') {
            // An exact rename keeps its source; one that is not may lose it to a better match.
            if (other->letter.mid(1) != "100" || (added ? other->from : other->to) == (added ? own->to : own->from))
                return true;
        } else if (letter == (added ? 'D' : 'A')) {
            return true;
        }
    }
    return false;
}

// How an index write or a move of HEAD from `before` moved the entries, read from the index
// itself against the entries `before` kept, and for the paths that moved, what HEAD holds
// (`git ls-tree` of those paths alone): no git command reads every entry. `reread` (relative)
// are read as moved too. Its outcome: `now` and `moved` as movedEntries() gives them; `moved`
// nullopt with `asGit` set when git must be asked instead (an index this program does not read,
// a conflict, an intent to add, a rename git may pair); both nullopt: read everything.
struct Advance {
    std::optional<IndexAnchor> now;
    std::optional<Moved> moved;
    bool asGit = false;
};

Advance advance(const Repository &repo, const IndexAnchor &before, const QStringList &reread,
                const QStringList &holdsOf)
{
    Advance outcome;
    if (!before.entries) {
        outcome.asGit = true;
        return outcome;
    }
    const GitOutcome<QByteArray> head = repo.headCommit();
    if (!head || head.value().isEmpty())
        return outcome;
    Moved moved;
    moved.fromIndex = true;
    QStringList wanted = reread;
    if (head.value() != before.head) {
        const GitOutcome<std::optional<QHash<QString, char>>> between =
            repo.pathsBetween(before.head, head.value(), kBetweenBytes);
        if (!between || !between.value() || between.value()->size() > StatusScope::kMaxPaths)
            return outcome;
        moved.between = std::move(*between.value());
        for (auto it = moved.between.cbegin(); it != moved.between.cend(); ++it)
            wanted << it.key();
    }
    QString why;
    std::optional<IndexEntries::Compared> read =
        IndexEntries::read(repo.indexStamp().path, before.entries.get(), wanted, StatusScope::kMaxPaths, &why, holdsOf);
    if (!read) {
        outcome.asGit = true;
        return outcome;
    }
    if (!read->moved)
        return outcome;
    QHash<QString, QByteArray> inIndex;
    QStringList paths;
    for (const IndexEntries::Now &now : *read->moved) {
        paths << now.path;
        moved.paths.insert(now.path);
        if (now.entries.empty())
            continue;
        const IndexFile::Entry &entry = now.entries.front();
        // A conflict's stages and an intent to add read as git reads them.
        if (now.entries.size() != 1 || entry.stage != 0 || entry.intentToAdd) {
            outcome.asGit = true;
            return outcome;
        }
        inIndex.insert(now.path, octal(entry.mode) + ' ' + now.ids.front());
        moved.entries.insert(now.path, entry);
    }
    const GitOutcome<QHash<QString, QByteArray>> inHead = repo.treeEntries(head.value(), paths, kBetweenBytes);
    if (!inHead)
        return outcome;
    IndexAnchor now;
    now.index = read->read.stamp;
    now.head = head.value();
    now.hidden = std::move(read->hidden);
    now.entries = std::move(read->entries);
    now.staged = before.staged;
    QStringList joined;
    for (const QString &path : std::as_const(paths)) {
        // Of a pair git made, both sides are read as git pairs them now.
        if (before.staged.value(path).contains('\0')) {
            outcome.asGit = true;
            return outcome;
        }
        const QByteArray headSide = inHead.value().value(path);
        const QByteArray indexSide = inIndex.value(path);
        if (!headSide.isEmpty())
            moved.inHead.insert(path);
        const QByteArray zero(now.head.size(), '0');
        QByteArray line;
        if (headSide.isEmpty() && !indexSide.isEmpty()) {
            const QList<QByteArray> to = indexSide.split(' ');
            line = ":000000 " + to.at(0) + ' ' + zero + ' ' + to.at(1) + " A";
        } else if (!headSide.isEmpty() && indexSide.isEmpty()) {
            const QList<QByteArray> from = headSide.split(' ');
            line = ':' + from.at(0) + " 000000 " + from.at(1) + ' ' + zero + " D";
        } else if (headSide != indexSide) {
            const QList<QByteArray> from = headSide.split(' ');
            const QList<QByteArray> to = indexSide.split(' ');
            const bool sameKind = (from.at(0).toUInt(nullptr, 8) & 0170000) == (to.at(0).toUInt(nullptr, 8) & 0170000);
            line = ':' + from.at(0) + ' ' + to.at(0) + ' ' + from.at(1) + ' ' + to.at(1) + (sameKind ? " M" : " T");
        }
        if (line.isEmpty())
            now.staged.remove(path);
        else
            now.staged.insert(path, line);
        if (line.endsWith(" A") || line.endsWith(" D"))
            joined << path;
    }
    for (const QString &path : std::as_const(joined)) {
        if (mayPair(path, now.staged)) {
            outcome.asGit = true;
            return outcome;
        }
    }
    moved.index = read->read;
    moved.holds = Repository::IndexHolds{now.index, std::move(read->held), std::move(read->intentToAdd)};
    outcome.now = std::move(now);
    outcome.moved = std::move(moved);
    return outcome;
}

// The letter of a raw line of what is staged ("M", "A", "D", "T"); 0 for a rename or a copy,
// whose other path a status pairs, and for anything else.
char stagedLetter(const QByteArray &line)
{
    if (line.contains('\0'))
        return 0;
    const qsizetype space = line.lastIndexOf(' ');
    if (space < 0 || line.size() != space + 2)
        return 0;
    const char letter = line.at(space + 1);
    // A submodule's entry is left to the status, which knows how it is read.
    if (letter != 'M' && letter != 'A' && letter != 'D' && letter != 'T')
        return 0;
    return line.contains(" 160000 ") ? 0 : letter;
}

// The status of `scope`, the entries a write to the index or a move of HEAD moved, from what
// is staged now and how their files differ from the index: what git status says of them, without
// its walk of HEAD's tree and the untracked files. nullopt when the shortcut cannot vouch for
// the answer (a path that left the index or was never in it, a rename, a conflict, an intent
// to add, an entry whose bits hide it, a folder): git status reads it instead.
std::optional<StatusMap> entriesAgainstHead(const Request &request, const QStringList &scope, const Moved &moved,
                                            const IndexAnchor &before, const IndexAnchor &now, QStringList &byGit)
{
    const Repository &repo = request.repository;
    const QString root = repo.path();
    QHash<QString, char> stagedNow;
    for (const QString &rel : scope) {
        if (!moved.paths.contains(rel) || now.hidden.contains(rel) || before.hidden.contains(rel))
            return std::nullopt;
        const QByteArray line = now.staged.value(rel);
        if (!line.isEmpty()) {
            const char letter = stagedLetter(line);
            if (letter == 0 || readAlways(line))
                return std::nullopt;
            // A deletion staged while the file stays is also an untracked file to git.
            if (letter == 'D' && QFileInfo::exists(root + QLatin1Char('/') + rel))
                return std::nullopt;
            stagedNow.insert(rel, letter);
            continue;
        }
        // As HEAD has it now: in the index when HEAD has it, which HEAD's move or what was
        // staged before tells.
        const char headMove = moved.between.value(rel, 0);
        const char stagedBefore = stagedLetter(before.staged.value(rel));
        const bool inHead = moved.fromIndex ? moved.inHead.contains(rel)
                            : headMove      ? headMove != 'D'
                                            : stagedBefore == 'M' || stagedBefore == 'D' || stagedBefore == 'T';
        if (!inHead)
            return std::nullopt;
        stagedNow.insert(rel, ' ');
    }
    QStringList tracked;
    for (auto it = stagedNow.cbegin(); it != stagedNow.cend(); ++it) {
        if (it.value() != 'D')
            tracked << it.key();
    }
    QHash<QString, char> files;
    if (!tracked.isEmpty()) {
        // With the entries read of the index the status vouches for, only a file that no longer
        // matches its entry is asked of git, which reads the index as it is by then.
        const GitOutcome<QHash<QString, char>> changed =
            moved.fromIndex ? repo.getFileChangesOfEntries(tracked, moved.entries, moved.index, &byGit)
                            : repo.getFileChangesOfStaged(tracked, now.index);
        if (!changed)
            return std::nullopt;
        files = changed.value();
    }
    // Read after git ended: an index written meanwhile may be what git compared with.
    if (!moved.fromIndex && !(repo.indexStamp() == now.index))
        return std::nullopt;
    StatusMap scoped;
    scoped.indexStamp = now.index;
    for (auto it = stagedNow.cbegin(); it != stagedNow.cend(); ++it) {
        const char x = it.value();
        const char y = files.value(it.key(), ' ');
        if (y != ' ' && y != 'M' && y != 'D' && y != 'T')
            return std::nullopt;
        if (x == ' ' && y == ' ')
            continue;
        scoped.insert(it.key(), StatusParser::statusForCode(QString(QLatin1Char(x)) + QLatin1Char(y)));
        if (x != ' ')
            scoped.staged.insert(it.key(), x);
    }
    return scoped;
}

// The relative paths whose place in the index a scope of `changed` (absolute) may ask about:
// each path and the folders above it.
QStringList pathsToHold(const QString &root, const QStringList &changed)
{
    const QString prefix = root + QLatin1Char('/');
    QSet<QString> paths;
    for (const QString &path : changed) {
        if (!path.startsWith(prefix))
            continue;
        for (QString rel = path.sliced(prefix.size()); !rel.isEmpty(); rel.truncate(qMax(rel.lastIndexOf(u'/'), 0)))
            paths.insert(rel);
    }
    return QStringList(paths.cbegin(), paths.cend());
}

// Only a refresh of some paths on a base it can trust; anything else reads the whole tree.
// `moved`: entries of the index or HEAD that moved since the base was read (relative).
// `staged`: what is staged now, when the index moved. `holds`: what the index holds of the
// paths the watcher named (pathsToHold()). `movedHeld`: of `moved`, those the index holds now,
// when it was read itself (otherwise empty: a moved entry may have left it).
std::optional<QStringList> scopeOf(const Request &request, const QSet<QString> &moved,
                                   const QHash<QString, QByteArray> &staged, const Repository::IndexHolds &holds,
                                   const QSet<QString> &movedHeld = {})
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
            if (moved.contains(rel) && !movedHeld.contains(rel))
                return false;
            // A file the tree shows is no tracked one until the index holds it: a listing can
            // take a file written after git's read, which no status named.
            const FileItem *item = FileTreeBuilder::find(shown.items, root, rel);
            return item && !item->isDirectory
                   && (movedHeld.contains(rel) || holds.held.contains(rel) || holds.intentToAdd.contains(rel));
        },
        [&](const QString &rel) {
            const FileItem *item = FileTreeBuilder::find(shown.items, root, rel);
            if (!item || !item->isDirectory)
                return false; // new, or a file before: nothing tracked lies below it
            if (!proven) {
                proven = foldersWithTrackedChanges(request.base->status, moved);
                // What is staged now, but a deletion and either side of a rename, is in the index.
                for (const QString &path : moved) {
                    const QByteArray line = staged.value(path);
                    if (!movedHeld.contains(path) && (line.isEmpty() || line.contains('\0') || line.endsWith(" D")))
                        continue;
                    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1))
                        proven->insert(path.left(slash));
                }
            }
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
    // git's status pairs a file deleted from the working tree with an intent-to-add entry as a
    // rename, and only when both are asked for: with such entries in the index, every one of them
    // and every deletion the shown status names are read with any change.
    if (!holds.intentToAdd.isEmpty()) {
        for (const QString &rel : holds.intentToAdd)
            changed.append(root + QLatin1Char('/') + rel);
        const StatusMap &before = request.base->status;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value() == FileStatus::deleted && before.staged.value(it.key(), ' ') != 'D')
                changed.append(root + QLatin1Char('/') + it.key());
        }
    }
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
// answer (a path that is new, a folder, untracked or conflicted, or that `holds`, read of the
// same index, says it does not hold; the index rewritten): git status reads it instead.
std::optional<StatusMap> filesAgainstIndex(const Request &request, const QStringList &scope,
                                           const Repository::IndexHolds &holds)
{
    const StatusMap &before = request.base->status;
    const Repository &repo = request.repository;
    const QString root = repo.path();
    if (!before.indexStamp.exists || !(holds.stamp == before.indexStamp))
        return std::nullopt;
    for (const QString &rel : scope) {
        const FileItem *shown = FileTreeBuilder::find(request.base->tree.items, root, rel);
        // git's comparison of files with the index is silent on a file the index does not hold.
        if (!shown || shown->isDirectory || !holds.held.contains(rel))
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

// What the next refresh reads again, as moved entries, of the paths (relative) git answered while
// the index was rewritten under it: a file as it is; for a folder, the files below it the status
// names as tracked (a file git called untracked is no entry the index held when git read, and
// the entries of the index whose content changed are moved entries of the next read anyway).
// Folders themselves are left out: a folder read again as a whole costs a status of it, which a
// burst of writes would then pay on every refresh.
QStringList entriesToReread(const StatusMap &status, const FileTreeBuilder::TreeResult &tree, const QString &root,
                            const QStringList &paths)
{
    QSet<QString> entries;
    QStringList folders;
    for (const QString &rel : paths) {
        const FileItem *item = FileTreeBuilder::find(tree.items, root, rel);
        if ((item && item->isDirectory) || status.contains(rel + QLatin1Char('/')))
            folders << rel + QLatin1Char('/');
        else
            entries.insert(rel);
    }
    if (!folders.isEmpty()) {
        for (auto it = status.cbegin(); it != status.cend(); ++it) {
            if (it.value() == FileStatus::untracked || it.key().endsWith(QLatin1Char('/')))
                continue;
            for (const QString &folder : std::as_const(folders)) {
                if (it.key().startsWith(folder)) {
                    entries.insert(it.key());
                    break;
                }
            }
        }
    }
    QStringList reread(entries.cbegin(), entries.cend());
    reread.sort();
    return reread;
}

// The entries a patch of the tree listed that no path of its scope named: written after git's
// read and before their folder was listed again. Shown without git's word, a new file would pass
// for a tracked, unchanged one; so git is asked of them at once, and `tree` and `status` take
// its answer. One round: what is written during it waits for its own event, which the index
// check of the next refresh reads truly. The index's stamp as the read found it; nullopt when
// git failed or the answer cannot be read path by path (a whole refresh reads it then).
std::optional<FileStamp> readUnasked(const Request &request, const QStringList &unasked,
                                     FileTreeBuilder::TreeResult &tree, StatusMap &status, qsizetype &paths)
{
    const Repository &repo = request.repository;
    Request again = request;
    again.base = std::make_shared<const Base>(Base{tree, status, std::nullopt});
    QStringList changed;
    for (const QString &rel : unasked)
        changed.append(repo.path() + QLatin1Char('/') + rel);
    again.changed = changed;
    again.indexMoved = false;
    const GitOutcome<Repository::IndexHolds> holds = repo.indexHolds(pathsToHold(repo.path(), changed));
    if (!holds)
        return std::nullopt;
    const std::optional<QStringList> scope = scopeOf(again, {}, {}, holds.value());
    if (!scope)
        return std::nullopt;
    const GitOutcome<StatusMap> read = repo.getStatusOf(*scope);
    if (!read)
        return std::nullopt;
    StatusMap joined = StatusScope::join(status, *scope, read.value());
    std::optional<FileTreeBuilder::TreeResult> patched = FileTreeBuilder::patchTree(
        tree, repo.path(), *scope, joined, request.showHidden, request.revealedPlanFolders);
    if (!patched)
        return std::nullopt;
    tree = std::move(*patched);
    status = std::move(joined);
    paths += scope->size();
    return read.value().indexStamp;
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
    // Paths a refresh before read while the index was rewritten are read again as moved entries.
    const QStringList reread = request.base ? request.base->reread : QStringList();
    const bool indexMoved = request.indexMoved || !reread.isEmpty();
    std::optional<IndexAnchor> now;
    std::optional<Moved> moved = Moved();
    if (indexMoved) {
        moved.reset();
        if (request.base && request.base->anchor && request.changed) {
            Advance advanced = advance(repo, *request.base->anchor, reread, pathsToHold(repo.path(), *request.changed));
            if (advanced.now) {
                now = std::move(advanced.now);
                moved = std::move(advanced.moved);
            } else if (advanced.asGit && (now = readAnchor(repo, true))) {
                moved = movedEntries(repo, *request.base->anchor, *now);
                for (const QString &rel : reread)
                    moved->paths.insert(rel);
            }
        }
    }
    // What the index holds of the paths named, read only when a scope can be: the tree shown is
    // no proof that a file in it is tracked.
    std::optional<Repository::IndexHolds> holds = Repository::IndexHolds();
    if (moved && request.base && request.changed && request.base->tree.ok()
        && !(request.changed->isEmpty() && moved->paths.isEmpty())) {
        // Read with the entries that moved, when those came from the index itself.
        GitOutcome<Repository::IndexHolds> held = moved->fromIndex
                                                      ? GitOutcome<Repository::IndexHolds>(moved->holds)
                                                      : repo.indexHolds(pathsToHold(repo.path(), *request.changed));
        holds = held ? std::optional(std::move(held.value())) : std::nullopt;
    }
    const std::optional<QStringList> scope =
        moved && holds ? scopeOf(request, moved->paths, now ? now->staged : QHash<QString, QByteArray>(), *holds,
                                 QSet<QString>(moved->entries.keyBegin(), moved->entries.keyEnd()))
                       : std::nullopt;
    if (scope) {
        // Against the index alone only while the index and HEAD are where the base found them;
        // after they moved, against what is staged now when only entries moved.
        std::optional<StatusMap> filesOnly;
        // The paths whose answer git gave: read again by the next refresh when the index was
        // rewritten while git read it.
        QStringList byGit;
        if (!scope->isEmpty() && !indexMoved)
            filesOnly = filesAgainstIndex(request, *scope, *holds);
        else if (!scope->isEmpty() && request.changed->isEmpty())
            filesOnly = entriesAgainstHead(request, *scope, *moved, *request.base->anchor, *now, byGit);
        if (!filesOnly || !indexMoved)
            byGit = *scope;
        result->filesOnly = filesOnly.has_value();
        const GitOutcome<StatusMap> scoped = filesOnly ? GitOutcome<StatusMap>(std::move(*filesOnly))
                                             : scope->isEmpty() ? GitOutcome<StatusMap>(StatusMap())
                                                                : repo.getStatusOf(*scope);
        if (!scoped) {
            result->failure = scoped.failure();
            return result;
        }
        result->status = StatusScope::join(request.base->status, *scope, scoped.value());
        QStringList unasked;
        std::optional<FileTreeBuilder::TreeResult> tree =
            FileTreeBuilder::patchTree(request.base->tree, repo.path(), *scope, result->status, request.showHidden,
                                       request.revealedPlanFolders, &unasked);
        qsizetype paths = scope->size();
        std::optional<FileStamp> unaskedRead;
        if (tree && !unasked.isEmpty()) {
            unaskedRead = readUnasked(request, unasked, *tree, result->status, paths);
            if (!unaskedRead)
                tree.reset();
            byGit += unasked;
        }
        if (tree) {
            result->tree = std::move(*tree);
            result->scoped = true;
            result->indexRead = indexMoved;
            result->paths = paths;
            // What this read vouches for: the index it read. A write that came while git read
            // leaves it vouching for the rest (the entries it did not move are the same in both),
            // and what git read is read again with the entries that write moved: a burst of
            // writes never costs a read of everything.
            const IndexAnchor *anchor = indexMoved ? &*now
                                        : request.base->anchor ? &*request.base->anchor
                                                               : nullptr;
            const bool steady = anchor && (scope->isEmpty() || scoped.value().indexStamp == anchor->index)
                                && (!unaskedRead || *unaskedRead == anchor->index)
                                && repo.indexStamp() == anchor->index;
            if (anchor) {
                result->anchor = *anchor;
                if (!steady)
                    result->reread = entriesToReread(result->status, result->tree, repo.path(), byGit);
            }
            if (steady && indexMoved)
                result->status.indexStamp = anchor->index;
            else if (!steady)
                result->status.indexStamp = FileStamp{};
        }
    }
    if (!result->scoped) {
        std::optional<IndexAnchor> anchor = readAnchor(repo, false);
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
        result->anchor = anchorOf(repo, std::move(anchor), result->status);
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

std::optional<IndexAnchor> readAnchor(const Repository &repo, bool withHidden,
                                      std::shared_ptr<const IndexEntries> known, const FileStamp &knownRead)
{
    IndexAnchor anchor;
    anchor.index = repo.indexStamp();
    if (!anchor.index.exists)
        return std::nullopt;
    // The index's bits are listed beside what is staged: each reads the whole index.
    std::optional<Background::Piece<GitOutcome<QHash<QString, HiddenFromStatus>>>> hidden;
    if (withHidden)
        hidden.emplace([repo] { return repo.getHiddenEntries(); });
    // Its entries, so that the next write is read from the index against them: those the caller
    // read already when they are of this index.
    Background::Piece<std::shared_ptr<const IndexEntries>> entries(
        [path = anchor.index.path, stamp = anchor.index, known = std::move(known), knownRead]() {
            if (known && knownRead == stamp)
                return known;
            const std::optional<IndexEntries::Compared> read = IndexEntries::read(path, nullptr, {}, 0);
            return read && read->read.stamp == stamp ? read->entries : std::shared_ptr<const IndexEntries>();
        });
    const GitOutcome<QByteArray> head = repo.headCommit();
    const GitOutcome<std::optional<QHash<QString, QByteArray>>> staged =
        head && !head.value().isEmpty() ? repo.stagedEntries(kStagedBytes)
                                        : GitOutcome<std::optional<QHash<QString, QByteArray>>>(std::nullopt);
    const std::optional<GitOutcome<QHash<QString, HiddenFromStatus>>> bits =
        hidden ? std::optional(hidden->join()) : std::nullopt;
    if (!head || head.value().isEmpty() || !staged || !staged.value() || (bits && !*bits)
        || !(repo.indexStamp() == anchor.index))
        return std::nullopt;
    anchor.head = head.value();
    anchor.staged = std::move(*staged.value());
    anchor.entries = entries.join();
    if (!bits)
        return anchor;
    anchor.hidden = bits->value();
    // A HEAD that names the same commit again names the same tree: what was staged against it holds.
    const GitOutcome<QByteArray> headAfter = repo.headCommit();
    if (!headAfter || headAfter.value() != anchor.head)
        return std::nullopt;
    return anchor;
}

std::optional<IndexAnchor> confirmAnchor(const Repository &repo, std::optional<IndexAnchor> anchor)
{
    if (!anchor)
        return std::nullopt;
    // Kept by the repository for the index's stamp: after a status, no read of its own.
    const GitOutcome<QHash<QString, HiddenFromStatus>> hidden = repo.getHiddenEntries();
    if (!hidden || !(repo.indexStamp() == anchor->index))
        return std::nullopt;
    // A HEAD that names the same commit again names the same tree: what was staged against it holds.
    const GitOutcome<QByteArray> head = repo.headCommit();
    if (!head || head.value() != anchor->head)
        return std::nullopt;
    anchor->hidden = hidden.value();
    return anchor;
}

std::optional<IndexAnchor> anchorOf(const Repository &repo, std::optional<IndexAnchor> anchor, const StatusMap &status)
{
    if (!anchor || !(status.indexStamp == anchor->index))
        return std::nullopt;
    return confirmAnchor(repo, std::move(anchor));
}

QString goneText(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return QStringLiteral("The repository '%1' is gone: its folder or its .git folder was moved, replaced or deleted. "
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
                 m_indexMoved, paths(), waitedMs()};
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
