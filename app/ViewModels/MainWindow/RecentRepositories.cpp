/*
 * Relays the preference store's change signal for the one key that holds the recent folders, and
 * reads the list from the store at each load, keeping no copy.
 */
#include "RecentRepositories.h"

#include "Services/Preferences.h"
#include "ViewModels/Tree/RepositoryMenuModel.h"

// Only a reference is kept, so `prefs` must outlive this object.
RecentRepositories::RecentRepositories(const Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == RepositoryMenuModel::recentKey())
            Q_EMIT changed();
    });
}

std::optional<QStringList> RecentRepositories::load() const { return RepositoryMenuModel::loadRecent(m_prefs); }

#include "moc_RecentRepositories.cpp"
