#include "FileChangeListView.h"

#include "FileChangeRowDelegate.h"
#include "Views/Common/ListRowsAccessible.h"
#include "ViewModels/Tree/FileChangeListModel.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

FileChangeListView::FileChangeListView(FileChangeListModel *model, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    // Every row has the same height, so laying out 100,000 rows never measures one of them.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // Each section draws its own highlight; the view's single selection would span sections.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Thousands of changes: a reader meets the rows on screen, as the eye does, instead of an
    // object for every change each time it walks the window.
    ListRowsAccessible::install(this);
}

void FileChangeListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView's own event numbers the row among all rows, which this list does not expose.
    QAbstractItemView::currentChanged(current, previous);
    ListRowsAccessible::announceCurrent(this);
}

void FileChangeListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // The list leaves the focused state to its current row: the reader is told of that row.
    ListRowsAccessible::announceCurrent(this);
}

QModelIndex FileChangeListView::fileRowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() && !m_model->isHeading(index) ? index : QModelIndex();
}

bool FileChangeListView::isOnAddButton(const QModelIndex &index, const QPoint &pos) const
{
    // A few points of slack around the 14-point button, as a fingertip on a trackpad needs.
    return index.isValid() && index.data(FileChangeListModel::OffersUntrackedActionsRole).toBool()
           && FileChangeRowDelegate::addButtonRect(visualRect(index)).adjusted(-3, -3, 3, 3).contains(pos);
}

void FileChangeListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    m_pressed = fileRowAt(pos);
    m_pressedAdd = isOnAddButton(m_pressed, pos);
    // The current row follows the pointer, so Return acts on the row last clicked.
    if (m_pressed.isValid())
        setCurrentIndex(m_pressed);
    event->accept();
}

void FileChangeListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = fileRowAt(pos);
    // A click is a press and a release on the same row (and on the same part of it).
    const bool same = index.isValid() && index == m_pressed;
    if (same && m_pressedAdd && isOnAddButton(index, pos))
        Q_EMIT addClicked(m_model->pathAt(index));
    else if (same && !m_pressedAdd)
        Q_EMIT rowClicked(index);
    m_pressed = QPersistentModelIndex();
    m_pressedAdd = false;
    event->accept();
}

void FileChangeListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is a second press: no double add, no other meaning.
    mousePressEvent(event);
}

void FileChangeListView::mouseMoveEvent(QMouseEvent *event)
{
    if (fileRowAt(event->position().toPoint()).isValid())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

void FileChangeListView::leaveEvent(QEvent *event)
{
    viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

QModelIndex FileChangeListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QListView::moveCursor(action, modifiers);
    if (!target.isValid() || !m_model->isHeading(target))
        return target;
    const bool forward = action == MoveHome || action == MoveDown || action == MovePageDown || action == MoveNext
                         || action == MoveRight;
    const int rows = m_model->rowCount(rootIndex());
    for (int row = target.row(); row >= 0 && row < rows; row += forward ? 1 : -1) {
        const QModelIndex at = m_model->index(row, 0, rootIndex());
        if (!m_model->isHeading(at))
            return at;
    }
    // Nothing but headings that way: stay where the cursor is.
    return currentIndex();
}

void FileChangeListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
        && !m_model->isHeading(currentIndex())) {
        Q_EMIT rowClicked(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

bool FileChangeListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = fileRowAt(help->pos());
        if (isOnAddButton(index, help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Add to Git"), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

#include "moc_FileChangeListView.cpp"
