#include "FileTreeModel.h"

#include "Extensions/PlainToolTip.h"

#include "Pipeline/FileChangeList.h"
#include "ViewModels/Tree/FileChangeListModel.h"
#include "ViewModels/Tree/FileRowPresenter.h"
#include "ViewModels/Tree/FileTreeState.h"
#include "Platform/Background.h"
#include "Platform/FileName.h"
#include "ViewModels/Tree/FileTreePartition.h"

#include <QSet>

struct FileTreeModel::Node {
    FileItem item;           // a copy: the item's child list is implicitly shared, not duplicated
    bool group = false;
    bool rowModifiedView = false;
    Node *parent = nullptr;
    int row = 0;
    bool built = false;
    std::vector<std::unique_ptr<Node>> children;

    static std::unique_ptr<Node> make(const FileItem &item, bool modifiedView, Node *parent)
    {
        auto node = std::make_unique<Node>();
        node->item = item;
        node->rowModifiedView = modifiedView;
        node->parent = parent;
        return node;
    }

    void add(const FileItem &child, bool modifiedView)
    {
        children.push_back(make(child, modifiedView, this));
        children.back()->row = int(children.size()) - 1;
    }

    // Rows after a structural change at `from`: each child knows its row for parent().
    void renumber(size_t from)
    {
        for (size_t r = from; r < children.size(); ++r)
            children[r]->row = int(r);
    }

    // The rows a change left alone keep their order; a change that reorders them (another
    // collation) is no exact edit: the caller resets instead.
    int diffableCount() const { return int(children.size()) - (!children.empty() && children.back()->group ? 1 : 0); }
};

namespace {

bool itemHasChildren(const FileItem &item)
{
    return item.isDirectory && item.children && !item.children->isEmpty();
}

const QList<FileItem> &childItems(const FileItem &item)
{
    static const QList<FileItem> none;
    return item.children ? *item.children : none;
}

} // namespace

FileTreeModel::FileTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    m_root->built = true;
}

FileTreeModel::~FileTreeModel() = default;

void FileTreeModel::setItems(const QList<FileItem> &items, bool isModifiedFilesView)
{
    if (items.isEmpty() && m_root->children.empty() && isModifiedFilesView == m_modifiedView)
        return;
    const FileTreePartition::Split split = FileTreePartition::split(items, isModifiedFilesView);
    // Another view, or a first tree: nothing on screen carries over, so one reset says it all.
    if (isModifiedFilesView != m_modifiedView || m_root->children.empty() || !applyTopLevel(split))
        reset(split, isModifiedFilesView);
}

void FileTreeModel::reset(const FileTreePartition::Split &split, bool isModifiedFilesView)
{
    beginResetModel();
    m_modifiedView = isModifiedFilesView;
    // The old rows may be the last owners of the previous tree (100,000 items in a large
    // repository): they are freed on the pool, once the reset has told the views to drop them.
    std::shared_ptr<Node> old(std::move(m_root));
    m_root = std::make_unique<Node>();
    m_root->built = true;
    m_root->children.reserve(size_t(split.main.size()) + 1);
    for (const FileItem &item : split.main)
        m_root->add(item, isModifiedFilesView);
    if (isModifiedFilesView && !split.unversioned.isEmpty())
        addGroup(split.unversioned);
    endResetModel();
    Background::release(std::move(old));
}

void FileTreeModel::addGroup(const QList<FileItem> &unversioned)
{
    FileItem groupItem;
    groupItem.setUrl(FileTreeState::unversionedKey());
    groupItem.isDirectory = true;
    m_root->add(groupItem, false);
    Node *group = m_root->children.back().get();
    group->group = true;
    group->built = true;
    // Rows inside the group are rows of the changes list: each gets its tick box, which only
    // the user ticks.
    for (const FileItem &item : unversioned)
        group->add(item, true);
}

bool FileTreeModel::applyTopLevel(const FileTreePartition::Split &split)
{
    // A tree with nothing in common with the one shown (another repository) is a new tree.
    const int held = m_root->diffableCount();
    bool shared = split.main.isEmpty() || held == 0;
    if (!shared) {
        QSet<FileItem> incoming;
        incoming.reserve(split.main.size());
        for (const FileItem &item : split.main)
            incoming.insert(item);
        for (int r = 0; r < held && !shared; ++r)
            shared = incoming.contains(m_root->children[size_t(r)]->item);
    }
    if (!shared || !applyLevel(m_root.get(), split.main, m_modifiedView))
        return false;

    const bool wantGroup = m_modifiedView && !split.unversioned.isEmpty();
    const bool hasGroup = !m_root->children.empty() && m_root->children.back()->group;
    const int groupRow = int(m_root->children.size()) - 1;
    if (hasGroup && !wantGroup) {
        beginRemoveRows({}, groupRow, groupRow);
        m_root->children.pop_back();
        endRemoveRows();
    } else if (!hasGroup && wantGroup) {
        beginInsertRows({}, groupRow + 1, groupRow + 1);
        addGroup(split.unversioned);
        endInsertRows();
    } else if (hasGroup) {
        Node *group = m_root->children.back().get();
        const size_t before = group->children.size();
        if (!applyLevel(group, split.unversioned, true))
            return false;
        if (group->children.size() != before) {
            const QModelIndex row = createIndex(group->row, 0, group);
            Q_EMIT dataChanged(row, row, {GroupCountRole});
        }
    }
    return true;
}

QModelIndex FileTreeModel::indexOf(Node *node) const
{
    return node == m_root.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

bool FileTreeModel::applyLevel(Node *parent, const QList<FileItem> &items, bool rowModifiedView)
{
    std::vector<std::unique_ptr<Node>> &live = parent->children;
    const int count = int(items.size());
    // Rows whose own data changed; only a change allocates.
    std::vector<int> changed;

    // Most refreshes find every row where it was: compare pairwise, by path, in place.
    int same = 0;
    const int held = parent->diffableCount();
    while (same < count && same < held && live[size_t(same)]->item == items[same]) {
        if (!updateRow(live[size_t(same)].get(), items[same], changed))
            return false;
        ++same;
    }

    if (same < count || same < held) {
        // Copies, not views: a row removed below must not leave a key that reads freed memory.
        QSet<FileItem> incoming;
        QSet<FileItem> kept;
        incoming.reserve(count - same);
        for (int i = same; i < count; ++i)
            incoming.insert(items[i]);
        kept.reserve(held - same);
        for (int r = same; r < held; ++r)
            kept.insert(live[size_t(r)]->item);

        const QModelIndex parentIndex = indexOf(parent);
        int pos = same;
        int i = same;
        for (;;) {
            const int rows = parent->diffableCount();
            if (pos < rows && !incoming.contains(live[size_t(pos)]->item)) {
                int last = pos;
                while (last + 1 < rows && !incoming.contains(live[size_t(last + 1)]->item))
                    ++last;
                beginRemoveRows(parentIndex, pos, last);
                live.erase(live.begin() + pos, live.begin() + last + 1);
                parent->renumber(size_t(pos));
                endRemoveRows();
                continue;
            }
            if (i < count && !kept.contains(items[i])) {
                int last = i;
                while (last + 1 < count && !kept.contains(items[last + 1]))
                    ++last;
                beginInsertRows(parentIndex, pos, pos + (last - i));
                live.reserve(live.size() + size_t(last - i + 1));
                for (int n = i; n <= last; ++n)
                    live.insert(live.begin() + pos + (n - i), Node::make(items[n], rowModifiedView, parent));
                parent->renumber(size_t(pos));
                endInsertRows();
                pos += last - i + 1;
                i = last + 1;
                continue;
            }
            if (i >= count && pos >= rows)
                break;
            // Both sides hold the row here, or the kept rows were reordered.
            if (i >= count || pos >= rows || !(live[size_t(pos)]->item == items[i]))
                return false;
            if (!updateRow(live[size_t(pos)].get(), items[i], changed))
                return false;
            ++pos;
            ++i;
        }
    }

    // One dataChanged per run of neighbouring rows.
    for (size_t k = 0; k < changed.size();) {
        size_t end = k;
        while (end + 1 < changed.size() && changed[end + 1] == changed[end] + 1)
            ++end;
        Q_EMIT dataChanged(index(changed[k], 0, indexOf(parent)), index(changed[end], 0, indexOf(parent)));
        k = end + 1;
    }
    return true;
}

bool FileTreeModel::updateRow(Node *node, const FileItem &next, std::vector<int> &changed)
{
    const FileItem &was = node->item;
    const bool hadChildren = node->built ? !node->children.empty() : itemHasChildren(was);
    const bool differs = was.isDirectory != next.isDirectory || was.isModified != next.isModified
        || was.fileStatus != next.fileStatus;
    if (node->built) {
        node->item = next;
        if (!applyLevel(node, childItems(next), false))
            return false;
    } else if (hadChildren != itemHasChildren(next)) {
        // A view was told only whether the row has children: it learns the new answer through
        // rows inserted or removed, so the rows it was told of come first.
        childrenOf(node);
        node->item = next;
        if (!applyLevel(node, childItems(next), false))
            return false;
    } else {
        // No view has seen the children: they are read from the new item when first asked for.
        node->item = next;
    }
    const bool hasChildrenNow = node->built ? !node->children.empty() : itemHasChildren(next);
    if (differs || hadChildren != hasChildrenNow)
        changed.push_back(node->row);
    return true;
}

FileTreeModel::Node *FileTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

const std::vector<std::unique_ptr<FileTreeModel::Node>> &FileTreeModel::childrenOf(Node *node) const
{
    if (!node->built) {
        // Materialising rows that already exist in the data is not a structural change, so no
        // signals: views have not seen these rows yet.
        node->built = true;
        if (node->item.isDirectory && node->item.children) {
            const QList<FileItem> &children = *node->item.children;
            node->children.reserve(size_t(children.size()));
            // Read through a const reference: a non-const walk would detach, copying a list the
            // repository model shares (100,000 items in a large folder).
            for (const FileItem &child : children)
                node->add(child, false);
        }
    }
    return node->children;
}

const FileItem *FileTreeModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    Node *node = nodeOf(index);
    return node->group ? nullptr : &node->item;
}

bool FileTreeModel::isGroup(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && nodeOf(index)->group;
}

QModelIndex FileTreeModel::indexForPath(const QString &path) const
{
    if (path.isEmpty())
        return {};
    Node *node = m_root.get();
    // Descend one level per step: only the folders on the way to `path` are materialised.
    for (;;) {
        Node *next = nullptr;
        Node *group = nullptr;
        for (const auto &child : childrenOf(node)) {
            if (child->group) {
                group = child.get();
                if (child->item.hasUrl(path))
                    return createIndex(child->row, 0, child.get());
                continue;
            }
            if (child->item.hasUrl(path))
                return createIndex(child->row, 0, child.get());
            if (child->item.isDirectory && child->item.holds(path)) {
                next = child.get();
                break;
            }
        }
        if (!next && group) {
            // An untracked item (or one inside an untracked folder) lives in the group.
            for (const auto &child : childrenOf(group)) {
                if (child->item.hasUrl(path))
                    return createIndex(child->row, 0, child.get());
                if (child->item.isDirectory && child->item.holds(path)) {
                    next = child.get();
                    break;
                }
            }
        }
        if (!next)
            return {};
        node = next;
    }
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    Node *node = nodeOf(parent);
    const auto &children = childrenOf(node);
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    Node *parentNode = nodeOf(child)->parent;
    if (!parentNode || parentNode == m_root.get())
        return {};
    return createIndex(parentNode->row, 0, parentNode);
}

int FileTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(nodeOf(parent)).size());
}

int FileTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FileTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    Node *node = nodeOf(parent);
    if (node->built)
        return !node->children.empty();
    // Answered without materialising, so drawing a collapsed folder costs nothing.
    return node->item.isDirectory && node->item.children && !node->item.children->isEmpty();
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const Node *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->group ? groupTitle()
                           : FileName::display(node->item.name()) + hiddenFromStatusMark(node->item.hiddenFromStatus);
    case Qt::ToolTipRole:
        return node->group ? QVariant()
                           : QVariant(plainToolTip(FileName::display(node->item.url())
                                                   + hiddenFromStatusText(node->item.hiddenFromStatus)));
    case PathRole:
        return node->item.url();
    case IsDirectoryRole:
        return node->item.isDirectory;
    case IsGroupRole:
        return node->group;
    case RowModifiedViewRole:
        return node->rowModifiedView;
    case GroupCountRole:
        return node->group ? QVariant(int(node->children.size())) : QVariant();
    case Qt::AccessibleTextRole:
        return spokenName(*node);
    case Qt::CheckStateRole:
        if (!hasCommitBox(index))
            return {};
        return m_isSelected(node->item.url()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

QString FileTreeModel::spokenName(const Node &node)
{
    // What colour and dots say on screen, said in words: the kind of change, and in the flat
    // changes list the folder the file is in.
    if (node.group)
        return QStringLiteral("%1, %2 items").arg(groupTitle()).arg(node.children.size());
    QString name = FileName::display(node.item.name());
    const QString kind = FileChangeList::kindText(node.item.fileStatus, node.item.hiddenFromStatus);
    if (!kind.isEmpty())
        name += QStringLiteral(", ") + kind;
    else if (node.item.isDirectory && node.item.isModified)
        name += QStringLiteral(", holds changes");
    if (node.rowModifiedView) {
        const QString folder = FileChangeListModel::folderNameOf(node.item.url());
        if (!folder.isEmpty())
            name += QStringLiteral(", in ") + folder;
    }
    return name;
}

void FileTreeModel::setCommitSelection(std::function<bool(const QString &)> isSelected,
                                       std::function<void(const QString &, bool)> setSelected)
{
    m_isSelected = std::move(isSelected);
    m_setSelected = std::move(setSelected);
    commitSelectionChanged();
}

void FileTreeModel::commitSelectionChanged()
{
    // The boxes are few and the rows many: only the top level is told; the view repaints its
    // viewport for the rest, and a reader asks each row's state when it reads it.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

bool FileTreeModel::hasCommitBox(const QModelIndex &index) const
{
    const FileItem *item = itemAt(index);
    if (!item || !m_isSelected)
        return false;
    FileRowPresenter::RowInput in;
    in.item = *item;
    in.isModifiedFilesView = nodeOf(index)->rowModifiedView;
    return FileRowPresenter::look(in).showCheckbox;
}

bool FileTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !hasCommitBox(index) || !m_setSelected)
        return false;
    m_setSelected(itemAt(index)->url(), value.value<Qt::CheckState>() == Qt::Checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node *node = nodeOf(index);
    Qt::ItemFlags result = Qt::ItemIsEnabled;
    // Only files become the window's selected file; folders and the group just open and close.
    if (!node->group && !node->item.isDirectory)
        result |= Qt::ItemIsSelectable;
    if (!hasChildren(index))
        result |= Qt::ItemNeverHasChildren;
    if (hasCommitBox(index))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

#include "moc_FileTreeModel.cpp"
