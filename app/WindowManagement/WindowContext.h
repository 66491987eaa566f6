#pragma once

#include "WindowNotificationCenter.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class NotificationCenter;
class Repository;

/// What one window shows and edits, as a window context holds it.
struct WindowContextState {
    QString selectedTab;
    std::optional<QString> selectedFileURL; ///< absolute path of the selected file
    bool isEditorFocused = false;
    QString searchText;
    bool showingInspector = false;
    double inspectorWidth = 250; ///< pixels
    bool isRecording = false;
    bool showingSpecLibrary = false;
    bool showingAddFile = false;
    std::shared_ptr<Repository> repository;
    std::optional<QString> repositoryPath;
    QString editorContent;
    bool hasUnsavedChanges = false;

    bool operator==(const WindowContextState &) const = default;
};

/// The state of one window together with its own notification poster, so that a notification
/// can address that window only (NotificationRouter). Main thread only.
///
/// Nothing creates one in the program: every window keeps its state in its own view models, and
/// the focused window publishes no context (FocusedValues::windowContext stays null).
class WindowContext : public QObject {
    Q_OBJECT
public:
    /// A context for a new window with a fresh identifier; its poster posts on `center` (not
    /// owned; must outlive this).
    explicit WindowContext(NotificationCenter &center, QObject *parent = nullptr);

    QUuid id() const { return m_notifications.windowID(); }
    const WindowNotificationCenter &notifications() const { return m_notifications; }
    WindowNotificationCenter &notifications() { return m_notifications; }

    const WindowContextState &state() const { return m_state; }
    /// Replaces the state; emits stateChanged() once when it differs.
    void setState(const WindowContextState &state);

Q_SIGNALS:
    void stateChanged();

private:
    WindowNotificationCenter m_notifications;
    WindowContextState m_state;
};
