#pragma once

#include <QObject>
#include <QUuid>
#include <optional>

/// Which main window has focus, for commands that act on one window. Main thread only.
///
/// Nothing creates one in the program: the menu commands ask the application for the active
/// window (MenuCommands::FocusedWindowID) instead.
class WindowFocusModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QUuid> focusedWindowID() const { return m_focusedWindowID; }
    /// Emits focusedWindowIDChanged() when the value changes.
    void setFocusedWindowID(const std::optional<QUuid> &id);

Q_SIGNALS:
    void focusedWindowIDChanged(const std::optional<QUuid> &id);

private:
    std::optional<QUuid> m_focusedWindowID;
};
