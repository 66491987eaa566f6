#pragma once

#include <QObject>

class Clock;
class EditorDocument;
class Preferences;

/// Saves a document a second after the last edit while the setting "enableAutoSave" is on, so
/// typed text reaches the disk without a Save. Each edit starts the second again; a document
/// that changed on disk is left to the user (EditorDocument::autoSave()). A write that fails
/// (a full disk) is tried again every kRetryMs while the edits stay unsaved, so they reach the
/// disk by themselves once there is room again, as failed settings writes do.
/// Main thread only; the delay runs on the given clock.
class EditorAutoSave : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1000;
    /// Within five seconds of the disk having room again.
    static constexpr int kRetryMs = 4000;

    /// `document`, `prefs` and `clock` must outlive the object.
    EditorAutoSave(EditorDocument &document, const Preferences &prefs, Clock &clock, QObject *parent = nullptr);
    ~EditorAutoSave() override;

    /// True while a save is waiting for its second to pass.
    bool isPending() const { return m_pending != 0; }

private:
    void restart();
    void schedule(int delayMs);
    void cancel();

    EditorDocument &m_document;
    const Preferences &m_prefs;
    Clock &m_clock;
    quint64 m_pending = 0;
};
