#include "FileTreeModel.h"

#include "Extensions/PlainToolTip.h"

#include "ViewModels/Tree/FileTreeState.h"
#include "Platform/Background.h"
#include "ViewModels/Tree/FileTreePartition.h"

struct FileTreeModel::Node {
    FileItem item;           // a copy: the item's child list is implicitly shared, not duplicated
    bool group = false;
    bool rowModifiedView = false;
    Node *parent = nullptr;
    int row = 0;
    bool built = false;
    std::vector<std::unique_ptr<Node>> children;

    void add(const FileItem &child, bool modifiedView)
    {
        auto node = std::make_unique<Node>();
        node->item = child;
        node->rowModifiedView = modifiedView;
        node->parent = this;
        node->row = int(children.size());
        children.push_back(std::move(node));
    }
};

FileTreeModel::FileTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    m_root->built = true;
}

FileTreeModel::~FileTreeModel() = default;

void FileTreeModel::setItems(const QList<FileItem> &items, bool isModifiedFilesView)
{
    const FileTreePartition::Split split = FileTreePartition::split(items, isModifiedFilesView);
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
    if (isModifiedFilesView && !split.unversioned.isEmpty()) {
        FileItem groupItem;
        groupItem.url = FileTreeState::unversionedKey();
        groupItem.isDirectory = true;
        m_root->add(groupItem, false);
        Node *group = m_root->children.back().get();
        group->group = true;
        group->built = true;
        // Rows inside the group are drawn as in the whole tree.
        for (const FileItem &item : split.unversioned)
            group->add(item, false);
    }
    endResetModel();
    Background::release(std::move(old));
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
                if (path == child->item.url)
                    return createIndex(child->row, 0, child.get());
                continue;
            }
            if (child->item.url == path)
                return createIndex(child->row, 0, child.get());
            if (child->item.isDirectory && path.startsWith(child->item.url + QLatin1Char('/'))) {
                next = child.get();
                break;
            }
        }
        if (!next && group) {
            // An untracked item (or one inside an untracked folder) lives in the group.
            for (const auto &child : childrenOf(group)) {
                if (child->item.url == path)
                    return createIndex(child->row, 0, child.get());
                if (child->item.isDirectory && path.startsWith(child->item.url + QLatin1Char('/'))) {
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
        return node->group ? groupTitle() : node->item.name();
    case Qt::ToolTipRole:
        return node->group ? QVariant() : QVariant(plainToolTip(node->item.url));
    case PathRole:
        return node->item.url;
    case IsDirectoryRole:
        return node->item.isDirectory;
    case IsGroupRole:
        return node->group;
    case RowModifiedViewRole:
        return node->rowModifiedView;
    case GroupCountRole:
        return node->group ? QVariant(int(node->children.size())) : QVariant();
    default:
        return {};
    }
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
    return result;
}
