#pragma once

#include <QObject>

class FileTreeState;
class Preferences;

/// What the sidebar's file tree keeps in and reads from the settings: the folders left open
/// (remembered between runs) and the folder of the system's specs its row menus name.
class FileTreeSettings : public QObject {
    Q_OBJECT
public:
    explicit FileTreeSettings(Preferences &prefs, QObject *parent = nullptr);

    FileTreeState &state() const { return *m_state; }
    /// Read at each call, so a menu opened after a change in the settings names the new folder.
    QString systemSpecFolder() const;

private:
    Preferences &m_prefs;
    FileTreeState *m_state;
};
