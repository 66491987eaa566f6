/*
 * Ties the tree's expansion state, created as a QObject child and so freed with this object, to
 * settings read on demand.
 */
#include "FileTreeSettings.h"

#include "FileTreeState.h"
#include "Services/PreferenceDefaults.h"

FileTreeSettings::FileTreeSettings(Preferences &prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_state(new FileTreeState(prefs, this))
{
}

QString FileTreeSettings::systemSpecFolder() const
{
    return PreferenceDefaults::text(m_prefs, QStringLiteral("systemSpecFolder"));
}

#include "moc_FileTreeSettings.cpp"
