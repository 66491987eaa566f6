#pragma once

#include <QObject>
#include <QUuid>
#include <optional>

/// Which main window has focus, for commands that act on one window. Main thread only.
class WindowFocusModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QUuid> focusedWindowID() const { return m_focusedWindowID; }
    /// Emits focusedWindowIDChanged() when the value changes.
    void setFocusedWindowID(std::optional<QUuid> id);

Q_SIGNALS:
    void focusedWindowIDChanged();

private:
    std::optional<QUuid> m_focusedWindowID;
};
