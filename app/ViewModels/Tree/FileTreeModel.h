#pragma once

#include "Models/FileItem.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace FileTreePartition {
struct Split;
}

/// The sidebar tree as a Qt item model: one row per FileItem (identity = its path), folders
/// with their children, and in the changes-only view a last top-level row "Unversioned Files"
/// holding the untracked items.
///
/// One column. Child rows are materialised the first time a view asks for them, so a tree of
/// 100,000 files costs only the rows that were ever shown. `setItems` applies a new tree as
/// exact edits of the rows views have seen: rows gone are removed, new rows inserted, rows whose
/// status or marks changed reported by dataChanged, each by path (a rename or a move is one
/// removal and one insertion). Selection, expansion and scroll positions, which views keep by
/// persistent index, survive. A switch between the whole tree and the changes-only view, a first
/// tree, or a tree with nothing in common with the shown one is a model reset instead; views
/// restore expansion and selection by path after one (`indexForPath`). Main thread only.
class FileTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1, ///< QString: the item's absolute path; the group's key for the group
        IsDirectoryRole,             ///< bool
        IsGroupRole,                 ///< bool: the "Unversioned Files" row
        RowModifiedViewRole,         ///< bool: the changes-only flag this row is drawn with
        GroupCountRole,              ///< int: number of items in the group (group row only)
    };

    explicit FileTreeModel(QObject *parent = nullptr);
    ~FileTreeModel() override;

    /// Shows `items` (top level, display order kept) in place of what is shown. In the changes-only
    /// view untracked items move into the group row; in the whole tree every item stays in place.
    /// Costs a walk of the rows views have materialised, without allocating when nothing changed;
    /// rows never shown are swapped unread. Folder marks are the items' own (`isModified`): a
    /// folder's row changes only when its own mark does.
    void setItems(const QList<FileItem> &items, bool isModifiedFilesView);

    bool isModifiedFilesView() const { return m_modifiedView; }

    /// Where the rows' commit boxes read and write: a row that shows a box (FileRowPresenter)
    /// is user-checkable, with its tick as Qt::CheckStateRole, so a screen reader hears and
    /// toggles it like any box. Without it no row is checkable.
    void setCommitSelection(std::function<bool(const QString &)> isSelected,
                            std::function<void(const QString &, bool)> setSelected);
    /// Says that the commit selection changed: the boxes' state is read again.
    void commitSelectionChanged();
    /// Whether the row shows a commit box.
    bool hasCommitBox(const QModelIndex &index) const;

    /// The item of a row; nullptr for the group row or an invalid index.
    const FileItem *itemAt(const QModelIndex &index) const;
    bool isGroup(const QModelIndex &index) const;

    /// The row showing `path` (an item's path, or the group key), materialising the folders on
    /// the way; invalid when nothing shows it.
    QModelIndex indexForPath(const QString &path) const;

    /// The title of the group row.
    static QString groupTitle() { return QStringLiteral("Unversioned Files"); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    /// The row as a screen reader says it: its name, its kind of change, where it is.
    static QString spokenName(const Node &node);
    const std::vector<std::unique_ptr<Node>> &childrenOf(Node *node) const;
    QModelIndex indexOf(Node *node) const;
    void reset(const FileTreePartition::Split &split, bool isModifiedFilesView);
    void addGroup(const QList<FileItem> &unversioned);
    /// The edits that turn the shown rows into `split`; false when they are no exact edit (the
    /// rows kept changed order, or nothing is kept), and the caller resets.
    bool applyTopLevel(const FileTreePartition::Split &split);
    bool applyLevel(Node *parent, const QList<FileItem> &items, bool rowModifiedView);
    /// Takes `next` into an existing row (same path); appends its row to `changed` when what it
    /// shows changed.
    bool updateRow(Node *node, const FileItem &next, std::vector<int> &changed);

    std::unique_ptr<Node> m_root;
    std::function<bool(const QString &)> m_isSelected;
    std::function<void(const QString &, bool)> m_setSelected;
    bool m_modifiedView = false;
};
