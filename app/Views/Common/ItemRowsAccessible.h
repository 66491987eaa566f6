#pragma once

class QItemSelection;
class QTreeView;

/// What assistive technology sees of a tree view whose rows carry a tick box (the sidebar's
/// files, the commit dialog's list): each cell with its name, its place, whether it is selected
/// and focused, and for a box its checkable and checked state, whose Toggle action ticks or
/// unticks it through the model (the built-in cells' Toggle only selects the row), and a Press
/// action that opens the row as Return does. Children are numbered as the view numbers them in
/// its own focus events, the header's row first.
namespace ItemRowsAccessible {

/// Which rows the view's interface exposes: every shown row, or only those on screen (made when
/// asked, so a reader's walk costs what the screen shows however long the list is). A view of
/// the second kind numbers its rows differently from QTreeView's own focus and selection
/// events: it sends them itself with announceCurrent() and announceSelection().
enum class Rows { all, onScreen };

/// Makes `view` use this interface. Call before anything asks for the view's accessible
/// interface (in its constructor); the factory is registered once per process.
void install(QTreeView *view, Rows rows = Rows::all);

/// Tells a reader that the view's current cell is the focused object, when the view has the
/// keyboard: from currentChanged() and focusInEvent(), in place of QTreeView's event.
void announceCurrent(QTreeView *view);
/// Tells a reader which cells were selected and unselected: from selectionChanged(), in place of
/// QTreeView's events.
void announceSelection(QTreeView *view, const QItemSelection &selected, const QItemSelection &deselected);

} // namespace ItemRowsAccessible
