#pragma once

class QAbstractItemView;

/// Makes every window tell a screen reader of one focused object: the control that has the
/// keyboard. Qt's own interfaces of a widget that hands the keyboard on (a scroll area's
/// viewport to its text area, a button box to its button) say it is focused too, as its
/// hasFocus() follows the hand-over, and a reader then meets two focused objects. Installed
/// once on the application (later calls do nothing); call before the windows are made.
void reportOneFocusedObject();

/// Has `view`, a table or tree served by Qt's own interface, hold a current cell only while it
/// has the keyboard: Qt's cell says it is focused whenever it is current, beside the control
/// the user is on. The cell is kept and is current again when the keyboard comes back.
void currentCellOnlyWithTheKeyboard(QAbstractItemView *view);
