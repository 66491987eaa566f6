/*
 * Redirects git's global configuration through environment variables, which affect the whole
 * process and the children that inherit its environment. m_configPath and GIT_CONFIG_GLOBAL must
 * change together, so that contents() and write() work on the file git uses.
 */
#include "ScratchGitGlobal.h"

#include <QFile>
#include <QtGlobal>

ScratchGitGlobal::ScratchGitGlobal() : m_configPath(m_dir.filePath(QStringLiteral("gitconfig")))
{
    // Checked before the first qputenv, so no variable is pointed at a folder that does not exist.
    if (!m_dir.isValid())
        qFatal("ScratchGitGlobal: no temporary folder: %s", qPrintable(m_dir.errorString()));
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))));
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(m_configPath));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

QByteArray ScratchGitGlobal::contents() const
{
    QFile file(m_configPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ScratchGitGlobal::write(const QByteArray &bytes) const
{
    QFile file(m_configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("ScratchGitGlobal: cannot write %s", qPrintable(m_configPath));
}

void ScratchGitGlobal::pointAt(const QString &relativePath)
{
    // Nothing is created or copied here: contents() gives empty bytes until a file exists at the
    // new path.
    m_configPath = m_dir.filePath(relativePath);
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(m_configPath));
}
