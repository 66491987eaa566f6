#pragma once

class QTreeView;

/// What assistive technology sees of a tree view whose rows carry a tick box (the sidebar's
/// files, the commit dialog's list): each cell with its name, its place, whether it is selected
/// and focused, and for a box its checkable and checked state, whose Toggle action ticks or
/// unticks it through the model (the built-in cells' Toggle only selects the row), and a Press
/// action that opens the row as Return does. Children are numbered as the view numbers them in
/// its own focus events, the header's row first.
namespace ItemRowsAccessible {

/// Makes `view` use this interface. Call before anything asks for the view's accessible
/// interface (in its constructor); the factory is registered once per process.
void install(QTreeView *view);

} // namespace ItemRowsAccessible
