#pragma once

#include <QUuid>
#include <optional>

class WindowContext;

/// What the focused main window makes known to the menu commands.
struct FocusedValues {
    /// The focused main window's identifier; nullopt while no main window has focus.
    std::optional<QUuid> windowID;
    /// The focused window's context. Always null in the program: no window has a context, so
    /// NotificationRouter posts every name under its plain form.
    WindowContext *windowContext = nullptr;
};
