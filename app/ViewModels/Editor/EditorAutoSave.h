#pragma once

#include <QObject>

class Clock;
class EditorDocument;
class Preferences;

/// Saves a document a second after the last edit while the setting "enableAutoSave" is on, so
/// typed text reaches the disk without a Save. Each edit starts the second again; a document
/// that changed on disk, or a write that fails, is left to the user (EditorDocument::autoSave()).
/// Main thread only; the delay runs on the given clock.
class EditorAutoSave : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1000;

    /// `document`, `prefs` and `clock` must outlive the object.
    EditorAutoSave(EditorDocument &document, const Preferences &prefs, Clock &clock, QObject *parent = nullptr);
    ~EditorAutoSave() override;

    /// True while a save is waiting for its second to pass.
    bool isPending() const { return m_pending != 0; }

private:
    void restart();
    void cancel();

    EditorDocument &m_document;
    const Preferences &m_prefs;
    Clock &m_clock;
    quint64 m_pending = 0;
};
