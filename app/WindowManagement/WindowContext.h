#pragma once

#include "WindowNotificationCenter.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class Repository;

/// What one window shows and edits; observed through stateChanged().
struct WindowContextState {
    QString selectedTab;
    std::optional<QString> selectedFileURL; ///< absolute path
    bool isEditorFocused = false;
    QString searchText;
    bool showingInspector = false;
    double inspectorWidth = 250;
    bool isRecording = false;
    bool showingSpecLibrary = false;
    bool showingAddFile = false;
    std::shared_ptr<Repository> repository;
    std::optional<QString> repositoryPath;
    QString editorContent;
    bool hasUnsavedChanges = false;
};

/// The state of one window together with its own notification poster, for routing a
/// notification to that window only (see NotificationRouter). Main thread only.
class WindowContext : public QObject {
    Q_OBJECT
public:
    /// A context for a new window; posts go to `center` (the shared one when null).
    explicit WindowContext(NotificationCenter *center = nullptr, QObject *parent = nullptr);

    QUuid id() const { return m_notifications.windowID(); }
    const WindowNotificationCenter &notifications() const { return m_notifications; }

    const WindowContextState &state() const { return m_state; }
    /// Replaces the state and emits stateChanged() once.
    void setState(const WindowContextState &state);

Q_SIGNALS:
    void stateChanged();

private:
    WindowNotificationCenter m_notifications;
    WindowContextState m_state;
};
