/*
 * Serves the commit dialog's table straight from the view model: each call looks the path up by
 * row number in modifiedFiles() and asks the view model about that path, so no row state is cached
 * here. A tick travels the other way, through setData() to setChecked(), and the view model's
 * changed() signal then brings the repaint. When the list itself is replaced, rowsAboutToChange()
 * and rowsChanged() must arrive as a pair, because they open and close the model reset.
 */
#include "CommitFileRows.h"

#include <Platform/FileName.h>

#include "CommitDialogViewModel.h"
#include "Extensions/PlainToolTip.h"

CommitFileRows::CommitFileRows(CommitDialogViewModel &model, QIcon fileIcon, QBrush kindBrush, QObject *parent)
    : QAbstractTableModel(parent), m_model(model), m_fileIcon(std::move(fileIcon)), m_kindBrush(std::move(kindBrush))
{
    connect(&m_model, &CommitDialogViewModel::rowsAboutToChange, this, &CommitFileRows::beginResetModel);
    connect(&m_model, &CommitDialogViewModel::rowsChanged, this, &CommitFileRows::endResetModel);
    // Ticks and kinds may change with anything the view model says changed; the view repaints
    // only the rows it shows.
    connect(&m_model, &CommitDialogViewModel::changed, this, [this] {
        const int rows = rowCount();
        // With no rows the last index would be row -1, which is invalid. With 5 rows the range
        // runs from (0, 0) to (4, 1); column 2 holds no data to repaint.
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, 1), {Qt::CheckStateRole, Qt::DisplayRole});
    });
}

// The bounds are checked against the current list, so an index kept from a longer one (row 7 when
// 5 remain) is refused before at() could read past the end.
bool CommitFileRows::isRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() && index.column() < columnCount();
}

int CommitFileRows::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_model.modifiedFiles().size());
}

int CommitFileRows::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3; }

QVariant CommitFileRows::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const QString &file = m_model.modifiedFiles().at(index.row());
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return m_model.rowPath(file);
        case Qt::DecorationRole:
            return m_fileIcon;
        case Qt::ToolTipRole:
            return plainToolTip(FileName::display(file));
        case Qt::AccessibleTextRole: {
            // As the row shows it (the path inside the repository), with its kind of change.
            const QString kind = m_model.rowKind(file);
            return kind.isEmpty() ? m_model.rowPath(file) : m_model.rowPath(file) + QStringLiteral(", ") + kind;
        }
        case fileRole:
            return file;
        case Qt::CheckStateRole:
            return m_model.isChecked(file) ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }
    if (index.column() == 1) {
        if (role == Qt::DisplayRole)
            return m_model.rowKind(file);
        if (role == Qt::ForegroundRole)
            return m_kindBrush;
    }
    return {};
}

Qt::ItemFlags CommitFileRows::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    // A flat list: saying so spares the view asking each of twenty thousand rows for children
    // every time it lays them out.
    if (index.column() != 0)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const QString &file = m_model.modifiedFiles().at(index.row());
    // A conflicted row lacks ItemIsEnabled, so the view's standard delegate won't toggle its box.
    // No row is selectable.
    return Qt::ItemNeverHasChildren
        | (m_model.isCheckable(file) ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable);
}

bool CommitFileRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 || !isRow(index))
        return false;
    // Copied, so the path stays valid even if the list changes during setChecked().
    const QString file = m_model.modifiedFiles().at(index.row());
    m_model.setChecked(file, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

#include "moc_CommitFileRows.cpp"
