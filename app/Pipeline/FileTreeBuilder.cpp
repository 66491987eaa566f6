#include "FileTreeBuilder.h"
#include "FileChangeList.h"
#include "FileTreeListing.h"

#include <Platform/Background.h>
#include <Platform/FileName.h>

#include <QCollator>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using FileTreeListing::Node;

namespace {

// The tree holds one item per file: its name, its folder (shared), the flags and a status, and
// for a folder its children. Anything more is paid once per file of the working tree.
static_assert(sizeof(FileItem) <= 72, "a FileItem is held once per file of the tree");

Node nodeAt(const QString &path, const QString &relPath)
{
    Node node;
    node.folder = ItemFolderRef(new ItemFolder(path));
    node.relPath = relPath;
    return node;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool isModifiedStatus(const std::optional<FileStatus> &status)
{
    return status
        && (*status == FileStatus::modified || *status == FileStatus::added || *status == FileStatus::conflicted
            || *status == FileStatus::renamed);
}

// Whether a listed name is left out: "." and "..", git's own folder (or its file, in a
// submodule or linked worktree) always; other hidden names unless asked for.
bool skipped(const char *name, bool showHidden)
{
    if (name[0] != '.')
        return false;
    if (!showHidden || name[1] == '\0' || std::strcmp(name, "..") == 0)
        return true;
    return std::strcmp(name, ".git") == 0;
}

// Whether git's walk for untracked files looks at a name the tree leaves out: every one but
// "." and ".." and git's own folder.
bool gitSeesHidden(const char *name)
{
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strcmp(name, ".git") != 0;
}

bool isSpecsFolder(const QString &path)
{
    const QStringView name = QStringView(path).sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name == QLatin1String("specs") || name == QLatin1String("spec");
}

// Lists one folder into `node.items` without following links; returns errno on failure, 0 on
// success.
int listFolder(Node &node, bool showHidden, const QSet<QString> &revealedPlanFolders)
{
    // Names that are not UTF-8 keep their bytes, so each stays one distinct, reachable entry.
    const QByteArray encoded = FileName::encode(node.path());
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return errno;
    const int fd = ::dirfd(dir);
    const bool inSpecs = isSpecsFolder(node.path());
    // The names are sorted first and the items made once, in order and in a list of their exact
    // size: a list grown item by item would be copied as it grows and keep room it never uses.
    struct Listed {
        QString name;
        bool isDir;
    };
    thread_local std::vector<Listed> listed;
    listed.clear();
    node.hidden.clear();
    node.special.clear();
    node.hasGitEntry = false;
    while (dirent *ent = ::readdir(dir)) {
        // A specs folder's ".plans" is listed by its own rule below, once it is known to be a folder.
        const bool plans = inSpecs && std::strcmp(ent->d_name, ".plans") == 0;
        const bool hidden = !plans && skipped(ent->d_name, showHidden);
        if (hidden && !gitSeesHidden(ent->d_name)) {
            node.hasGitEntry = node.hasGitEntry || std::strcmp(ent->d_name, ".git") == 0;
            continue;
        }
        // An entry removed between listing and stat is simply not there any more.
        const std::optional<unsigned char> typed = FileTreeListing::typeOf(fd, *ent);
        if (!typed)
            continue;
        const unsigned char type = *typed;
        const bool isDir = type == DT_DIR;
        // Left out of the tree, but git's status may still name it: the search for untracked
        // files reads these instead of listing the folder again.
        if (hidden
            || (plans && (isDir ? !revealedPlanFolders.contains(node.path() + QLatin1String("/.plans")) : !showHidden))) {
            node.hidden.push_back({QByteArray(ent->d_name), isDir, !isDir && type != DT_REG && type != DT_LNK});
            continue;
        }
        // The name is read in place: the decoded string is the one the tree keeps.
        listed.push_back({FileName::decode(QByteArray::fromRawData(ent->d_name, qsizetype(std::strlen(ent->d_name)))),
                          isDir});
        if (!isDir && type != DT_REG && type != DT_LNK)
            node.special.append(listed.back().name);
    }
    ::closedir(dir);
    std::stable_sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return FileTreeBuilder::compareNames(a.name, b.name) < 0;
    });
    node.items.reserve(qsizetype(listed.size()));
    for (Listed &entry : listed)
        node.items.append(FileItem(node.folder, std::move(entry.name), entry.isDir));
    listed.clear();
    return 0;
}

// What a status says of the entries of one folder.
struct FolderMarks {
    struct Named {
        QString name;
        FileStatus status;
        HiddenFromStatus hidden = HiddenFromStatus::no;
    };
    std::vector<Named> named;      // the entries the status names
    std::vector<Named> newFolders; // the folders git names whole as new ("dir/")
    std::vector<QString> above;    // the entries a change lies below
};

// A status by the folder its entries are in (relative, "" for the root): a folder's items are
// marked after one look-up, rather than one per item of the tree.
using MarksByFolder = QHash<QString, FolderMarks>;

std::pair<QString, QString> folderAndName(const QString &rel)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? std::pair(QString(), rel) : std::pair(rel.first(slash), rel.sliced(slash + 1));
}

MarksByFolder marksOf(const FileTreeBuilder::StatusMap &status)
{
    MarksByFolder marks;
    QSet<QString> above;
    for (auto it = status.constBegin(); it != status.constEnd(); ++it) {
        const QString &key = it.key();
        // A new folder's entry ("dir/") names no item by its key: it is marked below.
        if (!key.isEmpty() && !key.endsWith(QLatin1Char('/'))) {
            auto [folder, name] = folderAndName(key);
            marks[folder].named.push_back({std::move(name), it.value(), status.hidden.value(key, HiddenFromStatus::no)});
        }
        const std::optional<FileChangeList::ChangedPath> changed = FileChangeList::changedPath(key, it.value());
        if (!changed)
            continue;
        if (changed->newFolder) {
            auto [folder, name] = folderAndName(changed->rel);
            marks[folder].newFolders.push_back({std::move(name), it.value()});
        }
        // Every folder above a change is marked, whatever the change (a deleted file included,
        // which has no row of its own).
        for (qsizetype slash = changed->rel.lastIndexOf(u'/'); slash > 0;
             slash = changed->rel.lastIndexOf(u'/', slash - 1)) {
            const QString at = changed->rel.first(slash);
            if (above.contains(at))
                break;
            above.insert(at);
            auto [folder, name] = folderAndName(at);
            marks[folder].above.push_back(std::move(name));
        }
    }
    return marks;
}

// Everything inside a folder git lists as new is new as well: git names the folder alone.
void markUntrackedInside(QList<FileItem> &items)
{
    for (FileItem &item : items) {
        if (!item.fileStatus)
            item.fileStatus = FileStatus::untracked;
        if (item.children) {
            markUntrackedInside(*item.children);
            if (!item.children->isEmpty())
                item.isModified = true;
        }
    }
}

// The items of `items` by name, looked up once per change: a large folder with many changes
// is not scanned once for each.
class ItemsByName {
public:
    ItemsByName(QList<FileItem> &items, size_t lookups) : m_items(items)
    {
        if (lookups < 8)
            return;
        m_index.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            m_index.insert(QStringView(items.at(i).name()), i);
    }
    FileItem *find(const QString &name)
    {
        if (m_index.isEmpty()) {
            for (FileItem &item : m_items) {
                if (item.name() == name)
                    return &item;
            }
            return nullptr;
        }
        const auto it = m_index.constFind(QStringView(name));
        return it == m_index.constEnd() ? nullptr : &m_items[*it];
    }

private:
    QList<FileItem> &m_items;
    QHash<QStringView, qsizetype> m_index;
};

// Gives `node`'s folders their children and its entries their marks. `wholeTree`: the walk
// began at the tree's root, and every mark of `marks` is set here; else only the statuses,
// and what lies above or in a new folder is for the caller (patchTree) to mark.
void assemble(Node &node, const MarksByFolder &marks, bool wholeTree)
{
    const auto here = marks.constFind(node.relPath);
    if (here != marks.constEnd() && !here->named.empty()) {
        ItemsByName byName(node.items, here->named.size());
        for (const FolderMarks::Named &named : here->named) {
            if (FileItem *item = byName.find(named.name)) {
                item->fileStatus = named.status;
                item->hiddenFromStatus = named.hidden;
            }
        }
    }
    size_t folders = 0;
    for (FileItem &item : node.items) {
        if (item.fileStatus == FileStatus::untracked)
            node.hasUntrackedBelow = true;
        if (item.isDirectory) {
            Node &child = *node.below[folders++];
            item.isModified = isModifiedStatus(item.fileStatus) || child.hasUntrackedBelow;
            node.hasUntrackedBelow = node.hasUntrackedBelow || child.hasUntrackedBelow;
            item.children = std::move(child.items);
            child.items = {};
        } else {
            item.isModified = isModifiedStatus(item.fileStatus);
        }
    }
    if (!wholeTree || here == marks.constEnd() || (here->above.empty() && here->newFolders.empty()))
        return;
    ItemsByName byName(node.items, here->above.size() + here->newFolders.size());
    for (const QString &name : here->above) {
        if (FileItem *item = byName.find(name))
            item->isModified = true;
    }
    for (const FolderMarks::Named &folder : here->newFolders) {
        FileItem *item = byName.find(folder.name);
        if (!item || !item->isDirectory)
            continue;
        item->fileStatus = folder.status;
        if (item->children) {
            markUntrackedInside(*item->children);
            item->isModified = item->isModified || !item->children->isEmpty();
        }
    }
}

} // namespace

int FileTreeBuilder::compareNames(const QString &a, const QString &b)
{
    // QCollator is not safe to share between threads and costly to create, so each
    // pool thread keeps its own.
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator.compare(a, b);
}


Background::Lane &FileTreeBuilder::walkLane()
{
    // Leaves cores for the UI thread and for git, which usually runs beside the walk. Never
    // destroyed: a walk still running at exit keeps using it.
    static auto *lane = new Background::Lane(qMax(2, QThread::idealThreadCount() - 2));
    return *lane;
}

std::shared_ptr<FileTreeBuilder::Listing> FileTreeBuilder::listTree(const QString &folder, bool showHidden,
                                                                    const QSet<QString> &revealedPlanFolders,
                                                                    std::stop_token stop)
{
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return listFrom(root, QString(), showHidden, revealedPlanFolders, std::move(stop));
}

std::shared_ptr<FileTreeBuilder::Listing> FileTreeBuilder::listFrom(const QString &root, const QString &rel,
                                                                    bool showHidden,
                                                                    const QSet<QString> &revealedPlanFolders,
                                                                    std::stop_token stop)
{
    auto listing = std::make_shared<Listing>();
    std::deque<Node> &nodes = listing->nodes;
    nodes.push_back(nodeAt(root, rel));
    if (const int err = listFolder(nodes.front(), showHidden, revealedPlanFolders); err != 0) {
        if (err != ENOENT)
            listing->error = QStringLiteral("Cannot read folder %1: %2").arg(root, errnoText(err));
        return listing;
    }

    auto &levels = listing->levels;
    levels.push_back({&nodes.front()});
    while (true) {
        std::vector<Node *> next;
        for (Node *node : levels.back()) {
            for (const FileItem &item : std::as_const(node->items)) {
                // Folders come first.
                if (!item.isDirectory)
                    break;
                nodes.push_back(nodeAt(node->path() + QLatin1Char('/') + item.name(),
                                       node->relPath.isEmpty() ? item.name()
                                                               : node->relPath + QLatin1Char('/') + item.name()));
                node->below.push_back(&nodes.back());
                next.push_back(&nodes.back());
            }
        }
        // A walk of a million folders takes minutes on a slow disk: one nobody will use ends
        // between folders rather than at its end.
        if (next.empty() || stop.stop_requested())
            break;
        Background::forEach(walkLane(), next, [showHidden, &revealedPlanFolders, &stop](Node *node) {
            if (stop.stop_requested())
                return;
            const int err = listFolder(*node, showHidden, revealedPlanFolders);
            // A folder that vanished mid-walk is not an unreadable one.
            node->unreadable = err != 0 && err != ENOENT;
        });
        for (Node *node : next) {
            if (node->unreadable)
                listing->unreadableFolders.append(node->path());
        }
        levels.push_back(std::move(next));
    }
    return listing;
}

FileTreeBuilder::TreeResult FileTreeBuilder::assembleTree(const std::shared_ptr<Listing> &listing,
                                                          const StatusMap &status)
{
    Q_ASSERT(!listing->used);
    listing->used = true;
    TreeResult result;
    result.error = listing->error;
    result.unreadableFolders = listing->unreadableFolders;
    if (!result.ok() || listing->levels.empty())
        return result;
    const bool wholeTree = listing->nodes.front().relPath.isEmpty();
    const MarksByFolder marks = marksOf(status);
    for (auto level = listing->levels.rbegin(); level != listing->levels.rend(); ++level) {
        if (level->size() == 1)
            assemble(*level->front(), marks, wholeTree);
        else
            Background::forEach(walkLane(), *level,
                                [&marks, wholeTree](Node *node) { assemble(*node, marks, wholeTree); });
    }
    result.items = std::move(listing->nodes.front().items);
    // Freeing the walk's bookkeeping here keeps it off the thread that receives the result.
    listing->nodes.clear();
    listing->levels.clear();
    return result;
}

namespace {

// The item named `name` in `level`, or null.
FileItem *childNamed(QList<FileItem> &level, QStringView name)
{
    for (FileItem &item : level) {
        if (item.name() == name)
            return &item;
    }
    return nullptr;
}

} // namespace

void FileTreeBuilder::markChanges(QList<FileItem> &items, const StatusMap &status)
{
    // Only the paths from the root to each change are visited (and their lists copied), so a
    // refresh that kept most of the tree keeps sharing it.
    for (auto it = status.constBegin(); it != status.constEnd(); ++it) {
        const std::optional<FileChangeList::ChangedPath> changed = FileChangeList::changedPath(it.key(), it.value());
        if (!changed)
            continue;
        const QString &rel = changed->rel;
        const bool newFolder = changed->newFolder;
        QList<FileItem> *level = &items;
        const QList<QStringView> parts = QStringView(rel).split(QLatin1Char('/'));
        for (qsizetype i = 0; i < parts.size() && level; ++i) {
            FileItem *item = childNamed(*level, parts.at(i));
            if (!item)
                break;
            const bool last = i == parts.size() - 1;
            if (!last) {
                // Every folder above a change is marked, whatever the change (a deleted file
                // included, which has no row of its own).
                item->isModified = true;
            } else if (newFolder && item->isDirectory) {
                item->fileStatus = it.value();
                if (item->children) {
                    markUntrackedInside(*item->children);
                    item->isModified = item->isModified || !item->children->isEmpty();
                }
            }
            level = item->children ? &*item->children : nullptr;
        }
    }
}

FileTreeBuilder::TreeResult FileTreeBuilder::buildTree(const QString &folder, const StatusMap &status, bool showHidden,
                                                       const QSet<QString> &revealedPlanFolders)
{
    return assembleTree(listTree(folder, showHidden, revealedPlanFolders), status);
}

bool FileTreeBuilder::containsUnversionedFiles(const QList<FileItem> &items)
{
    for (const FileItem &item : items) {
        if (item.fileStatus == FileStatus::untracked)
            return true;
        if (item.children && containsUnversionedFiles(*item.children))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// A refresh of what changed

namespace {

QString relChild(const QString &rel, const QString &name)
{
    return rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
}

// Whether an untracked file lies below the folder `item`, read from the marks a build gave it
// where they tell: a folder is marked for its own status or for an untracked file below.
bool untrackedBelow(const FileItem &item)
{
    if (!item.isModified)
        return false;
    if (!isModifiedStatus(item.fileStatus))
        return true;
    return item.children && FileTreeBuilder::containsUnversionedFiles(*item.children);
}

bool anyUntracked(const QList<FileItem> &items)
{
    for (const FileItem &item : items) {
        if (item.fileStatus == FileStatus::untracked || (item.isDirectory && untrackedBelow(item)))
            return true;
    }
    return false;
}

bool isAtOrBelow(const QString &path, const QString &folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == u'/');
}

} // namespace

struct FileTreeBuilder::Patch {
    const StatusMap &status;
    bool showHidden;
    const QSet<QString> &revealedPlanFolders;
    QStringList listedAgain;    ///< folders listed again (absolute)
    QStringList walked;         ///< folders walked whole (absolute)
    QStringList unreadable;     ///< what the walks could not list
    QStringList unasked;        ///< new entries no path of the scope names (relative)
    bool ok = true;

    std::optional<FileStatus> statusOf(const QString &rel) const
    {
        const auto it = status.constFind(rel);
        return it == status.constEnd() ? std::nullopt : std::optional<FileStatus>(*it);
    }

    // An entry seen for the first time, or one the change names: a folder is walked whole.
    FileItem fresh(const ItemFolderRef &folder, const QString &rel, const QString &name, bool isDir)
    {
        FileItem item(folder, name, isDir);
        item.fileStatus = statusOf(relChild(rel, name));
        item.hiddenFromStatus = status.hidden.value(relChild(rel, name), HiddenFromStatus::no);
        if (!isDir) {
            item.isModified = isModifiedStatus(item.fileStatus);
            return item;
        }
        const QString path = item.url();
        TreeResult below = assembleTree(listFrom(path, relChild(rel, name), showHidden, revealedPlanFolders), status);
        walked.append(path);
        unreadable += below.unreadableFolders;
        item.children = std::move(below.items);
        item.isModified = isModifiedStatus(item.fileStatus) || anyUntracked(*item.children);
        return item;
    }
};

QList<FileItem> FileTreeBuilder::patchLevel(const QList<FileItem> &old, const QString &path, const QString &rel,
                                            const QStringList &scope, Patch &patch)
{
    QSet<QString> direct;
    QHash<QString, QStringList> deeper;
    for (const QString &changed : scope) {
        const QString tail = rel.isEmpty() ? changed : changed.sliced(rel.size() + 1);
        const qsizetype slash = tail.indexOf(QLatin1Char('/'));
        if (slash < 0)
            direct.insert(tail);
        else
            deeper[tail.left(slash)].append(changed);
    }
    QHash<QString, qsizetype> byName;
    byName.reserve(old.size());
    for (qsizetype i = 0; i < old.size(); ++i)
        byName.insert(old.at(i).name(), i);
    // A folder the change goes into must still be one we know; if not, the folder holding it
    // is listed again.
    bool relist = !direct.isEmpty();
    for (auto it = deeper.cbegin(); it != deeper.cend() && !relist; ++it) {
        const auto known = byName.constFind(it.key());
        relist = known == byName.constEnd() || !old.at(*known).children;
    }

    const auto descend = [&](FileItem &item, const QStringList &below) {
        const QString itemRel = relChild(rel, item.name());
        item.children = patchLevel(*item.children, item.url(), itemRel, below, patch);
        item.fileStatus = patch.statusOf(itemRel);
        item.isModified = isModifiedStatus(item.fileStatus) || anyUntracked(*item.children);
    };

    if (!relist) {
        QList<FileItem> items = old;
        for (auto it = deeper.cbegin(); it != deeper.cend() && patch.ok; ++it)
            descend(items[byName.value(it.key())], it.value());
        return items;
    }

    Node node = nodeAt(path, rel);
    if (listFolder(node, patch.showHidden, patch.revealedPlanFolders) != 0) {
        patch.ok = false;
        return {};
    }
    patch.listedAgain.append(path);
    QList<FileItem> items;
    items.reserve(node.items.size());
    for (const FileItem &entry : std::as_const(node.items)) {
        const auto known = byName.constFind(entry.name());
        const FileItem *before = known == byName.constEnd() ? nullptr : &old.at(*known);
        const bool isNew = !before || before->isDirectory != entry.isDirectory;
        if (isNew && !direct.contains(entry.name()))
            patch.unasked.append(relChild(rel, entry.name()));
        if (direct.contains(entry.name()) || isNew || (entry.isDirectory && !before->children)) {
            items.append(patch.fresh(node.folder, rel, entry.name(), entry.isDirectory));
            continue;
        }
        FileItem item = *before;
        if (const auto below = deeper.constFind(entry.name()); below != deeper.constEnd())
            descend(item, *below);
        items.append(std::move(item));
        if (!patch.ok)
            return {};
    }
    return items;
}

namespace {

// Of `status`, the changes whose marks a patch of `scope` must set again: those at or below a
// path of the scope, whose items it made anew, and for each folder above one (whose mark it
// reset) one change below it, if any. The rest of the tree kept its lists, and with them the
// marks of a status that is the same there; marking every change again would copy every list a
// change lies in, which on a large repository is most of the tree.
StatusMap marksToRenew(const StatusMap &status, const QStringList &scope)
{
    const QSet<QString> scoped(scope.cbegin(), scope.cend());
    QSet<QString> above;
    for (const QString &rel : scope) {
        for (qsizetype slash = rel.lastIndexOf(u'/'); slash > 0; slash = rel.lastIndexOf(u'/', slash - 1))
            above.insert(rel.left(slash));
    }
    StatusMap renew;
    for (auto it = status.constBegin(); it != status.constEnd(); ++it) {
        const std::optional<FileChangeList::ChangedPath> changed = FileChangeList::changedPath(it.key(), it.value());
        if (!changed)
            continue;
        const QString &rel = changed->rel;
        bool wanted = false;
        for (QString at = rel; !wanted && !at.isEmpty(); at.truncate(std::max<qsizetype>(at.lastIndexOf(u'/'), 0)))
            wanted = scoped.contains(at);
        // The nearest folder above the change that the patch reset, and every one above it, are
        // marked by this change: they are no longer waiting for one.
        for (qsizetype slash = rel.lastIndexOf(u'/'); slash > 0; slash = rel.lastIndexOf(u'/', slash - 1)) {
            const auto folder = above.constFind(rel.left(slash));
            if (folder == above.constEnd())
                continue;
            wanted = true;
            for (QString at = QString(*folder); !at.isEmpty(); at.truncate(std::max<qsizetype>(at.lastIndexOf(u'/'), 0)))
                above.remove(at);
            break;
        }
        if (wanted)
            renew.insert(it.key(), it.value());
    }
    return renew;
}

} // namespace

std::optional<FileTreeBuilder::TreeResult> FileTreeBuilder::patchTree(const TreeResult &previous, const QString &folder,
                                                                      const QStringList &scope,
                                                                      const StatusMap &status, bool showHidden,
                                                                      const QSet<QString> &revealedPlanFolders,
                                                                      QStringList *unasked)
{
    if (!previous.ok())
        return std::nullopt;
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    Patch patch{status, showHidden, revealedPlanFolders, {}, {}, {}, {}, true};
    TreeResult result;
    result.items = patchLevel(previous.items, root, QString(), scope, patch);
    if (!patch.ok)
        return std::nullopt;
    if (unasked)
        *unasked = std::move(patch.unasked);
    // What was unreadable and has been listed again, or lay in a folder walked again, is
    // what those listings say now.
    for (const QString &before : previous.unreadableFolders) {
        const bool seenAgain = patch.listedAgain.contains(before)
                               || std::any_of(patch.walked.cbegin(), patch.walked.cend(),
                                              [&before](const QString &w) { return isAtOrBelow(before, w); });
        if (!seenAgain)
            result.unreadableFolders.append(before);
    }
    result.unreadableFolders += patch.unreadable;
    markChanges(result.items, marksToRenew(status, scope));
    return result;
}

const FileItem *FileTreeBuilder::find(const QList<FileItem> &tree, const QString &folder, const QString &rel)
{
    const QList<FileItem> *level = &tree;
    QString at = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const FileItem *found = nullptr;
    for (const QString &part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!level)
            return nullptr;
        at += QLatin1Char('/') + part;
        found = nullptr;
        for (const FileItem &item : *level) {
            if (item.hasUrl(at)) {
                found = &item;
                break;
            }
        }
        if (!found)
            return nullptr;
        level = found->children ? &*found->children : nullptr;
    }
    return found;
}
