#pragma once

#include "Git/RepositoryValues.h"

#include <QList>
#include <QWidget>
#include <functional>

class MainWindowViewModel;
class QLabel;
class QPushButton;
class ElidedLabel;

/// The one-line strip at the bottom of the window: selected file, the last git notice,
/// activity indicator, the branch against its upstream, version and the repository's Git user. Redraws from the window's StatusBarPresenter.
class StatusBarView : public QWidget {
    Q_OBJECT
public:
    /// `activityIndicator` makes the window's indicator (MainWindowSlots) on the parent it is given.
    StatusBarView(MainWindowViewModel &model, const std::function<QWidget *(QWidget *parent)> &activityIndicator,
                  QWidget *parent = nullptr);

    /// Re-reads the presenter.
    void sync();

private:
    MainWindowViewModel &m_model;
    ElidedLabel *m_file = nullptr;
    ElidedLabel *m_notice = nullptr;
    QLabel *m_upstream = nullptr;
    ElidedLabel *m_submodules = nullptr; ///< what the changes leave out when there are submodules
    ElidedLabel *m_operation = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_user = nullptr;
    QLabel *m_userName = nullptr;
    QList<std::pair<OperationStep, QPushButton *>> m_steps; ///< Continue, Skip, Abort where git stopped
};
