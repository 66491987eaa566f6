/*
 * Sets up the preferences file and writes test files in one temporary folder; the preferences path
 * comes from m_dir, which must therefore stay declared before m_prefs.
 */
#include "ScratchFolder.h"

#include <Services/Preferences.h>

#include <QFile>

ScratchFolder::ScratchFolder() : m_prefs(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))))
{
}

ScratchFolder::~ScratchFolder() = default;

QString ScratchFolder::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(filePath(name));
    // A short write counts as a failure too, and qFatal ends the whole run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write the test file %s", qPrintable(file.fileName()));
    return file.fileName();
}
