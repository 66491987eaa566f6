#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

class Preferences;

/// The repository menu's list of recently opened folders, as every window stores it. A change
/// made by any window is signalled, so each open menu shows the new list.
class RecentRepositories : public QObject {
    Q_OBJECT
public:
    explicit RecentRepositories(const Preferences &prefs, QObject *parent = nullptr);

    /// RepositoryMenuModel::loadRecent of the store.
    std::optional<QStringList> load() const;

Q_SIGNALS:
    void changed();

private:
    const Preferences &m_prefs;
};
