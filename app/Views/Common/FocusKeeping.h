#pragma once

class QWidget;

/// Enables or disables `control` as setEnabled() does, but a control that had the keyboard
/// focus when it was disabled (a button whose action is now running) takes it back when it is
/// enabled again. Meanwhile the keyboard waits on the control's stand-in (setFocusStandIn())
/// when it has a visible one; without one Qt gives it to the next control, and the user's next
/// Space would press that one (tick every file) instead of the one the user was on. It takes
/// the focus back only while it is still where it was put: once the user has moved on,
/// enabling the control leaves the keyboard where the user is.
void setEnabledKeepingFocus(QWidget *control, bool enabled);

/// Names where the keyboard waits while `control` cannot hold it: when it is disabled with the
/// focus on it, and when a dialog it opened closes while it is disabled or hidden. A stand-in is
/// a control whose keys change nothing by themselves (a list the user reads), never one whose
/// Space acts on what is selected. Both must be alive for as long as either is used.
void setFocusStandIn(QWidget *control, QWidget *standIn);

/// An action's outcome (or its Cancel) takes from the user the control the keyboard is on, or
/// leaves the keyboard nowhere: gives it back to `starter`, the control that had it when the
/// action began. While `starter` is off (the action's own button, enabled again once its
/// owner hears of the outcome) the keyboard waits on its stand-in and goes back to it when it
/// is enabled, as setEnabledKeepingFocus() does. Does nothing when the keyboard of the
/// starter's window is on a control that stays, outside `leaving` (the control or area the
/// outcome takes away): the user has moved on. Null `starter`: nothing.
void returnFocusToStarter(QWidget *starter, const QWidget *leaving = nullptr);

/// Makes every dialog, sheet and question of the application give the keyboard back when it
/// closes: to the control that had it when the dialog showed, or, when that control is disabled
/// or hidden by then, to its stand-in; failing both, to the first control of the window that
/// takes the Tab key, so the keyboard is never left nowhere. Installed once on the application
/// (later calls do nothing); a dialog that places the focus itself after closing (its finished
/// signal) still has the last word.
void returnFocusAfterDialogs();
