#pragma once

class QListView;

/// What assistive technology sees of a long list view (the change summary): a list whose
/// children are the rows on screen, made when asked and kept while their row lives, so a
/// reader's walk of the window costs the same for twenty rows or twenty thousand; each row says
/// its name (the model's accessible text, else its text), whether it is selected, and that it is
/// focused only while the list itself has the keyboard, so one object at a time is focused.
namespace ListRowsAccessible {

/// Makes `view` use this interface. Call before anything asks for the view's accessible
/// interface (in its constructor); the factory is registered once per process.
void install(QListView *view);

/// Tells a reader that the view's current row is now the focused object, when the view has
/// the keyboard. A view using this interface calls it from currentChanged() in place of
/// QListView's own event, which names the row by its place in the whole list.
void announceCurrent(QListView *view);

} // namespace ListRowsAccessible
