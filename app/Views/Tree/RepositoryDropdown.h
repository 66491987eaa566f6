#pragma once

#include "ViewModels/RepositoryMenuModel.h"

#include <QToolButton>
#include <functional>

class Preferences;

/// The toolbar's repository menu: a button labelled with the repository and branch whose
/// menu is built afresh from RepositoryMenuModel each time it opens. The recent list is
/// read from the preferences when the dropdown is created and on reloadRecent().
class RepositoryDropdown : public QToolButton {
    Q_OBJECT
public:
    /// `state` gives the window's repository state (its recent list is ignored).
    RepositoryDropdown(Preferences &prefs, std::function<RepositoryMenuModel::State()> state, QWidget *parent = nullptr);

    /// Re-reads "recentRepositories" (an unreadable value keeps the current list).
    void reloadRecent();
    /// Updates the label from the current state.
    void refreshLabel();
    /// Builds the menu for the current state (also used when the menu opens).
    void rebuildMenu();

Q_SIGNALS:
    void switchBranchRequested(const QString &name);
    void trackRemoteBranchRequested(const QString &remoteBranch);
    void createBranchRequested();
    void openRepositoryRequested();
    void createRepositoryRequested();
    void closeRepositoryRequested();

private:
    RepositoryMenuModel::State currentState() const;
    void trigger(RepositoryMenuModel::Action action, const QString &argument);

    Preferences &m_prefs;
    std::function<RepositoryMenuModel::State()> m_state;
    QStringList m_recent;
};
