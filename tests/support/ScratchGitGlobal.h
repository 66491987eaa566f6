#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/// A global git configuration of one test's own: HOME, XDG_CONFIG_HOME and GIT_CONFIG_GLOBAL
/// point into a fresh temporary folder and GIT_CONFIG_NOSYSTEM is set, so every
/// `git config --global` the code under test runs lands there. The variables are never put
/// back: work still running after the test must not reach the real user's configuration, and
/// once the folder is gone a write there fails instead.
class ScratchGitGlobal {
public:
    ScratchGitGlobal();

    /// The file GIT_CONFIG_GLOBAL names (absent until something writes it).
    QString configPath() const { return m_configPath; }
    QString home() const { return m_dir.path(); }
    /// The file's bytes; empty when it does not exist.
    QByteArray contents() const;
    /// Replaces the file's bytes.
    void write(const QByteArray &bytes) const;
    /// Points GIT_CONFIG_GLOBAL somewhere else inside the folder (a place git cannot write, say).
    void pointAt(const QString &relativePath);

private:
    QTemporaryDir m_dir;
    QString m_configPath;
};
