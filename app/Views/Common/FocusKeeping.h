#pragma once

class QWidget;

/// Enables or disables `control` as setEnabled() does, but a control that had the keyboard
/// focus when it was disabled (a button whose action is now running) takes it back when it is
/// enabled again: Qt gives the focus to the next control meanwhile, and the user's next Space
/// would press that one (untick every file) instead of the one the user was on. It takes the
/// focus back only while it is still where Qt put it: once the user has moved on, enabling the
/// control leaves the keyboard where the user is.
void setEnabledKeepingFocus(QWidget *control, bool enabled);
