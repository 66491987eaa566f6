/*
 * Presents a marked list view to assistive technology as a list whose children are the rows now in
 * the viewport. install() marks the view and registers the factory, which builds a
 * ListRowsInterface for it. That interface works out the visible rows afresh for each question
 * about its children and keeps one ListRowInterface per row in its index cache. Child numbers
 * therefore count from the first visible row and shift as the view scrolls, so announceCurrent()
 * names the row by its own interface, not by a number.
 */
#include "ListRowsAccessible.h"

#include "AccessibleFactory.h"
#include "AccessibleIndexCache.h"
#include "AccessibleLeaf.h"

#include <QAccessibleWidget>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <utility>

namespace {

constexpr char kListRowsMarker[] = "listRowsAccessible";

// The rows that show in the viewport, top to bottom: found from the first row under its top
// edge, so the cost follows the viewport's height, not the list's length.
QVector<QModelIndex> rowsOnScreen(const QListView *view)
{
    QVector<QModelIndex> rows;
    const QAbstractItemModel *model = view->model();
    if (!model || !view->isVisible())
        return rows;
    const QRect shown = view->viewport()->rect();
    QModelIndex first;
    // Spacing above a row can leave the top edge empty, so this probes down the middle in steps of
    // 2 pixels: if the first row starts at y = 5, the probes at 0, 2 and 4 miss and 6 finds it. No
    // hit at all means no children.
    for (int y = 0; y < shown.height() && !first.isValid(); y += 2)
        first = view->indexAt(QPoint(shown.width() / 2, y));
    if (!first.isValid())
        return rows;
    for (int row = first.row(); row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex at = model->index(row, view->modelColumn(), view->rootIndex());
        if (view->isRowHidden(row))
            continue;
        const QRect rect = view->visualRect(at);
        // Stopping here relies on rows being laid out downwards in model order. QRect::bottom() is
        // top + height - 1, so in a viewport 100 pixels high the limit is 99, and a row starting
        // at 99 is already left out.
        if (rect.top() >= shown.bottom())
            break;
        if (rect.intersects(shown))
            rows.append(at);
    }
    return rows;
}

class ListRowInterface final : public AccessibleLeaf {
public:
    ListRowInterface(QListView *view, const QModelIndex &index) : AccessibleLeaf(view), m_view(view), m_index(index) {}

    // A reader may hold this object after its row or view is gone. The persistent index turns
    // invalid in the first case and the QPointer null in the second, so the methods that read
    // either one check here first.
    bool isValid() const override { return m_view && m_index.isValid(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
            // The fallback depends on whether the model answers the role, not on the text: an
            // empty but valid string is used as the name.
            return spoken.isValid() ? spoken.toString() : m_index.data(Qt::DisplayRole).toString();
        }
        if (t == QAccessible::Description) {
            const QVariant described = m_index.data(Qt::AccessibleDescriptionRole);
            return described.isValid() ? described.toString() : m_index.data(Qt::ToolTipRole).toString();
        }
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect inView = m_view->visualRect(m_index);
        // visualRect() is in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const Qt::ItemFlags flags = m_index.flags();
        const QRect shown = m_view->visualRect(m_index);
        // A row that was scrolled away keeps its interface, so it has to report itself as off
        // screen.
        s.invisible = !shown.isValid() || !m_view->viewport()->rect().intersects(shown);
        s.offscreen = s.invisible;
        s.disabled = !(flags & Qt::ItemIsEnabled);
        s.selectable = bool(flags & Qt::ItemIsSelectable);
        s.focusable = s.selectable;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        // The row the list would act on is focused only while the list has the keyboard:
        // otherwise the control that has it is the one focused object.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        return s;
    }

    QModelIndex index() const { return m_index; }

private:
    QPointer<QListView> m_view;
    // Persistent, so it follows its row when the model changes: after an insertion above row 5 it
    // points to row 6.
    QPersistentModelIndex m_index;
};

class ListRowsInterface final : public QAccessibleWidget {
public:
    explicit ListRowsInterface(QListView *view) : QAccessibleWidget(view, QAccessible::List) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Its current row is the focused object while the list has the keyboard, not both.
        if (s.focused && view()->currentIndex().isValid())
            s.focused = false;
        return s;
    }

    int childCount() const override { return int(rowsOnScreen(view()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QVector<QModelIndex> rows = rowsOnScreen(view());
        // The rows may have changed since the caller asked for childCount(), so an index now out
        // of range gives null.
        return index >= 0 && index < rows.size() ? rowFor(rows.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QModelIndex index = m_rows.indexOf(child);
        // The place among the visible rows, not the model row: with rows 40 to 59 on screen, row
        // 42 is child 2. A known row that is off screen gives -1, as does an interface the cache
        // does not know.
        return index.isValid() ? int(rowsOnScreen(view()).indexOf(index)) : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? rowFor(current) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? rowFor(at) : nullptr;
    }

    QAccessibleInterface *rowFor(const QModelIndex &index) const
    {
        return m_rows.of(index, [this, &index] { return new ListRowInterface(view(), index); });
    }

private:
    QListView *view() const { return static_cast<QListView *>(widget()); }

    // Mutable because the const queries above add rows to it as they are asked for.
    mutable AccessibleIndexCache m_rows;
};

QAccessibleInterface *listRowsFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QListView *>(object);
    // Returning null for other objects lets Qt go on to its other factories.
    return view && isMarkedForAccessibleFactory(view, kListRowsMarker) ? new ListRowsInterface(view) : nullptr;
}

} // namespace

namespace ListRowsAccessible {

void install(QListView *view)
{
    serveWithAccessibleFactory(view, kListRowsMarker, &listRowsFactory);
}

void announceCurrent(QListView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    // The cast gives null if the view is served by some other interface, for instance when
    // install() was not called on it.
    auto *list = dynamic_cast<ListRowsInterface *>(QAccessible::queryAccessibleInterface(view));
    if (!list)
        return;
    QAccessibleEvent event(list->rowFor(current), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace ListRowsAccessible
