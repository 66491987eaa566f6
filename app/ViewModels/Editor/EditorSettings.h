#pragma once

#include "EditorOptions.h"

#include <QFont>
#include <QObject>

class Clock;
class EditorAutoSave;
class EditorDocument;
class Preferences;

/// What the code editors take from the settings: the font, the drawing options and the
/// auto-save choice. Emits a change when the font or the options change, so an open editor
/// follows the settings sheet at once.
class EditorSettings : public QObject {
    Q_OBJECT
public:
    explicit EditorSettings(const Preferences &prefs, QObject *parent = nullptr);

    /// The stored font family when installed, else the system's fixed-width font, at the stored
    /// size (12 points when none or not above zero).
    QFont font() const;
    EditorOptions options() const;
    /// Saves `document` a while after the last edit while the stored choice has auto-save on.
    EditorAutoSave *autoSave(EditorDocument &document, Clock &clock, QObject *parent) const;

Q_SIGNALS:
    void fontChanged();
    void optionsChanged();

private:
    const Preferences &m_prefs;
};
