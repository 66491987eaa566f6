#pragma once

#include <QAbstractTableModel>
#include <QBrush>
#include <QIcon>

class CommitDialogViewModel;

/// The commit dialog's rows as an item model over its view model, which holds every row's
/// state: nothing is made per row, so twenty thousand changed files cost what the view shows of
/// them. Column 0 is the file (its path inside the repository, a check box, the whole path as
/// tool tip and fileRole, the shown path and its kind of change as accessible text), 1 the kind
/// of change, 2 room for a row's button.
/// A row that cannot be ticked (a conflict) is not enabled. Main thread.
class CommitFileRows : public QAbstractTableModel {
    Q_OBJECT
public:
    /// The row's absolute path.
    static constexpr int fileRole = Qt::UserRole + 1;

    /// Follows `model` (which must outlive this): its rows are reset with it, and every change
    /// of it repaints the ticks and kinds. `fileIcon` and `kindBrush` are how rows look.
    CommitFileRows(CommitDialogViewModel &model, QIcon fileIcon, QBrush kindBrush, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// A tick or untick of column 0 goes to the view model, which may refuse it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    /// Whether `index` is one of the rows as they are now.
    bool isRow(const QModelIndex &index) const;

    CommitDialogViewModel &m_model;
    QIcon m_fileIcon;
    QBrush m_kindBrush;
};
