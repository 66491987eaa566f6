#pragma once

#include "ViewModels/Tree/RepositoryMenuModel.h"

#include <QToolButton>
#include <functional>
#include <optional>


/// The toolbar's repository menu: a button labelled with the repository and branch whose
/// menu follows RepositoryMenuModel. The menu is rebuilt whenever the state it shows
/// changes (refresh()), so its entries and keys are current before it is ever opened.
///
/// Keys: "Create Repository..." and "Close Repository" own their keys for the whole window
/// (a close key acts only while a repository is open); "Open Repository..." shows the key of
/// the menu bar's own Open command, which is the one owner of that key.
class RepositoryDropdown : public QToolButton {
    Q_OBJECT
public:
    /// `state` gives the window's repository state (its recent list is ignored); `loadRecent`
    /// reads the recent folders (nullopt: unreadable).
    RepositoryDropdown(std::function<RepositoryMenuModel::State()> state,
                       std::function<std::optional<QStringList>()> loadRecent, QWidget *parent = nullptr);

    /// Re-reads the recent folders (an unreadable list keeps the current one).
    void reloadRecent();
    /// Follows the window's state: updates the label, and the menu when what it lists changed.
    void refresh();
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
    /// A folder of the recent list was chosen.
    void recentRepositoryChosen(const QString &folder);

private:
    RepositoryMenuModel::State currentState() const;
    void trigger(RepositoryMenuModel::Action action, const QString &argument);
    QAction *windowAction(RepositoryMenuModel::Action action) const;

    std::function<std::optional<QStringList>()> m_loadRecent;
    std::function<RepositoryMenuModel::State()> m_state;
    QStringList m_recent;
    std::optional<RepositoryMenuModel::State> m_built;
    QAction *m_openAction = nullptr;
    QAction *m_createAction = nullptr;
    QAction *m_closeAction = nullptr;
};
