#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class Preferences;

/// A temporary folder for one test, with a preferences file in it (prefs()) that the test hands
/// to what it builds. Files the test writes go beside it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    Preferences &prefs() { return *m_prefs; }
    /// `name` inside the folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    /// Writes `bytes` to `name` inside the folder and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
};
