#include "ItemRowsAccessible.h"

#include "AccessibleFactory.h"
#include "AccessibleIndexCache.h"
#include "AccessibleLeaf.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWindow>

#include <utility>

namespace {

constexpr char kItemRowsMarker[] = "itemRowsAccessible";
constexpr char kOnScreenMarker[] = "itemRowsOnScreen";

QVector<QModelIndex> shownTreeRows(const QTreeView *view)
{
    QVector<QModelIndex> rows;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return rows;
    for (QModelIndex at = model->index(0, 0, view->rootIndex()); at.isValid(); at = view->indexBelow(at))
        rows.append(at);
    return rows;
}

// The shown rows that the viewport shows, top to bottom: found from the row under its top edge,
// so the cost follows the viewport's height, not the tree's length.
QVector<QModelIndex> treeRowsOnScreen(const QTreeView *view)
{
    QVector<QModelIndex> rows;
    if (!view->model() || !view->isVisible())
        return rows;
    const QRect shown = view->viewport()->rect();
    QModelIndex at;
    for (int y = 0; y < shown.height() && !at.isValid(); y += 2)
        at = view->indexAt(QPoint(1, y));
    for (at = at.siblingAtColumn(0); at.isValid(); at = view->indexBelow(at)) {
        const QRect rect = view->visualRect(at);
        if (rect.top() >= shown.bottom())
            break;
        rows.append(at);
    }
    return rows;
}

class ItemCellInterface final : public AccessibleLeaf, public QAccessibleActionInterface {
public:
    ItemCellInterface(QTreeView *view, const QModelIndex &index) : AccessibleLeaf(view), m_view(view), m_index(index) {}

    bool isValid() const override { return m_view && m_index.isValid(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
            return spoken.isValid() ? spoken.toString() : m_index.data(Qt::DisplayRole).toString();
        }
        case QAccessible::Description: {
            const QVariant described = m_index.data(Qt::AccessibleDescriptionRole);
            return described.isValid() ? described.toString() : m_index.data(Qt::ToolTipRole).toString();
        }
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect inView = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override
    {
        // This Qt's bridge drops the checkable state on its way to the bus, so an unticked
        // file's box would go unsaid: a file row with a box is a check box, which a reader
        // always says ticked or not. A folder keeps the tree item's levels and expansion.
        if (isValid() && m_index.column() == 0 && !m_index.model()->hasChildren(m_index)
            && (m_index.flags() & Qt::ItemIsUserCheckable) && m_index.data(Qt::CheckStateRole).isValid())
            return QAccessible::CheckBox;
        return QAccessible::TreeItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect shown = m_view->visualRect(m_index);
        s.invisible = !shown.isValid() || !m_view->viewport()->rect().intersects(shown);
        s.offscreen = s.invisible;
        const Qt::ItemFlags flags = m_index.flags();
        s.disabled = !(flags & Qt::ItemIsEnabled);
        s.selectable = bool(flags & Qt::ItemIsSelectable);
        s.focusable = true;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        // Only while the tree has the keyboard: otherwise the control that has it is the one
        // focused object, and a reader would hear both.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        const QVariant check = m_index.data(Qt::CheckStateRole);
        s.checkable = (flags & Qt::ItemIsUserCheckable) && check.isValid();
        s.checked = check.isValid() && check.value<Qt::CheckState>() == Qt::Checked;
        if (m_index.column() == 0 && m_index.model()->hasChildren(m_index)) {
            s.expandable = true;
            s.expanded = m_view->isExpanded(m_index);
            s.collapsed = !s.expanded;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (isValid() && state().checkable)
            names << toggleAction();
        if (isValid())
            names << pressAction();
        return names;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == toggleAction() && state().checkable) {
            const bool checked = m_index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        } else if (name == pressAction()) {
            m_view->setCurrentIndex(m_index);
            Q_EMIT m_view->activated(m_index);
        }
    }

    QModelIndex index() const { return m_index; }

private:
    QPointer<QTreeView> m_view;
    QPersistentModelIndex m_index;
};

class ItemTreeInterface final : public QAccessibleWidget {
public:
    explicit ItemTreeInterface(QTreeView *view)
        : QAccessibleWidget(view, QAccessible::Tree), m_onScreen(isMarkedForAccessibleFactory(view, kOnScreenMarker))
    {
    }

    // The view numbers its cells (header row first, then each shown row) in its focus and
    // selection events: the same numbers here, so a reader lands on the cell the event names.
    int columns() const { return view()->model() ? qMax(1, view()->model()->columnCount(view()->rootIndex())) : 1; }
    int childCount() const override { return int(rows().size() + 1) * columns(); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Its current cell is the focused object while the tree has the keyboard, not both.
        if (s.focused && view()->currentIndex().isValid())
            s.focused = false;
        return s;
    }

    QAccessibleInterface *child(int index) const override
    {
        const int row = index / columns() - 1;
        const int column = index % columns();
        if (index < 0 || row >= childCount() / columns() - 1)
            return nullptr;
        if (row < 0)
            return QAccessible::queryAccessibleInterface(view()->header());
        const QVector<QModelIndex> shown = rows();
        return cellOrPlacedWidget(shown.at(row).siblingAtColumn(column));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == view()->header())
            return 0;
        if (child && child->object() && child->object()->isWidgetType()) {
            const QVector<QModelIndex> shown = rows();
            for (qsizetype row = 0; row < shown.size(); ++row)
                for (int column = 0; column < columns(); ++column)
                    if (view()->indexWidget(shown.at(row).siblingAtColumn(column)) == child->object())
                        return int(row + 1) * columns() + column;
        }
        if (const QModelIndex index = m_cells.indexOf(child); index.isValid())
            return int(rows().indexOf(index.siblingAtColumn(0)) + 1) * columns() + index.column();
        return -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? cellFor(current) : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? cellOrPlacedWidget(at) : nullptr;
    }

    QAccessibleInterface *cellFor(const QModelIndex &index) const
    {
        return m_cells.of(index, [this, &index] { return new ItemCellInterface(view(), index); });
    }

private:
    QTreeView *view() const { return static_cast<QTreeView *>(widget()); }
    QVector<QModelIndex> rows() const { return m_onScreen ? treeRowsOnScreen(view()) : shownTreeRows(view()); }

    // A widget placed on a cell (a row's button) is what the user meets there: a reader meets
    // it too, with its own role, name and actions, rather than the empty cell beneath it.
    QAccessibleInterface *cellOrPlacedWidget(const QModelIndex &index) const
    {
        if (QWidget *placed = view()->indexWidget(index); placed && !placed->isHidden())
            if (QAccessibleInterface *own = QAccessible::queryAccessibleInterface(placed))
                return own;
        return cellFor(index);
    }

    const bool m_onScreen;
    mutable AccessibleIndexCache m_cells;
};

QAccessibleInterface *itemRowsFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QTreeView *>(object);
    return view && isMarkedForAccessibleFactory(view, kItemRowsMarker) ? new ItemTreeInterface(view) : nullptr;
}

} // namespace

namespace ItemRowsAccessible {

void install(QTreeView *view, Rows rows)
{
    if (rows == Rows::onScreen)
        view->setProperty(kOnScreenMarker, true);
    serveWithAccessibleFactory(view, kItemRowsMarker, &itemRowsFactory);
}

void announceCurrent(QTreeView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    if (auto *tree = dynamic_cast<ItemTreeInterface *>(QAccessible::queryAccessibleInterface(view))) {
        QAccessibleEvent event(tree->cellFor(current), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void announceSelection(QTreeView *view, const QItemSelection &selected, const QItemSelection &deselected)
{
    if (!QAccessible::isActive())
        return;
    auto *tree = dynamic_cast<ItemTreeInterface *>(QAccessible::queryAccessibleInterface(view));
    if (!tree)
        return;
    // One event for each side, naming its first cell, as QTreeView's own events do.
    for (const auto &[cells, kind] : {std::pair{selected.indexes().value(0), QAccessible::SelectionAdd},
                                      std::pair{deselected.indexes().value(0), QAccessible::SelectionRemove}}) {
        if (!cells.isValid())
            continue;
        QAccessibleEvent event(tree->cellFor(cells), kind);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace ItemRowsAccessible
